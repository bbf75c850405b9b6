// Ctrl-C (SIGINT) and SIGTERM: every run ends at once, no half-written file stays, and
// quvo-contest then ends by that very signal, as a shell expects of an interrupted program.
#pragma once

namespace quvo::contest {

// Catches SIGINT and SIGTERM: each stops every run (request_stop) and removes the
// temporary files of writes under way.
void catch_interrupts();

// The signal that asked quvo-contest to stop, or 0.
int interrupting_signal() noexcept;

// From here on a signal ends quvo-contest at once, once the files under way are removed:
// nothing is left running to wait for (the outputs are being written).
void end_at_interrupt() noexcept;

// Ends quvo-contest by `signal`, with that signal's default action.
[[noreturn]] void end_by_signal(int signal) noexcept;

}  // namespace quvo::contest

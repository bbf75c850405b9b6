// Progress on standard error, and nothing else there: in a terminal one line redrawn in
// place (phase, done of all, elapsed, estimated time left); otherwise one line for each
// entry that finishes a phase.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace quvo::contest {

class Progress {
  public:
    // `terminal`: redraw one line in place (and keep its clock going while a run lasts).
    Progress(std::FILE* out, bool terminal);
    ~Progress();  // clears the line in a terminal
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // A new phase ("building", "judging", "timing") of `total` steps counted in `unit`.
    void begin_phase(std::string_view phase, std::size_t total, std::string_view unit);
    // One step done, with no line of its own (a timed run).
    void step();
    // One step done: entry `name` has finished the phase with `outcome` ("AC", "CE", ...).
    void entry_done(const std::string& name, std::string_view outcome);
    // Clears the line in a terminal, before the results reach the same screen.
    void clear();

  private:
    void redraw_locked();
    void tick(const std::stop_token& stop);

    std::FILE* out_;
    bool terminal_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::string phase_;
    std::string unit_;
    std::size_t done_ = 0;
    std::size_t total_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point phase_started_;
    bool shown_ = false;
    std::jthread ticker_;
};

// `name` with every control byte (C0, DEL, and C1 as UTF-8 encodes it) written as \xNN, so
// that no entry name can move the cursor or retitle the terminal.
std::string printable_name(const std::string& name);

// "1:05" for 65 seconds, "1:01:05" past an hour.
std::string clock_text(std::chrono::seconds elapsed);

}  // namespace quvo::contest

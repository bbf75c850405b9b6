// answer_in_terminal PROMPT ANSWER... -- COMMAND...: runs COMMAND in a pseudo-terminal of
// its own and, for each ANSWER in turn, waits until PROMPT has been shown once more and
// types the answer and Enter (after two minutes without the prompt, all the same). Prints what the
// terminal showed, with LF line ends, and exits with COMMAND's status: 128 + N for an end by signal
// N, 124 when it has not ended within two minutes of the last answer.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/terminal.h"

namespace {

constexpr auto kPatience = std::chrono::minutes(2);

int exit_status(const fixture::RunResult& result) {
    if (result.timed_out) {
        return 124;
    }
    return result.signal != 0 ? 128 + result.signal : result.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto separator = std::find(args.begin(), args.end(), "--");
    if (args.empty() || separator == args.begin() || separator == args.end() ||
        separator + 1 == args.end()) {
        std::fputs("Usage: answer_in_terminal PROMPT ANSWER... -- COMMAND...\n", stderr);
        return 2;
    }
    const std::string& prompt = args.front();
    const std::vector<std::string> answers(args.begin() + 1, separator);
    const std::vector<std::string> command(separator + 1, args.end());

    fixture::TerminalSession terminal(command, ".");
    for (const std::string& answer : answers) {
        terminal.wait_for(prompt, kPatience);
        terminal.type(answer + "\r");
    }
    const fixture::RunResult result = terminal.finish(kPatience);
    const std::string screen = fixture::without_carriage_returns(result.out);
    std::fwrite(screen.data(), 1, screen.size(), stdout);
    return exit_status(result);
}

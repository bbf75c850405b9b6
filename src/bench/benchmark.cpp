#include "bench/benchmark.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "bench/answer_reader.h"
#include "common/ticks.h"
#include "platform/platform.h"

namespace quvo {
namespace {

constexpr const char* kQuestion = "\nEnter number of repetitions (0 for Exit) ";
constexpr const char* kPleaseWait = "Please wait a minute...\n";

// Writes `text` and makes it visible; false once standard output has failed, whether now
// or with an earlier line that only this flush tried to write.
bool show(const char* text) {
    std::fputs(text, stdout);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

// Runs one pass and prints its time line; false when in some run of it the command
// interpreter could not start, which stderr is told once. The two clock readings enclose
// the runs and nothing else.
bool run_pass(platform::Runner& runner, std::uint32_t runs) {
    std::string failure;
    const std::int64_t starttick = platform::tick_clock();
    for (std::uint32_t left = runs; left != 0; --left) {
        std::string why = runner.run();
        if (failure.empty()) {
            failure = std::move(why);
        }
    }
    const std::int64_t endtick = platform::tick_clock();
    if (!failure.empty()) {
        std::fprintf(stderr, "quvo: cannot start the command interpreter: %s\n", failure.c_str());
    }
    print_average(endtick - starttick, runs, stdout);
    return failure.empty();
}

// Asks and runs until the dialogue ends; for a read error on standard input, its errno
// goes to `read_error`.
BenchmarkEnd dialogue(platform::Runner& runner, int& read_error) {
    bool every_run_started = true;
    for (;;) {
        if (!show(kQuestion)) {
            return BenchmarkEnd::output_lost;
        }
        const std::optional<std::uint32_t> answer = read_answer(stdin);
        if (std::ferror(stdin) != 0) {
            read_error = errno;
            return BenchmarkEnd::input_failed;
        }
        if (answer.value_or(0) == 0) {
            break;
        }
        if (!show(kPleaseWait)) {
            return BenchmarkEnd::output_lost;
        }
        every_run_started = run_pass(runner, *answer) && every_run_started;
    }
    return every_run_started ? BenchmarkEnd::finished : BenchmarkEnd::not_started;
}

// The dialogue with the runner made for `path`, which is gone when this returns.
BenchmarkEnd run_entry(const char* path, int& read_error) {
    platform::Runner runner(path);
    if (!runner.refusal().empty()) {
        std::fprintf(stderr, "quvo: cannot run %s: %s\n", path, runner.refusal().c_str());
        return BenchmarkEnd::refused;
    }
    return dialogue(runner, read_error);
}

}  // namespace

void print_average(std::int64_t ticks, std::uint32_t runs, std::FILE* out) {
    const long double average = ticks_to_seconds(ticks) / static_cast<long double>(runs);
    std::fprintf(out, "Performance time: %.8f seconds.\n", static_cast<double>(average));
}

BenchmarkEnd run_benchmark(const char* path) {
    int read_error = 0;
    const BenchmarkEnd end = run_entry(path, read_error);
    // Told only once the runner has gone: where an interrupt breaks the read (a Windows
    // console), the runner ends quvo by it as it goes, and nothing more is printed.
    if (end == BenchmarkEnd::input_failed) {
        std::fprintf(stderr, "quvo: cannot read standard input: %s\n", std::strerror(read_error));
    }
    return end;
}

}  // namespace quvo

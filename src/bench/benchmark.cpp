#include "bench/benchmark.h"

#include <string>

#include "bench/answer_reader.h"
#include "common/ticks.h"
#include "platform/platform.h"

namespace quvo {
namespace {

constexpr const char* kQuestion = "\nEnter number of repetitions (0 for Exit) ";

// The answer to the question, or 0 when the dialogue is over.
std::uint32_t ask_count() {
    std::fputs(kQuestion, stdout);
    std::fflush(stdout);
    return read_answer(stdin).value_or(0);
}

// The two readings enclose the runs and nothing else.
std::int64_t time_runs(platform::Runner& runner, std::uint32_t runs) {
    const std::int64_t starttick = platform::tick_clock();
    for (std::uint32_t left = runs; left != 0; --left) {
        runner.run();
    }
    const std::int64_t endtick = platform::tick_clock();
    return endtick - starttick;
}

}  // namespace

void print_average(std::int64_t ticks, std::uint32_t runs, std::FILE* out) {
    const long double average = ticks_to_seconds(ticks) / static_cast<long double>(runs);
    std::fprintf(out, "Performance time: %.8f seconds.\n", static_cast<double>(average));
}

BenchmarkEnd run_benchmark(const char* path) {
    platform::Runner runner(path);
    if (!runner.refusal().empty()) {
        std::fprintf(stderr, "quvo: cannot run %s: %s\n", path, runner.refusal().c_str());
        return BenchmarkEnd::refused;
    }
    for (std::uint32_t n = ask_count(); n != 0; n = ask_count()) {
        std::fputs("Please wait a minute...\n", stdout);
        std::fflush(stdout);
        print_average(time_runs(runner, n), n, stdout);
    }
    return BenchmarkEnd::finished;
}

}  // namespace quvo

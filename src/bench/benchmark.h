// The repetition benchmark: asks for a count, runs the entry that many times with its
// output discarded, prints the average time of one run, and asks again.
#pragma once

#include <cstdint>
#include <cstdio>

namespace quvo {

// How the dialogue ended.
enum class BenchmarkEnd : std::uint8_t {
    finished,      // an answer of 0, an answer that is no number, or the end of input
    refused,       // the entry's name can name no program: nothing was asked or run
    not_started,   // finished, but in some pass the command interpreter could not start
    input_failed,  // standard input could not be read: the dialogue stopped there
    output_lost,   // a write to standard output failed: the dialogue stopped there
};

// Runs the dialogue on standard input and output until an answer of 0, an answer that
// is no number, or the end of input; a failed write or flush of standard output or a
// read error on standard input ends it at once. The entry at `path` runs through the
// command interpreter as one quoted word, with no arguments. A refused entry, a pass
// whose interpreter did not start (once per pass) and a read error are told on stderr.
BenchmarkEnd run_benchmark(const char* path);

// "Performance time: S seconds." with eight decimals: `ticks` spread over `runs` runs
// (runs at least 1).
void print_average(std::int64_t ticks, std::uint32_t runs, std::FILE* out);

}  // namespace quvo

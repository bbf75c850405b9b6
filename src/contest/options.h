// The command line: every option read, checked and turned into the run's settings; a
// fault is one line for standard error and status 1, never an exception.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contest/results.h"

namespace quvo::contest {

struct Options {
    Settings settings;
    std::vector<int> cpu_list;  // --cpu as core numbers, ascending, each once
    // Files to write; empty: not asked for.
    std::string json_file;
    std::string csv_file;
    std::string markdown_file;
    std::string html_file;
    std::string render_file;  // --render: re-render this JSON instead of judging DIR
};

// What parse_options leaves to do: judge (or render) with the options, or end at once
// with `status` after printing `text` (to stdout for --help and --version, else stderr).
struct ParseOutcome {
    bool proceed = false;
    int status = 0;
    std::string text;  // ends with a line end, or is empty
    bool to_stderr = false;
};

// Reads argv into `options`. Every number is checked (digits only, no sign where none
// makes sense, no NaN or infinity, within its range); the first fault ends parsing with
// its one line and status 1. `cores` is the number of cores, the default of --jobs.
ParseOutcome parse_options(int argc, const char* const* argv, std::uint32_t cores,
                           Options& options);

// The cores of a --cpu list ("2,3", "2-5", "0,4-7"), ascending and each once; false on
// any other text or a core above 1023.
bool parse_cpu_list(const std::string& text, std::vector<int>& cores);

}  // namespace quvo::contest

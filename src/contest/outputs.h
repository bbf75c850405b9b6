// The output formats: each takes the finished results and gives text; none runs anything.
#pragma once

#include <cstdio>
#include <string>

#include "contest/results.h"

namespace quvo::contest {

// The ranked table, then each other verdict with its detail: what stdout shows.
std::string table_text(const ContestResults& results);

// RFC 4180: a header line and one row per entry, CR LF line ends.
std::string csv_text(const ContestResults& results);

// One Markdown table, with a line of the settings above it.
std::string markdown_text(const ContestResults& results);

// The whole run as JSON: "schema": 1, the settings, the machine, the entries.
std::string json_text(const ContestResults& results);

// One self-contained HTML page: the table, the plot of the runs, the details.
std::string html_text(const ContestResults& results);

// Reads what json_text wrote (or someone edited since). On a fault: false, and `error`
// holds one line naming the place.
bool read_results_json(const std::string& text, ContestResults& results, std::string& error);

}  // namespace quvo::contest

// Comma-separated values after RFC 4180: CR LF line ends, a field quoted when it holds a
// comma, a quote or a line end, quotes doubled. Columns are named as the JSON fields.
#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "contest/outputs.h"
#include "contest/text_format.h"

namespace quvo::contest {
namespace {

constexpr std::string_view kHeader =
    "name,verdict,detail,rank,tied,relative,median_seconds,ci95_low_seconds,ci95_high_seconds,"
    "mean_seconds,stddev_seconds,min_seconds,max_seconds,outliers,times_seconds,cpu_seconds,"
    "peak_memory_bytes,recorded_seconds,flags";

// Text from the entries is UTF-8 as in the JSON file. A spreadsheet runs a cell that starts
// with = + - @ or a tab as a formula: such text gets a leading apostrophe, which the
// spreadsheet hides.
std::string text_field(std::string_view text) {
    std::string value = valid_utf8(text);
    if (!value.empty() &&
        std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos) {
        value.insert(0, 1, '\'');
    }
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        return value;
    }
    std::string quoted = "\"";
    for (const char c : value) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// Shortest text that reads back as the same double.
std::string number(double value) {
    return fmt::format("{}", value);
}

template <typename T>
std::string optional_field(const std::optional<T>& value) {
    return value ? fmt::format("{}", *value) : std::string();
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

std::string times_field(const std::vector<double>& times) {
    std::string text;
    for (const double time : times) {
        if (!text.empty()) {
            text += ' ';
        }
        text += number(time);
    }
    return text;
}

std::string row(const EntryResult& entry) {
    std::vector<std::string> fields{
        text_field(entry.name),        std::string(verdict_code(entry.verdict)),
        text_field(entry.detail),      optional_field(entry.rank),
        entry.tied ? "true" : "false", optional_field(entry.relative)};
    if (entry.stats) {
        const Stats& s = *entry.stats;
        const std::array<double, 7> figures{s.median, s.ci_low, s.ci_high, s.mean,
                                            s.stddev, s.min,    s.max};
        std::transform(figures.begin(), figures.end(), std::back_inserter(fields), number);
        fields.push_back(fmt::format("{}", s.outliers));
    } else {
        fields.insert(fields.end(), 8, "");
    }
    fields.push_back(times_field(entry.times_seconds));
    fields.push_back(optional_field(entry.cpu_seconds));
    fields.push_back(optional_field(entry.peak_memory_bytes));
    fields.push_back(optional_field(entry.recorded_seconds));
    fields.push_back(text_field(joined(entry.flags)));
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        line += (i == 0 ? "" : ",") + fields[i];
    }
    return line + "\r\n";
}

}  // namespace

std::string csv_text(const ContestResults& results) {
    std::string out = std::string(kHeader) + "\r\n";
    for (const EntryResult& entry : results.entries) {
        out += row(entry);
    }
    return out;
}

}  // namespace quvo::contest

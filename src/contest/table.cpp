// The table stdout shows: the settings, one aligned row per entry, then the details of
// every verdict other than AC, the ignored names and the warnings. UTF-8, as the names.
#include <algorithm>
#include <string>
#include <vector>

#include "contest/outputs.h"
#include "contest/text_format.h"

namespace quvo::contest {
namespace {

constexpr std::string_view kColumnGap = "  ";
constexpr std::string_view kTailIndent = "    | ";

// `width` must be at least the display width of `cell`: the subtraction is unsigned and would wrap
// to a huge padding otherwise. ranked_table keeps this by taking the maximum over the titles and
// the rows. Width is counted in terminal columns, not bytes: "mean ± σ" is 10 bytes but 8 columns.
void append_padded(std::string& out, const std::string& cell, std::size_t width, bool right) {
    const std::size_t padding = width - display_width(cell);
    if (right) {
        out.append(padding, ' ');
    }
    out += cell;
    if (!right) {
        out.append(padding, ' ');
    }
}

// The last column is left-aligned and not padded, so that no line ends in blanks.
std::string aligned_line(const TableRow& row, const std::array<std::size_t, kColumnCount>& widths) {
    std::string line;
    for (std::size_t column = 0; column < kColumnCount; ++column) {
        if (column > 0) {
            line += kColumnGap;
        }
        if (column + 1 == kColumnCount) {
            line += row[column];
        } else {
            append_padded(line, row[column], widths[column], kColumnIsFigure[column]);
        }
    }
    return line + "\n";
}

// Rows keep the order of `entries`; nothing is sorted here. Cells are all formatted before the
// first line is written, because a column's width depends on its longest cell.
std::string ranked_table(const std::vector<EntryResult>& entries) {
    std::vector<TableRow> rows(entries.size());
    std::transform(entries.begin(), entries.end(), rows.begin(), table_row);
    std::array<std::size_t, kColumnCount> widths{};
    for (std::size_t column = 0; column < kColumnCount; ++column) {
        // Starting from the title keeps a column as wide as its heading, so with no entries the
        // heading and the rule still line up.
        widths[column] = display_width(column_titles()[column]);
        for (const TableRow& row : rows) {
            widths[column] = std::max(widths[column], display_width(row[column]));
        }
    }
    TableRow rule;
    for (std::size_t column = 0; column < kColumnCount; ++column) {
        rule[column] = std::string(widths[column], '-');
    }
    std::string out = aligned_line(column_titles(), widths) + aligned_line(rule, widths);
    for (const TableRow& row : rows) {
        out += aligned_line(row, widths);
    }
    return out;
}

// The output's last lines, each escaped and indented; a final line end adds no line.
std::string indented_tail(const std::string& tail) {
    std::string out;
    std::size_t start = 0;
    // "a\n\nb\n" gives three lines, "a", an empty one and "b": after the last line end `start`
    // equals the size and the loop stops.
    while (start < tail.size()) {
        std::size_t end = tail.find('\n', start);
        if (end == std::string::npos) {
            end = tail.size();
        }
        // The split comes before the escaping, since escape_text would turn a line end into a
        // visible \n and leave one long line.
        out +=
            std::string(kTailIndent) + escape_text(tail.substr(start, end - start), false) + "\n";
        start = end + 1;
    }
    return out;
}

// The result is empty when each entry is AC, which table_text uses to leave out the section.
// Otherwise it ends with a line end, so the ignored names can follow directly.
std::string details(const std::vector<EntryResult>& entries) {
    std::string out;
    for (const EntryResult& entry : entries) {
        if (entry.verdict == Verdict::AC) {
            continue;
        }
        // Backslashes are doubled in the name only, so that a backslash in a file name can't pass
        // for an escape; the detail and the output keep theirs single.
        out += std::string(verdict_code(entry.verdict)) + " " + escape_text(entry.name, true);
        if (!entry.detail.empty()) {
            out += ": " + escape_text(entry.detail, false);
        }
        out += '\n';
        out += indented_tail(entry.output_tail);
    }
    return out;
}

// Returns an empty string, not a bare label, when there is nothing to list; {"a", "b"} gives
// "ignored: a, b".
std::string ignored_line(const std::vector<std::string>& ignored) {
    if (ignored.empty()) {
        return "";
    }
    std::string line = "ignored:";
    for (std::size_t i = 0; i < ignored.size(); ++i) {
        line += (i == 0 ? " " : ", ") + escape_text(ignored[i], true);
    }
    return line + "\n";
}

}  // namespace

std::string table_text(const ContestResults& results) {
    std::string out = settings_line(results) + "\n";
    if (!results.confined) {
        out += std::string(kUnconfinedNotice) + "\n";
    }
    out += machine_line(results) + "\n\n";
    out += ranked_table(results.entries);
    const std::string other = details(results.entries);
    const std::string ignored = ignored_line(results.ignored);
    // Both parts are built first because the blank line that sets them off from the table is
    // wanted only if one of them has text.
    if (!other.empty() || !ignored.empty()) {
        out += "\n" + other + ignored;
    }
    if (!results.warnings.empty()) {
        out += "\n";
        for (const std::string& warning : results.warnings) {
            out += "warning: " + escape_text(warning, false) + "\n";
        }
    }
    return out;
}

}  // namespace quvo::contest

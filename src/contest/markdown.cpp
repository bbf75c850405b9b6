// One Markdown table (GitHub's tables, CommonMark text) with the settings above it. Text
// from the entries is first escaped as in the terminal table, then every character that
// Markdown or HTML would act on is backslash-escaped, so it renders as the table shows it.
#include <string>

#include "contest/outputs.h"
#include "contest/text_format.h"

namespace quvo::contest {
namespace {

constexpr std::string_view kMarkdownSpecial = "\\`*_[]<>|&~!#";

std::string markdown_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (kMarkdownSpecial.find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string table_line(const TableRow& row, const std::string& detail) {
    std::string line = "|";
    for (const std::string& cell : row) {
        line += " " + cell + " |";
    }
    return line + " " + detail + " |\n";
}

std::string alignment_line() {
    std::string line = "|";
    for (const bool figure : kColumnIsFigure) {
        line += figure ? " ---: |" : " --- |";
    }
    return line + " --- |\n";
}

}  // namespace

std::string markdown_text(const ContestResults& results) {
    std::string out = markdown_escaped(settings_line(results)) + "\n\n";
    if (!results.confined) {
        out += "**" + markdown_escaped(kUnconfinedNotice) + "**\n\n";
    }
    out += markdown_escaped(machine_line(results)) + "\n\n";
    out += table_line(column_titles(), "detail") + alignment_line();
    for (const EntryResult& entry : results.entries) {
        TableRow row = table_row(entry);
        row[kNameColumn] = markdown_escaped(row[kNameColumn]);
        row[kColumnCount - 1] = markdown_escaped(row[kColumnCount - 1]);
        const std::string detail = escape_text(entry.detail, false);
        out += table_line(row, detail.empty() ? "-" : markdown_escaped(detail));
    }
    if (!results.ignored.empty()) {
        out += "\nignored:";
        for (std::size_t i = 0; i < results.ignored.size(); ++i) {
            out += (i == 0 ? " " : ", ") + markdown_escaped(escape_text(results.ignored[i], true));
        }
        out += "\n";
    }
    for (const std::string& warning : results.warnings) {
        out += "\nwarning: " + markdown_escaped(escape_text(warning, false)) + "\n";
    }
    return out;
}

}  // namespace quvo::contest

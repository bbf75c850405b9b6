// What the text outputs share: safe text for a terminal or a UTF-8 file, display widths,
// readable units, and the columns of the ranked table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "contest/results.h"

namespace quvo::contest {

// Length of the well-formed UTF-8 sequence at the start of the non-empty `text`, with its
// code point in `code_point`; 0 when none starts there. The ranges of the second byte rule
// out overlong forms, surrogates and code points past U+10FFFF.
std::size_t decode_utf8(std::string_view text, char32_t& code_point);

// `text` safe to print: control characters as \n, \r, \t or \xNN, C1 controls and the
// bidirectional overrides as \uNNNN, bytes that are not UTF-8 as \xNN; with
// `double_backslash` (names) a backslash becomes \\ so that no two names look alike.
std::string escape_text(std::string_view text, bool double_backslash);

// `text` as valid UTF-8: each byte that does not start a well-formed sequence (overlong
// forms and surrogates included) becomes U+FFFD; valid text is returned unchanged.
std::string valid_utf8(std::string_view text);

// Terminal columns of valid UTF-8 text: 2 for East Asian wide characters and emoji, 0 for
// combining marks, 1 for anything else (a table of ranges, not the full Unicode data).
std::size_t display_width(std::string_view text);

// 5.23 ms, 52.3 ms, 1.25 s: three significant digits, ms below a second.
std::string format_seconds(double seconds);

// Cells of the ranked table, in column order; "-" for figures an entry does not have.
inline constexpr std::size_t kColumnCount = 12;
using TableRow = std::array<std::string, kColumnCount>;
const TableRow& column_titles();
// Columns whose figures are right-aligned.
extern const std::array<bool, kColumnCount> kColumnIsFigure;
inline constexpr std::size_t kNameColumn = 1;
TableRow table_row(const EntryResult& entry);

// One line of the settings: runs, warm-up, seed, limits, pinning, jobs, sandbox.
std::string settings_line(const ContestResults& results);
// One line of the machine, the folder and the date.
std::string machine_line(const ContestResults& results);
// The notice for results that no sandbox confined.
extern const std::string_view kUnconfinedNotice;

}  // namespace quvo::contest

// Text for the results page: HTML escaping that keeps any name text, and the page's
// number formats, the same on every machine whatever its locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quvo::contest {

// `text` as HTML text or a double-quoted attribute value: & < > " ' as references,
// control characters other than tab and line feed, and bytes that are not UTF-8, as
// U+FFFD. Every byte of input gives text, never markup.
std::string escape_html(std::string_view text);

// At most `limit` code points of `text`, with "…" in place of the rest when cut.
std::string shorten(std::string_view text, std::size_t limit);

// A time for people: under a second in ms with three decimals ("5.123 ms"), else in s
// ("1.234 s").
std::string format_duration(double seconds);

// A size in MiB with one decimal ("3.4 MiB").
std::string format_mebibytes(std::uint64_t bytes);

// The shortest text that reads back as the same double ("0.005123"), for sort keys.
std::string format_exact(double value);

}  // namespace quvo::contest

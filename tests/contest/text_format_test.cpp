/*
 * Pins down the text helpers with tables of inputs and exact results. escape_text turns control,
 * direction-changing and malformed bytes into visible escapes, while valid_utf8 keeps valid
 * control characters and replaces only broken bytes. display_width counts columns instead of
 * bytes, and format_seconds picks the unit and the number of decimals. The tests share no state,
 * and the trace of a failing row tells which input it was.
 */
#include "contest/text_format.h"

#include <gtest/gtest.h>

#include <string>

namespace quvo::contest {
namespace {

TEST(TextFormat, EscapesWhatATerminalWouldActOn) {
    const struct {
        const char* name;
        // A std::string built with an explicit length can hold the NUL row, which a plain C string
        // would cut after its first byte. Some literals are split before a b or a digit because a
        // hex escape would swallow it as one more digit.
        std::string text;
        // With true a backslash is doubled, so a name that holds a backslash and an n cannot be
        // mistaken for an escaped line end; with false it stays single.
        bool double_backslash;
        std::string expected;
    } cases[] = {
        {"plain", "plain-name_1", true, "plain-name_1"},
        {"UTF-8 kept", "zo\xC3\xAB \xE7\x84\xA1\xE9\x99\x90", true,
         "zo\xC3\xAB \xE7\x84\xA1\xE9\x99\x90"},
        {"line ends and tab", "a\nb\rc\td", true, "a\\nb\\rc\\td"},
        {"escape sequence and bell", "\x1B]0;title\x07", false, "\\x1B]0;title\\x07"},
        {"NUL and DEL", std::string("a\0b\x7F", 4), true, "a\\x00b\\x7F"},
        {"C1 control U+009B",
         "a\xC2\x9B"
         "1m",
         true, "a\\u009B1m"},
        {"right-to-left override", "abc\xE2\x80\xAEtxt.exe", true, "abc\\u202Etxt.exe"},
        {"backslash in a name", "a\\nb", true, "a\\\\nb"},
        {"backslash in an output", "a\\nb", false, "a\\nb"},
        {"byte that starts nothing",
         "a\xFF"
         "b",
         true, "a\\xFFb"},
        {"overlong slash", "\xC0\xAF", true, "\\xC0\\xAF"},
        {"surrogate", "\xED\xA0\x80", true, "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", true, "\\xF4\\x90\\x80\\x80"},
        {"cut short", "ok\xE2\x82", true, "ok\\xE2\\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escape_text(c.text, c.double_backslash), c.expected);
    }
}

// A byte outside a valid sequence becomes a U+FFFD of its own: ED B0 80 encodes a surrogate and
// gives three, E2 82 before an x gives two, and the x survives.
TEST(TextFormat, ReplacesEachStrayByteForValidUtf8) {
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"valid, unchanged", "a\xC3\xA9\xF0\x9F\x98\x80\n\x01", "a\xC3\xA9\xF0\x9F\x98\x80\n\x01"},
        {"one stray byte",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"a lead without its tail, then ASCII",
         "\xE2\x82"
         "x",
         "\xEF\xBF\xBD\xEF\xBF\xBD"
         "x"},
        {"overlong", "\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xB0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valid_utf8(c.text), c.expected);
    }
}

TEST(TextFormat, DisplayWidthCountsColumns) {
    const struct {
        std::string text;
        std::size_t width;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"zo\xC3\xAB", 3},                // precomposed e with diaeresis
        {"zoe\xCC\x88", 3},               // e and a combining diaeresis
        {"\xE7\x84\xA1\xE9\x99\x90", 4},  // two CJK ideographs
        {"\xF0\x9F\x98\x80!", 3},         // an emoji and "!"
        {"\xC2\xB1", 1},                  // plus-minus sign
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(display_width(c.text), c.width);
    }
}

// The unit is chosen after rounding: 0.9994 s stays 999 ms, but 0.9996 s would round to 1000 ms
// and becomes 1.00 s. Likewise 9.9996 ms gives 10.0, not 10.00. Below 1 ms the three decimals are
// fixed, so 0.0123 ms shows as 0.012.
TEST(TextFormat, SecondsInThreeSignificantDigits) {
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {0, "0.000 ms"},        {0.0000123, "0.012 ms"}, {0.000456, "0.456 ms"},
        {0.0052349, "5.23 ms"}, {0.0099996, "10.0 ms"},  {0.05236, "52.4 ms"},
        {0.5234, "523 ms"},     {0.9994, "999 ms"},      {0.9996, "1.00 s"},
        {1.5, "1.50 s"},        {12.345, "12.3 s"},      {1234.5, "1234 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(format_seconds(c.seconds), c.expected);
    }
}

}  // namespace
}  // namespace quvo::contest

/*
 * Feeds fixed tables of inputs to escape_html, shorten and the number formatters and compares the
 * results byte for byte. Characters beyond ASCII are written as hex escapes, so what is tested
 * does not depend on the encoding of the source. The tests share no state and can run in any
 * order.
 */
#include "contest/markup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quvo::contest {
namespace {

// The texts are std::string so that the NUL row can carry its length; a plain C string would end
// at "a".
struct Case {
    const char* label;
    std::string input;
    std::string expected;
};

// Controls other than tab and line feed become U+FFFD, the bytes EF BF BD. Malformed UTF-8 gets
// one U+FFFD per byte: C0 AF gives two, ED A0 80 three. C2 85 is well formed, so that control
// gives just one.
TEST(Markup, EscapesEveryNameAsText) {
    const Case cases[] = {
        {"plain", "knights-c", "knights-c"},
        {"a script tag", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"ampersand and quotes", "a & \"b\" 'c'", "a &amp; &quot;b&quot; &#39;c&#39;"},
        {"a reference stays text", "&amp;", "&amp;amp;"},
        {"tab and line feed kept", "a\tb\nc", "a\tb\nc"},
        {"bell and escape",
         "a\x07"
         "b\x1b[31m",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD[31m"},
        {"delete", "a\x7f", "a\xEF\xBF\xBD"},
        {"C1 control U+0085", "a\xC2\x85", "a\xEF\xBF\xBD"},
        {"no-break space kept",
         "a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b"},
        {"non-ASCII kept", "\xC3\x9C\xE5\x90\x8D\xF0\x9F\x90\xB4",
         "\xC3\x9C\xE5\x90\x8D\xF0\x9F\x90\xB4"},
        {"stray byte",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut sequence at the end", "a\xE5\x90", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"NUL", std::string("a\0b", 3),
         "a\xEF\xBF\xBD"
         "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(escape_html(c.input), c.expected);
    }
}

// The limit counts code points, with the ellipsis (E2 80 A6) among them. Seven letters at limit 6
// keep five and the ellipsis; three two-byte letters at limit 3 stay whole although they take six
// bytes.
TEST(Markup, ShortensByCodePoints) {
    struct Row {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const Row rows[] = {
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "abcde\xE2\x80\xA6"},
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", 3, "\xC3\xA4\xC3\xB6\xE2\x80\xA6"},
        {"\xC3\xA4\xC3\xB6\xC3\xBC", 3, "\xC3\xA4\xC3\xB6\xC3\xBC"},
        {"", 3, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(shorten(row.text, row.limit), row.expected);
    }
}

// The unit changes at exactly one second, so 0.9999 stays in milliseconds. 1789952 bytes are about
// 1.707 MiB, shown as 1.7.
TEST(Markup, FormatsNumbersTheSameEverywhere) {
    EXPECT_EQ(format_duration(0.005123), "5.123 ms");
    EXPECT_EQ(format_duration(0.0000004), "0.000 ms");
    EXPECT_EQ(format_duration(0.9999), "999.900 ms");
    EXPECT_EQ(format_duration(1.0), "1.000 s");
    EXPECT_EQ(format_duration(12.3456), "12.346 s");
    EXPECT_EQ(format_mebibytes(1789952), "1.7 MiB");
    EXPECT_EQ(format_mebibytes(0), "0.0 MiB");
    EXPECT_EQ(format_exact(0.005123), "0.005123");
    EXPECT_EQ(format_exact(10.0), "10");
}

}  // namespace
}  // namespace quvo::contest

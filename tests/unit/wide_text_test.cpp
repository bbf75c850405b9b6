// Names between Windows' UTF-16 and quvo's UTF-8: exact both ways, for every name.
#include "platform/wide_text.h"

#include <gtest/gtest.h>

namespace {

using quvo::platform::narrow;
using quvo::platform::widen;

// Each row is checked in both directions, so the UTF-16 and UTF-8 columns must map one to one. An
// unpaired surrogate has no valid UTF-8, so it is carried as the three bytes its value would take:
// 0xD800 becomes ED A0 80, and widen must turn those back into 0xD800.
TEST(WideText, NamesConvertExactlyBothWays) {
    struct Case {
        const char* name;
        std::u16string wide;
        std::string utf8;
    };
    // The literal before the final b is split because a hex escape takes in every hex digit after
    // it: \x81b would be one escape.
    const Case cases[] = {
        {"empty", u"", ""},
        {"ASCII", u"route.dat", "route.dat"},
        {"Latin, two bytes", u"\u0142.dat", "\xC5\x82.dat"},
        {"Cyrillic", u"\u043C\u0430\u0440\u0448", "\xD0\xBC\xD0\xB0\xD1\x80\xD1\x88"},
        {"CJK, three bytes", u"\u8DEF\u7DDA", "\xE8\xB7\xAF\xE7\xB7\x9A"},
        {"fullwidth quote and percent", u"\uFF02\uFF05", "\xEF\xBC\x82\xEF\xBC\x85"},
        {"emoji, a surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"lone high surrogate", std::u16string(1, u'\xD800'), "\xED\xA0\x80"},
        {"lone low surrogate between letters", std::u16string(u"a") + u'\xDC01' + u"b",
         "a\xED\xB0\x81"
         "b"},
        {"low before high", std::u16string{u'\xDC00', u'\xD800'}, "\xED\xB0\x80\xED\xA0\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(narrow(c.wide), c.utf8);
        EXPECT_EQ(widen(c.utf8), c.wide);
    }
}

// Only widen is checked, since these bytes cannot come back: U+0080 is C2 80 in UTF-8, not the
// single byte 80.
TEST(WideText, BytesThatStartNoSequenceStandForThemselves) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string wide;
    };
    // C0 AF would decode to a slash and F4 90 80 80 to 0x110000, so each of their bytes becomes
    // its own unit.
    const Case cases[] = {
        {"stray continuation byte", "a\x80z", u"a\u0080z"},
        {"lead byte at the end", "a\xC5", u"a\u00C5"},
        {"lead byte before ASCII", "\xE8z", u"\u00E8z"},
        {"overlong slash", "\xC0\xAF", u"\u00C0\u00AF"},
        {"past the highest code point", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},
        {"byte 255", "\xFF", u"\u00FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(widen(c.bytes), c.wide);
    }
}

}  // namespace

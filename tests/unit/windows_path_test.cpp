// Windows path rules as text: which entry names are refused and why, and the forms of a
// full path that the Windows build opens and hands to cmd.exe.
#include "platform/windows_path.h"

#include <gtest/gtest.h>

namespace {

using quvo::platform::plain_form;
using quvo::platform::unholdable_character;
using quvo::platform::verbatim_form;

TEST(WindowsPath, NamesNoPathCanHoldAreToldByTheirFirstSuchCharacter) {
    // The whole reason is compared, so a change of wording in unholdable_character fails here too.
    const std::string no_path = ", which no Windows path can hold";
    struct Case {
        std::string name;
        // Empty when the name is accepted.
        std::string reason;
    };
    const Case cases[] = {
        {"x\"&mkdir injected&\"y", "the name holds '\"'" + no_path},
        {"a<b", "the name holds '<'" + no_path},
        {"a>b", "the name holds '>'" + no_path},
        {"a|b", "the name holds '|'" + no_path},
        {"*.bat", "the name holds '*'" + no_path},
        {"C:\\x?.bat", "the name holds '?'" + no_path},
        {"\\\\?\\C:\\x?.bat", "the name holds '?'" + no_path},
        {"//?/C:/x.bat", "the name holds '?'" + no_path},
        {"\\??\\C:\\x.bat", "the name holds '?'" + no_path},
        {"a\x01", "the name holds the control character 0x01" + no_path},
        {"a\tb", "the name holds the control character 0x09" + no_path},
        {"a\nb\"", "the name holds the control character 0x0A" + no_path},
        {"a\x1F", "the name holds the control character 0x1F" + no_path},
        {"x\"<", "the name holds '\"'" + no_path},
        // Path characters, the verbatim prefix and every character past ASCII are fine.
        {"C:\\dir\\x.bat", ""},
        {"C:/dir/x.bat", ""},
        {"x.bat:stream", ""},
        {"\\\\?\\C:\\x.bat", ""},
        {"\\\\.\\C:\\x.bat", ""},
        {"\\\\server\\share\\x.bat", ""},
        {"a b&c^d%e%!f!;g,h=i'j(k).bat", ""},
        {"\xEF\xBC\x82\xEF\xBC\x9F\xC5\x82.bat", ""},  // fullwidth quote and ?, and a ł
        {"a\x7F.bat", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unholdable_character(c.name), c.reason);
    }
}

// A share trades its two leading backslashes for \\?\UNC\, while a device path only has its dot
// turned into a question mark. Both begin with two backslashes, so the device form has to be told
// apart from a share. A path that is already verbatim comes back unchanged, so converting twice
// does no harm.
TEST(WindowsPath, FullPathsTakeTheVerbatimFormOfTheirKind) {
    struct Case {
        const char* what;
        std::u16string full;
        std::u16string verbatim;
    };
    const Case cases[] = {
        {"drive", u"C:\\a\\b.dat", u"\\\\?\\C:\\a\\b.dat"},
        {"share", u"\\\\server\\share\\b.dat", u"\\\\?\\UNC\\server\\share\\b.dat"},
        {"device path of a drive", u"\\\\.\\C:\\a\\b.dat", u"\\\\?\\C:\\a\\b.dat"},
        {"device path of a device", u"\\\\.\\pipe\\p", u"\\\\?\\pipe\\p"},
        {"verbatim already", u"\\\\?\\C:\\a", u"\\\\?\\C:\\a"},
        {"verbatim share already", u"\\\\?\\UNC\\s\\h\\a", u"\\\\?\\UNC\\s\\h\\a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(verbatim_form(c.full), c.verbatim);
    }
}

TEST(WindowsPath, PlainFormDropsTheVerbatimPrefixOfDrivesAndSharesOnly) {
    struct Case {
        const char* what;
        std::u16string path;
        std::u16string plain;
    };
    const Case cases[] = {
        {"drive", u"\\\\?\\C:\\PROGRA~1\\E.BAT", u"C:\\PROGRA~1\\E.BAT"},
        {"share", u"\\\\?\\UNC\\server\\share\\E.BAT", u"\\\\server\\share\\E.BAT"},
        {"volume", u"\\\\?\\Volume{1}\\E.BAT", u"\\\\?\\Volume{1}\\E.BAT"},
        {"prefix alone", u"\\\\?\\", u"\\\\?\\"},
        {"plain already", u"C:\\E.BAT", u"C:\\E.BAT"},
        {"device path", u"\\\\.\\C:\\E.BAT", u"\\\\.\\C:\\E.BAT"},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so the trace tells which row failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plain_form(c.path), c.plain);
    }
}

}  // namespace

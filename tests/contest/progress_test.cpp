// Progress on standard error when it is no terminal: one line per entry that finishes a
// phase, names shown safely.
#include "contest/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using quvo::contest::Progress;

TEST(ContestProgress, OneLinePerFinishedEntryOutsideATerminal) {
    char* buffer = nullptr;
    std::size_t size = 0;
    // The stream allocates the buffer and brings buffer and size up to date when flushed or
    // closed, so the text is read after fclose and the buffer is freed by hand.
    std::FILE* out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    {
        Progress progress(out, /*terminal=*/false);
        progress.begin_phase("building", 1, "entries");
        progress.entry_done("broken", "CE");
        // A new phase counts from zero again: the next line reads judging 1/2.
        progress.begin_phase("judging", 2, "entries");
        progress.entry_done("fast", "AC");
        progress.entry_done("bad\x1b]0;owned\x07", "WA");
        progress.begin_phase("timing", 4, "runs");
        // A step counts without printing a line; three of them and the finished entry below make
        // 4/4.
        progress.step();
        progress.step();
        progress.step();
        progress.entry_done("fast", "AC");
        progress.clear();
    }
    std::fclose(out);
    const std::string shown(buffer, size);
    std::free(buffer);
    EXPECT_EQ(shown,
              "building 1/1: broken CE\n"
              "judging 1/2: fast AC\n"
              "judging 2/2: bad\\x1b]0;owned\\x07 WA\n"
              "timing 4/4: fast AC\n");
}

TEST(ContestProgress, NamesKeepTheirTextButNoControlBytes) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // Control bytes, DEL and the backslash turn into \xNN; escaping the backslash keeps a literal
    // \x0a in a name distinct from a real line break. C2 9B is a C1 control and is escaped, while
    // C2 A0, a no-break space, passes. Its literal is split before 31m because the hex escape
    // would otherwise swallow the digits.
    const std::vector<Case> cases = {
        {"plain-name_1", "plain-name_1"},
        {"with space", "with space"},
        {"line\nbreak", "line\\x0abreak"},
        {"\r\t\x7f", "\\x0d\\x09\\x7f"},
        {"back\\slash", "back\\x5cslash"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"c1 \xc2\x9b"
         "31m",
         "c1 \\xc2\\x9b31m"},
        {"nbsp \xc2\xa0", "nbsp \xc2\xa0"},
        {"\xff\xfe", "\xff\xfe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(quvo::contest::printable_name(c.name), c.shown);
    }
}

TEST(ContestProgress, ClockTexts) {
    struct Case {
        long seconds;
        const char* text;
    };
    // Hours appear from 3600 s on and do not roll over into days: 90000 s is 25:00:00.
    const std::vector<Case> cases = {{0, "0:00"},        {9, "0:09"},       {65, "1:05"},
                                     {3599, "59:59"},    {3600, "1:00:00"}, {3661, "1:01:01"},
                                     {90000, "25:00:00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quvo::contest::clock_text(std::chrono::seconds(c.seconds)), c.text);
    }
}

}  // namespace

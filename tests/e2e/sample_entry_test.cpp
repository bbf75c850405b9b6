// The sample entry as quvo judges it: a complete tour from every starting square.
#include <gtest/gtest.h>

#include "e2e/e2e.h"

namespace {

using fixture::sample_entry_command;

// Runs the sample entry in a temporary folder and inspects the files it leaves. For each of the 64
// starting squares, quvo then judges those files in the same folder, so the entry must finish
// first. The other tests cover the default start and refused arguments.
TEST(SampleEntry, EveryStartingSquareGivesACompleteTour) {
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 8; ++y) {
            SCOPED_TRACE(testing::Message() << "start (" << x << ", " << y << ")");
            const fixture::TempDir dir;
            const auto solved =
                fixture::run_program(sample_entry_command({std::to_string(x), std::to_string(y)}),
                                     fixture::in_dir(dir.path()));
            ASSERT_EQ(solved.exit_code, 0) << solved.err;
            const std::string route = dir.read("route.dat");
            // Stops the test on a wrong size, before the indexing below: 64 squares of two bytes
            // make 128.
            ASSERT_EQ(route.size(), 128U);
            EXPECT_EQ(route[0], x);
            EXPECT_EQ(route[1], y);
            EXPECT_EQ(dir.read("time.dat").size(), 8U);

            const auto judged =
                fixture::run_program(fixture::quvo_command({SAMPLE_ENTRY, "route.dat", "time.dat"}),
                                     fixture::in_dir(dir.path()));
            // No input is given, so quvo meets its end at the question and still exits with 0.
            EXPECT_NE(judged.out.find(e2e::kCongratulation + e2e::kQuestion), std::string::npos)
                << judged.out;
            EXPECT_EQ(judged.exit_code, 0);
        }
    }
}

TEST(SampleEntry, WithoutArgumentsStartsInTheCorner) {
    const fixture::TempDir dir;
    const auto solved = fixture::run_program(sample_entry_command({}), fixture::in_dir(dir.path()));
    EXPECT_EQ(solved.exit_code, 0);
    EXPECT_EQ(solved.err, "");
    // Built by length, because a "\0\0" literal would convert to an empty string.
    EXPECT_EQ(dir.read("route.dat").substr(0, 2), std::string(2, '\0'));
}

TEST(SampleEntry, BadArgumentsGetTheUsageLine) {
    // {"33", "4"} catches a parser that reads one digit and would start at (3, 4).
    const std::vector<std::string> cases[] = {
        {"3"}, {"3", "4", "5"}, {"8", "0"}, {"0", "-1"}, {"a", "b"}, {"33", "4"}, {"", "1"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::Message() << args.size() << " arguments, first '" << args[0] << "'");
        const fixture::TempDir dir;
        const auto result =
            fixture::run_program(sample_entry_command(args), fixture::in_dir(dir.path()));
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Usage: quvo-sample-entry [X Y]  (start square, each 0 to 7)\n");
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "route.dat"));
    }
}

}  // namespace

/*
 * Checks the board drawing and the recorded time, first together through show_board and then each
 * on its own. Boards are filled by hand or from a generated tour and compared as text, while time
 * files are written with chosen bytes into a temporary directory, so that short and overlong ones
 * can be tried. The time tests split the work in two: read_time_file turns bytes into two counts,
 * and print_recorded_time turns two counts into seconds.
 */
#include "report/board_report.h"

#include <gtest/gtest.h>

#include <string>

#include "support/capture.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "support/routes.h"

namespace quvo {
namespace {

using fixture::TempDir;

std::string report(const Board& board, const std::string& filename) {
    return fixture::capture([&](std::FILE* out) { show_board(board, filename.c_str(), out); });
}

TEST(BoardReport, TwoTurnsAndTenSeconds) {
    Board board{};
    // The first index picks the printed row and the second the column, so turn 2 lands in row 2,
    // column 1.
    board[0][0] = 1;
    board[2][1] = 2;
    const TempDir dir;
    // 1182 - 1000 = 182 ticks, and 182 * 65536 / 1193180 = 9.996, which prints as 10.0.
    const auto time_file = dir.write("time.dat", fixture::time_bytes(1000, 1182));
    EXPECT_EQ(report(board, time_file.string()),
              "\n"
              "    0  1  2  3  4  5  6  7 \n"
              "  +--+--+--+--+--+--+--+--+\n"
              "0 | 1|  |  |  |  |  |  |  |\n"
              "  +--+--+--+--+--+--+--+--+\n"
              "1 |  |  |  |  |  |  |  |  |\n"
              "  +--+--+--+--+--+--+--+--+\n"
              "2 |  | 2|  |  |  |  |  |  |\n"
              "  +--+--+--+--+--+--+--+--+\n"
              "3 |  |  |  |  |  |  |  |  |\n"
              "  +--+--+--+--+--+--+--+--+\n"
              "4 |  |  |  |  |  |  |  |  |\n"
              "  +--+--+--+--+--+--+--+--+\n"
              "5 |  |  |  |  |  |  |  |  |\n"
              "  +--+--+--+--+--+--+--+--+\n"
              "6 |  |  |  |  |  |  |  |  |\n"
              "  +--+--+--+--+--+--+--+--+\n"
              "7 |  |  |  |  |  |  |  |  |\n"
              "  +--+--+--+--+--+--+--+--+\n"
              "\n"
              "Performance time: 10.0 seconds.\n");
}

TEST(BoardReport, FullRowTakesLeadingBlanksBelowTen) {
    Board board{};
    board[3] = {21, 4, 63, 18, 33, 2, 57, 10};
    const std::string text = fixture::capture([&](std::FILE* out) { print_board(board, out); });
    // The leading newline ties the match to the start of a row; 4 and 2 show the blank that keeps
    // a cell two wide.
    EXPECT_NE(text.find("\n3 |21| 4|63|18|33| 2|57|10|\n"), std::string::npos) << text;
}

TEST(BoardReport, FullTourBoardMatchesItsTurns) {
    const auto tour = fixture::tour_from(0, 0);
    const Board board = fixture::board_of(tour);
    EXPECT_EQ(fixture::capture([&](std::FILE* out) { print_board(board, out); }),
              fixture::board_text(tour));
}

TEST(BoardReport, RecordedTimeForEachInterval) {
    // Only the difference counts: 7 to 1048583 prints the same as 0 to 1048576. It is taken modulo
    // 2^32, so 0xFFFFFFFF to 181 is 1 + 181 = 182 ticks.
    const std::pair<TimeCounts, const char*> cases[] = {
        {{0, 0}, "0.0"},
        {{5000, 5000}, "0.0"},
        {{0, 1}, "0.1"},
        {{0, 18}, "1.0"},
        {{1000, 1182}, "10.0"},
        {{0, 65535}, "3599.5"},
        // Past the 16 bits a 32-bit product would keep.
        {{0, 65536}, "3599.6"},
        {{0, 1048576}, "57593.6"},
        {{7, 7 + 1048576}, "57593.6"},
        // A counter that wrapped between the two readings.
        {{0xFFFFFFFFU, 181}, "10.0"},
        // An end below the start reads as the modular interval, 2^32 - 1 ticks.
        {{1, 0}, "235903197.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first.start << " to " << c.first.end);
        EXPECT_EQ(fixture::capture([&](std::FILE* out) { print_recorded_time(c.first, out); }),
                  std::string("Performance time: ") + c.second + " seconds.\n");
    }
}

TEST(BoardReport, TimeFileOfEveryLength) {
    struct Case {
        const char* name;
        std::string bytes;
        std::uint32_t start;
        std::uint32_t end;
    };
    // Counts are little-endian and missing bytes read as zero: 10 27 00 00 is 0x2710, or 10000,
    // and 12 00 alone gives an end of 18. The explicit lengths keep the zero bytes, at which a
    // plain literal would be cut short.
    const Case cases[] = {
        {"empty", "", 0, 0},
        {"start count only", std::string("\x10\x27\x00\x00", 4), 10000, 0},
        {"start and half the end", std::string("\x00\x00\x00\x00\x12\x00", 6), 0, 18},
        {"three bytes", std::string("\x01\x02\x03", 3), 0x030201, 0},
        {"exact", fixture::time_bytes(0x01020304, 0xA0B0C0D0), 0x01020304, 0xA0B0C0D0},
        {"longer than 8 bytes", fixture::time_bytes(1000, 1182) + "trailing", 1000, 1182},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const TimeCounts counts = read_time_file(dir.write("time.dat", c.bytes).string().c_str());
        EXPECT_EQ(counts.start, c.start);
        EXPECT_EQ(counts.end, c.end);
    }
}

TEST(BoardReport, UnopenableTimeFileReadsAsEmpty) {
    const TempDir dir;
    // A directory is a path that exists but yields no bytes, so it must come out like the absent
    // file.
    for (const std::string& path : {(dir.path() / "absent.dat").string(), dir.path().string()}) {
        SCOPED_TRACE(path);
        const TimeCounts counts = read_time_file(path.c_str());
        EXPECT_EQ(counts.start, 0U);
        EXPECT_EQ(counts.end, 0U);
    }
}

}  // namespace
}  // namespace quvo

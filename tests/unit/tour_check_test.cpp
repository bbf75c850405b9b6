/*
 * Checks check_route and print_verdict on knight's walks. A table of route files gives for each
 * the verdict, the squares it names and the board left behind; two more tests try the squares
 * around (4, 4) as second turns, and the last pins the printed lines. Routes are built as bytes
 * and parsed by route_of, so an odd last byte or trailing junk is covered too. A check starts from
 * an empty board, because check_route marks the squares it accepts on the board it is given.
 */
#include "route/tour_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/capture.h"
#include "support/fixtures.h"
#include "support/routes.h"

namespace quvo {
namespace {

using fixture::board_of;
using fixture::route_of;
using fixture::Sq;
using fixture::with_turn;

// Both tours must stay above kCases, whose rows copy from them: objects in one file are
// initialised in order of definition.
const std::vector<Sq> kCornerTour = fixture::tour_from(0, 0);
const std::vector<Sq> kInnerTour = fixture::tour_from(3, 4);

struct Case {
    const char* name;
    std::string file;
    // Leaving the board is found before a wrong move, and a wrong move before an occupied square:
    // (0, 0) to (9, 9) is out_of_board, and a return from (2, 4) to the marked (0, 0) is
    // incorrect_move.
    VerdictKind kind;
    // The faulty turn, counted from 1, or the number of turns walked when the route is complete.
    int turn;
    Sq from;             // checked for incorrect_move and occupied_cell
    Sq to;               // checked for the faults
    // The square at fault is not marked, so a fault at turn 10 leaves 9.
    std::size_t marked;  // turns of the route left on the board
};

// clang-format off
const Case kCases[] = {
    {"tour from a corner", fixture::route_bytes(kCornerTour), VerdictKind::complete, 64, {}, {}, 64},
    {"tour from an inner square", fixture::route_bytes(kInnerTour), VerdictKind::complete, 64, {}, {}, 64},
    {"first square off the board", fixture::route_bytes({{8, 0}}), VerdictKind::out_of_board, 1, {}, {8, 0}, 0},
    {"first square at the top byte", fixture::route_bytes({{255, 255}}), VerdictKind::out_of_board, 1, {}, {255, 255}, 0},
    {"row off the board", fixture::route_bytes({{0, 0}, {1, 2}, {2, 8}}), VerdictKind::out_of_board, 3, {}, {2, 8}, 2},
    {"off the board and no knight's move", fixture::route_bytes({{0, 0}, {9, 9}}), VerdictKind::out_of_board, 2, {}, {9, 9}, 1},
    {"back onto the same square", fixture::route_bytes({{0, 0}, {0, 0}}), VerdictKind::incorrect_move, 2, {0, 0}, {0, 0}, 1},
    {"three down a column", fixture::route_bytes({{0, 0}, {0, 3}}), VerdictKind::incorrect_move, 2, {0, 0}, {0, 3}, 1},
    {"three along a row", fixture::route_bytes({{0, 0}, {3, 0}}), VerdictKind::incorrect_move, 2, {0, 0}, {3, 0}, 1},
    {"one diagonal step", fixture::route_bytes({{0, 0}, {1, 1}}), VerdictKind::incorrect_move, 2, {0, 0}, {1, 1}, 1},
    {"two diagonal steps", fixture::route_bytes({{0, 0}, {2, 2}}), VerdictKind::incorrect_move, 2, {0, 0}, {2, 2}, 1},
    {"knight's move back to the start", fixture::route_bytes({{0, 0}, {1, 2}, {0, 0}}), VerdictKind::occupied_cell, 3, {1, 2}, {0, 0}, 2},
    {"marked square that is no knight's move away", fixture::route_bytes({{0, 0}, {1, 2}, {2, 4}, {0, 0}}), VerdictKind::incorrect_move, 4, {2, 4}, {0, 0}, 3},
    {"fault at turn 10 of a full file", fixture::route_bytes(with_turn(kCornerTour, 10, {10, 3})), VerdictKind::out_of_board, 10, {}, {10, 3}, 9},
    {"fault at turn 64", fixture::route_bytes(with_turn(kCornerTour, 64, kCornerTour[61])), VerdictKind::occupied_cell, 64, kCornerTour[62], kCornerTour[61], 63},
    {"40 bytes of 20 good moves", fixture::route_bytes(fixture::first(kInnerTour, 20)), VerdictKind::complete, 20, {}, {}, 20},
    {"empty file", "", VerdictKind::complete, 0, {}, {}, 0},
    {"one byte", "\x05", VerdictKind::complete, 0, {}, {}, 0},
    {"odd byte after 50 turns", fixture::route_bytes(fixture::first(kInnerTour, 50)) + "\x63", VerdictKind::complete, 50, {}, {}, 50},
    {"200 bytes, a tour and then junk", fixture::route_bytes(kCornerTour) + std::string(72, '\xFF'), VerdictKind::complete, 64, {}, {}, 64},
};
// clang-format on

TEST(TourCheck, VerdictAndBoardForEachCase) {
    // In the row for turn 64, the last move goes back to kCornerTour[61], the square of turn 62.
    // That is a proper knight's move, so only the occupied square can be at fault.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Route route = route_of(c.file);
        Board board{};
        const RouteVerdict verdict = check_route(route, board);
        EXPECT_EQ(verdict.kind, c.kind);
        EXPECT_EQ(verdict.turn, c.turn);
        // An out_of_board verdict may come at turn 1, where there is no square to have come from.
        if (c.kind == VerdictKind::incorrect_move || c.kind == VerdictKind::occupied_cell) {
            EXPECT_EQ(verdict.from_x, c.from.x);
            EXPECT_EQ(verdict.from_y, c.from.y);
        }
        if (c.kind != VerdictKind::complete) {
            EXPECT_EQ(verdict.to_x, c.to.x);
            EXPECT_EQ(verdict.to_y, c.to.y);
        }
        std::vector<Sq> squares;
        for (std::size_t i = 0; i < c.marked; ++i) {
            // Taken from the parsed route, so the expected board holds the accepted squares in the
            // order of the walk.
            squares.push_back({route.x[i], route.y[i]});
        }
        EXPECT_EQ(board, board_of(squares));
    }
}

TEST(TourCheck, EveryKnightsMovePasses) {
    // From (4, 4) all eight moves stay on the board, as 4 - 2 = 2 and 4 + 2 = 6.
    const Sq targets[] = {{2, 3}, {2, 5}, {3, 2}, {3, 6}, {5, 2}, {5, 6}, {6, 3}, {6, 5}};
    for (const Sq target : targets) {
        SCOPED_TRACE(testing::Message() << "(4, 4) to (" << target.x << ", " << target.y << ")");
        Board board{};
        const RouteVerdict verdict =
            check_route(route_of(fixture::route_bytes({{4, 4}, target})), board);
        EXPECT_EQ(verdict.kind, VerdictKind::complete);
        EXPECT_EQ(verdict.turn, 2);
    }
}

TEST(TourCheck, EveryOtherStepFails) {
    for (int x = 0; x < kBoardSide; ++x) {
        for (int y = 0; y < kBoardSide; ++y) {
            const int dx = x > 4 ? x - 4 : 4 - x;
            const int dy = y > 4 ? y - 4 : 4 - y;
            // Skips the eight knight's moves and leaves the other squares, among them (4, 4)
            // itself: standing still must be reported as a wrong move, though the square is also
            // occupied.
            if ((dx == 1 && dy == 2) || (dx == 2 && dy == 1)) {
                continue;
            }
            Board board{};
            const RouteVerdict verdict =
                check_route(route_of(fixture::route_bytes({{4, 4}, {x, y}})), board);
            EXPECT_EQ(verdict.kind, VerdictKind::incorrect_move)
                << "(4, 4) to (" << x << ", " << y << ")";
        }
    }
}

// The numbers are turn, from x, from y, to x, to y. An out_of_board line leaves out the from
// square, and a complete route prints nothing.
TEST(TourCheck, FaultLinesAreExact) {
    // clang-format off
    const std::pair<RouteVerdict, const char*> cases[] = {
        {{VerdictKind::out_of_board, 1, 0, 0, 8, 0}, "Error in 1 turn. Jump out of board. Can't move to (8, 0).\n"},
        {{VerdictKind::out_of_board, 17, 0, 0, 255, 255}, "Error in 17 turn. Jump out of board. Can't move to (255, 255).\n"},
        {{VerdictKind::incorrect_move, 2, 0, 0, 0, 3}, "Error in 2 turn. Incorrect move for Knight. From (0, 0) to (0, 3).\n"},
        {{VerdictKind::occupied_cell, 64, 1, 2, 0, 0}, "Error in 64 turn. Move to occupied cell. From (1, 2) to (0, 0).\n"},
        {{VerdictKind::complete, 64, 0, 0, 0, 0}, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(fixture::capture([&](std::FILE* out) { print_verdict(c.first, out); }), c.second);
    }
}

}  // namespace
}  // namespace quvo

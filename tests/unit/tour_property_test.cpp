// Random routes, seeded: the tour check agrees with a plain checker written here, and the
// board and fault texts are what their formats say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "report/board_report.h"
#include "route/tour_check.h"
#include "support/capture.h"
#include "support/fixtures.h"
#include "support/routes.h"

namespace quvo {
namespace {

using fixture::Sq;

struct Expected {
    std::string fault;       // the fault line, or "" for a sound walk
    std::vector<Sq> marked;  // the turns left on the board
};

// The rules as a person states them: stay on the board, move as a knight, never return.
Expected plain_check(const std::vector<Sq>& squares) {
    Expected expected;
    std::set<std::pair<int, int>> visited;
    for (std::size_t i = 0; i < squares.size(); ++i) {
        const Sq to = squares[i];
        const std::string turn = "Error in " + std::to_string(i + 1) + " turn. ";
        if (to.x > 7 || to.y > 7) {
            expected.fault = turn + "Jump out of board. Can't move to (" + std::to_string(to.x) +
                             ", " + std::to_string(to.y) + ").\n";
            return expected;
        }
        if (i > 0) {
            const Sq from = squares[i - 1];
            const std::string both = "From (" + std::to_string(from.x) + ", " +
                                     std::to_string(from.y) + ") to (" + std::to_string(to.x) +
                                     ", " + std::to_string(to.y) + ").\n";
            const int dx = std::abs(to.x - from.x);
            const int dy = std::abs(to.y - from.y);
            if (!((dx == 1 && dy == 2) || (dx == 2 && dy == 1))) {
                expected.fault = turn + "Incorrect move for Knight. " + both;
                return expected;
            }
            if (visited.count({to.x, to.y}) != 0) {
                expected.fault = turn + "Move to occupied cell. " + both;
                return expected;
            }
        }
        visited.insert({to.x, to.y});
        expected.marked.push_back(to);
    }
    return expected;
}

// Mostly knight's moves, now and then any byte, so every fault kind turns up at every turn.
std::vector<Sq> random_route(std::mt19937& random) {
    std::uniform_int_distribution<int> length(0, 64);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> square(0, 7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> move(0, 7);
    const int moves[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                             {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    std::vector<Sq> route;
    const int turns = length(random);
    for (int i = 0; i < turns; ++i) {
        const int roll = percent(random);
        if (i > 0 && roll < 96) {
            const int* step = moves[move(random)];
            route.push_back({(route.back().x + step[0]) & 0xFF, (route.back().y + step[1]) & 0xFF});
        } else if (roll < 98) {
            route.push_back({square(random), square(random)});
        } else {
            route.push_back({byte(random), byte(random)});
        }
    }
    return route;
}

TEST(TourProperty, AgreesWithAPlainCheckerOnRandomRoutes) {
    std::mt19937 random(20261222);
    std::size_t faults = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::vector<Sq> squares = random_route(random);
        const Expected expected = plain_check(squares);
        Board board{};
        const RouteVerdict verdict =
            check_route(fixture::route_of(fixture::route_bytes(squares)), board);

        const std::string fault =
            fixture::capture([&](std::FILE* out) { print_verdict(verdict, out); });
        const std::string board_lines =
            fixture::capture([&](std::FILE* out) { print_board(board, out); });
        ASSERT_EQ(fault, expected.fault) << "round " << round;
        ASSERT_EQ(board_lines, fixture::board_text(expected.marked)) << "round " << round;
        if (expected.fault.empty()) {
            ASSERT_EQ(verdict.turn, static_cast<std::int16_t>(squares.size())) << "round " << round;
        } else {
            ASSERT_EQ(verdict.turn, static_cast<std::int16_t>(expected.marked.size() + 1));
            ++faults;
        }
    }
    // Both outcomes must have been exercised for the agreement to mean anything.
    EXPECT_GT(faults, 1000U);
    EXPECT_LT(faults, 19000U);
}

}  // namespace
}  // namespace quvo

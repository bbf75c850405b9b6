// The order of each round: a fair shuffle that a seed fixes on every machine.
#include "contest/round_order.h"

#include "contest/results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace {

using quvo::contest::RoundOrder;

std::vector<std::size_t> identity(std::size_t count) {
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

// mt19937_64's outputs are fixed by the C++ standard, so are these orders: a library whose
// shuffle differs cannot change them. The expected rounds were worked out apart from this
// code, by a separate implementation of the generator and of the documented shuffle.
TEST(ContestRoundOrder, ASeedGivesTheSameRoundsEverywhere) {
    RoundOrder order(quvo::contest::kDefaultSeed);
    std::vector<std::vector<std::size_t>> rounds;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::size_t> entries = identity(6);
        order.shuffle(entries);
        rounds.push_back(entries);
    }
    const std::vector<std::vector<std::size_t>> expected = {
        {3, 4, 2, 5, 0, 1}, {5, 1, 0, 4, 2, 3}, {4, 5, 1, 2, 0, 3}};
    EXPECT_EQ(rounds, expected);
}

TEST(ContestRoundOrder, EveryRoundIsAPermutation) {
    RoundOrder order(7);
    for (const std::size_t count : {0U, 1U, 2U, 9U, 100U}) {
        SCOPED_TRACE(count);
        std::vector<std::size_t> entries = identity(count);
        order.shuffle(entries);
        std::vector<std::size_t> sorted = entries;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, identity(count));
    }
}

// Over many rounds of three entries every entry leads about a third of them.
TEST(ContestRoundOrder, EachEntryLeadsItsShare) {
    RoundOrder order(1);
    std::array<int, 3> leads{};
    constexpr int kRounds = 30000;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::size_t> entries = identity(3);
        order.shuffle(entries);
        ++leads.at(entries[0]);
    }
    for (const int count : leads) {
        EXPECT_NEAR(count, kRounds / 3, 600);
    }
}

TEST(ContestRoundOrder, DrawsStayBelowTheBound) {
    RoundOrder order(3);
    for (const std::uint64_t bound : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3},
                                      (std::uint64_t{1} << 63) + 1, UINT64_MAX}) {
        SCOPED_TRACE(bound);
        for (int i = 0; i < 200; ++i) {
            EXPECT_LT(order.draw_below(bound), bound);
        }
    }
}

}  // namespace

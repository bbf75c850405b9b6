/*
 * Checks compute_stats against figures worked out by hand. One test feeds whole sample tables and
 * compares all eight fields of the returned Stats; the other looks at the interval bounds alone,
 * over a range of run counts. Both lean on the samples 1..n, where a sample's value is also its
 * rank, so an expected bound of 6 means the 6th smallest run. Some tables are reversed or
 * shuffled, so the figures must not depend on the input order.
 */
#include "contest/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace quvo::contest {
namespace {

std::vector<double> one_to(int n) {
    std::vector<double> samples(static_cast<std::size_t>(n));
    std::iota(samples.begin(), samples.end(), 1.0);
    return samples;
}

std::vector<double> reversed(std::vector<double> samples) {
    return {samples.rbegin(), samples.rend()};
}

// Works on its own copy, so a table row can extend one_to(19) to twenty samples within a single
// expression.
std::vector<double> with(std::vector<double> samples, std::initializer_list<double> more) {
    samples.insert(samples.end(), more);
    return samples;
}

// The numbers of expected are positional: median, lower and upper interval bound, mean, standard
// deviation, minimum, maximum, outlier count. For the runs 1..10 that reads 5.5, 2, 9, 5.5,
// sqrt(110/12), 1, 10, 0.
struct StatsCase {
    const char* name;
    std::vector<double> samples;
    Stats expected;
};

TEST(Statistics, FiguresOfSampleTables) {
    // Expected standard deviations: the variance of 1..n is n(n+1)/12.
    const StatsCase cases[] = {
        {"empty", {}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"one run", {7}, {7, 7, 7, 7, 0, 7, 7, 0}},
        {"two runs: mean of both, min to max", {3, 1}, {2, 1, 3, 2, std::sqrt(2.0), 1, 3, 0}},
        {"five runs: still min to max", {5, 1, 4, 2, 3}, {3, 1, 5, 3, std::sqrt(2.5), 1, 5, 0}},
        {"six runs: min to max reaches 96.9 %",
         reversed(one_to(6)),
         {3.5, 1, 6, 3.5, std::sqrt(3.5), 1, 6, 0}},
        {"ten runs: 2nd to 9th", one_to(10), {5.5, 2, 9, 5.5, std::sqrt(110.0 / 12), 1, 10, 0}},
        {"twenty runs: 6th to 15th",
         reversed(one_to(20)),
         {10.5, 6, 15, 10.5, std::sqrt(35.0), 1, 20, 0}},
        {"a hundred runs: 40th to 61st",
         one_to(100),
         {50.5, 40, 61, 50.5, std::sqrt(10100.0 / 12), 1, 100, 0}},
        // Past 1074 runs 2^-n is no double: the binomial sum must not start from zero.
        {"two thousand runs: 956th to 1045th",
         one_to(2000),
         {1000.5, 956, 1045, 1000.5, std::sqrt(2000.0 * 2001 / 12), 1, 2000, 0}},
        {"identical runs: no spread, MAD 0, no outlier",
         std::vector<double>(20, 0.005),
         {0.005, 0.005, 0.005, 0.005, 0, 0.005, 0.005, 0}},
        {"MAD 0 sets nothing apart, however far",
         with(std::vector<double>(19, 5), {600}),
         {5, 5, 5, 34.75, 133.0460446612375, 5, 600, 0}},
        {"one huge outlier: MAD 5, score 133",
         with(one_to(19), {1000}),
         {10.5, 6, 15, 59.5, 221.43847904101943, 1, 1000, 1}},
        {"an outlier each side, unsorted input",
         {1, 2, 3, 4, 5, -40, 6, 7, 8, 9, 10, 60},
         {5.5, 2, 9, 6.25, 21.566493371979515, -40, 60, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Stats stats = compute_stats(c.samples);
        // Means and square roots carry rounding errors, so the doubles are compared within four
        // units in the last place; the outlier count must match exactly.
        EXPECT_DOUBLE_EQ(stats.median, c.expected.median);
        EXPECT_DOUBLE_EQ(stats.ci_low, c.expected.ci_low);
        EXPECT_DOUBLE_EQ(stats.ci_high, c.expected.ci_high);
        EXPECT_DOUBLE_EQ(stats.mean, c.expected.mean);
        EXPECT_DOUBLE_EQ(stats.stddev, c.expected.stddev);
        EXPECT_DOUBLE_EQ(stats.min, c.expected.min);
        EXPECT_DOUBLE_EQ(stats.max, c.expected.max);
        EXPECT_EQ(stats.outliers, c.expected.outliers);
    }
}

// The pair of order statistics for each count, against the binomial sums done by hand:
// the interval must hold the median with at least 95 % and the next narrower pair not.
TEST(Statistics, IntervalIsTheNarrowestPairReachingNinetyFivePercent) {
    // Only the lower rank is listed, because the pair is symmetric. For 9 runs, ranks 2 and 8 miss
    // the median with 2 * (1 + 9) / 512, which leaves 96.1 %, while ranks 3 and 7 leave 82.0 %, so
    // low is 2.
    const struct {
        int runs;
        double low;
    } cases[] = {{6, 1},  {7, 1},  {8, 1},  {9, 2},  {10, 2}, {11, 2}, {12, 3}, {13, 3},
                 {14, 3}, {15, 4}, {16, 4}, {17, 5}, {18, 5}, {19, 5}, {20, 6}, {40, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runs);
        const Stats stats = compute_stats(one_to(c.runs));
        EXPECT_EQ(stats.ci_low, c.low);
        EXPECT_EQ(stats.ci_high, c.runs + 1 - c.low);
    }
}

}  // namespace
}  // namespace quvo::contest

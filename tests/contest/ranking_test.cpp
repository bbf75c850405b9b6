/*
 * Pins down who shares a rank, in which order entries come out and when the ranking warns of
 * noise. Most cases feed rank_entries hand-made medians and intervals, so that a rule can be
 * followed with round numbers; one goes from samples through compute_stats. rank_entries sorts the
 * vector it is given, fills in rank, tied and relative there and returns the warnings, so the
 * tests read the results from that same vector after the call.
 */
#include "contest/ranking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contest/statistics.h"

namespace quvo::contest {
namespace {

// An AC entry with the given median and interval, and `runs` timed runs.
EntryResult ac(const std::string& name, double median, double low, double high, int runs = 20) {
    EntryResult entry;
    entry.name = name;
    entry.verdict = Verdict::AC;
    // Equal times will do, since the intervals are set by hand below; the number of times is what
    // the warning about too few runs depends on.
    entry.times_seconds.assign(static_cast<std::size_t>(runs), median);
    Stats stats;
    stats.median = median;
    stats.ci_low = low;
    stats.ci_high = high;
    entry.stats = stats;
    return entry;
}

// Leaves the stats unset, so even an AC entry made this way gets no rank.
EntryResult other(const std::string& name, Verdict verdict) {
    EntryResult entry;
    entry.name = name;
    entry.verdict = verdict;
    return entry;
}

// "name rank" per entry in the order ranked, "=" before a shared rank, "-" for none.
std::vector<std::string> ranking(std::vector<EntryResult> entries) {
    rank_entries(entries);
    std::vector<std::string> lines;
    for (const EntryResult& entry : entries) {
        std::string rank = "-";
        if (entry.rank) {
            rank = (entry.tied ? "=" : "") + std::to_string(*entry.rank);
        }
        lines.push_back(entry.name + " " + rank);
    }
    return lines;
}

TEST(Ranking, SharesRanksWhereIntervalsOverlap) {
    // Overlap joins whole groups, not just neighbours in median order: in the third case c starts
    // at 1.8, below a's end at 2, and so takes in b, which lies between them. A rank is one more
    // than the number of entries ahead of the group, so after two twins at 1 comes 3.
    const struct {
        const char* name;
        std::vector<EntryResult> entries;
        std::vector<std::string> expected;
    } cases[] = {
        {"apart: one rank each, sorted by median",
         {ac("c", 5.5, 5, 6), ac("a", 1.5, 1, 2), ac("b", 3.5, 3, 4)},
         {"a 1", "b 2", "c 3"}},
        {"a chain: a overlaps b, b overlaps c, so a and c are not told apart either",
         {ac("a", 1.5, 1, 2.2), ac("b", 2.5, 2, 3.2), ac("c", 3.5, 3, 4)},
         {"a =1", "b =1", "c =1"}},
        {"a wide interval late in median order joins two that do not touch",
         {ac("a", 1.5, 1, 2), ac("b", 3, 2.5, 3.5), ac("c", 3.2, 1.8, 4)},
         {"a =1", "b =1", "c =1"}},
        {"identical entries tie, by name; the next rank counts both",
         {ac("twin-b", 2, 1.9, 2.1), ac("twin-a", 2, 1.9, 2.1), ac("slow", 3, 2.9, 3.1)},
         {"twin-a =1", "twin-b =1", "slow 3"}},
        {"intervals that only touch overlap",
         {ac("a", 1.5, 1, 2), ac("b", 2.5, 2, 3)},
         {"a =1", "b =1"}},
        {"a group in the middle",
         {ac("d", 6.5, 6, 7), ac("c", 4, 3.5, 5), ac("b", 3.6, 3, 4), ac("a", 1.5, 1, 2)},
         {"a 1", "b =2", "c =2", "d 4"}},
        {"other verdicts after AC, by name, unranked; AC without figures among them",
         {other("zeta", Verdict::WA), other("alpha", Verdict::CE), ac("mid", 1, 0.9, 1.1),
          other("beta", Verdict::AC)},
         {"mid 1", "alpha -", "beta -", "zeta -"}},
        {"one entry", {ac("only", 1, 0.9, 1.1)}, {"only 1"}},
        {"no entry", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ranking(c.entries), c.expected);
    }
}

TEST(Ranking, RelativeIsMedianOverFastestMedian) {
    std::vector<EntryResult> entries{ac("b", 0.006, 0.0059, 0.0061), ac("a", 0.004, 0.0039, 0.0041),
                                     other("c", Verdict::TLE)};
    rank_entries(entries);
    // Asserted first, because the lines below dereference both.
    ASSERT_TRUE(entries[0].relative && entries[1].relative);
    EXPECT_DOUBLE_EQ(*entries[0].relative, 1.0);
    EXPECT_DOUBLE_EQ(*entries[1].relative, 1.5);
    EXPECT_FALSE(entries[2].relative);
    EXPECT_FALSE(entries[2].rank);
}

TEST(Ranking, RanksTheMeasuredSamplesOfTwoCloseEntries) {
    // Twenty runs each, 10 % apart with 2 % of jitter: told apart. The same runs twice: tied.
    std::vector<double> base;
    for (int i = 0; i < 20; ++i) {
        // (i * 7) % 11 - 5 runs through -5 to 5, so the times spread by 1 % to either side,
        // 0.00495 to 0.00505. Raised by 10 % they start at 0.005445, above the slowest of base.
        base.push_back(0.005 * (1 + 0.002 * ((i * 7) % 11 - 5)));
    }
    std::vector<double> slower;
    for (const double t : base) {
        slower.push_back(t * 1.1);
    }
    const auto entry = [](const std::string& name, const std::vector<double>& times) {
        EntryResult e;
        e.name = name;
        e.verdict = Verdict::AC;
        e.times_seconds = times;
        e.stats = compute_stats(times);
        return e;
    };
    EXPECT_EQ(ranking({entry("slower", slower), entry("base", base)}),
              (std::vector<std::string>{"base 1", "slower 2"}));
    EXPECT_EQ(ranking({entry("copy", base), entry("base", base)}),
              (std::vector<std::string>{"base =1", "copy =1"}));
}

TEST(Ranking, WarnsWhenTooNoisyToRank) {
    // 80 is four times the 20 runs that ac() gives by default; an interval narrows with the square
    // root of the runs, hence by half.
    const std::string more_runs =
        "try --runs 80 (four times the runs halve the intervals) or --cpu with idle cores";
    // Width is high minus low over the median: 0.9 to 1.1 around 1 is 20 %, 2.9 to 3.1 around 3 is
    // 6.7 %, 1.98 to 2.02 around 2 is 2 %. The first warning needs more than half of the entries
    // above 5 %, so 2 of 4 stay quiet and 2 of 3 do not. Six runs are the least for 95 %: min to
    // max misses the median with a chance of 2 / 2^n, 6.25 % for five runs and 3.1 % for six.
    const struct {
        const char* name;
        std::vector<EntryResult> entries;
        std::vector<std::string> expected;
    } cases[] = {
        {"quiet: narrow intervals, apart",
         {ac("a", 1, 0.99, 1.01), ac("b", 2, 1.98, 2.02), ac("c", 3, 2.97, 3.03)},
         {}},
        {"half of them wide is not most",
         {ac("a", 1, 0.9, 1.1), ac("b", 2, 1.98, 2.02), ac("c", 3, 2.97, 3.03),
          ac("d", 4, 3.5, 4.5)},
         {}},
        {"most of them wider than 5 % of the median",
         {ac("a", 1, 0.9, 1.1), ac("b", 2, 1.98, 2.02), ac("c", 3, 2.9, 3.1)},
         {"too noisy to rank: 2 of 3 entries have a 95 % interval wider than 5 % of their "
          "median; " +
          more_runs}},
        {"two of three tied still ranks",
         {ac("a", 1, 0.99, 1.01), ac("b", 1.01, 1.0, 1.02), ac("c", 3, 2.97, 3.03)},
         {}},
        {"all in one group",
         {ac("a", 1, 0.99, 1.02), ac("b", 1.01, 1.0, 1.03), ac("c", 1.02, 1.01, 1.04)},
         {"too noisy to rank: 3 entries fall into only 1 group that can be told apart; " +
          more_runs}},
        {"fewer than six runs, and the advice starts from six",
         {ac("a", 1, 0.999, 1.001, 5), ac("b", 2, 1.999, 2.001, 5)},
         {"only 5 timed runs: intervals are min to max and hold the median with less than 95 "
          "%; use --runs 6 or more"}},
        {"one run",
         {ac("a", 1, 1, 1, 1)},
         {"only 1 timed run: intervals are min to max and hold the median with less than 95 %; "
          "use --runs 6 or more"}},
        {"other verdicts are not counted",
         {ac("a", 1, 0.99, 1.01), other("b", Verdict::WA), other("c", Verdict::TLE)},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const and rank_entries sorts in place, hence the copy.
        std::vector<EntryResult> entries = c.entries;
        EXPECT_EQ(rank_entries(entries), c.expected);
    }
}

}  // namespace
}  // namespace quvo::contest

// The figures of an AC entry from its timed runs: seconds from the clock's nanoseconds, in
// the order run, and the medians of its CPU time and recorded time.
#include <gtest/gtest.h>

#include <vector>

#include "contest/timing.h"

namespace {

TEST(ContestTiming, FiguresOfTheTimedRuns) {
    struct Case {
        const char* name;
        std::vector<quvo::contest::RunSample> samples;
        std::vector<double> times;
        double cpu;
        double recorded;
        double median;
    };
    const std::vector<Case> cases = {
        {"one run", {{5000000, 4000000, 0.0}}, {0.005}, 0.004, 0.0, 0.005},
        {"three runs, kept in order",
         {{7000000, 6000000, 0.0549}, {5000000, 3000000, 0.0}, {6000000, 5000000, 0.0}},
         {0.007, 0.005, 0.006},
         0.005,
         0.0,
         0.006},
        {"four runs: medians between the middle two",
         {{2000000000, 1, 1.0}, {1000000000, 3, 2.0}, {3000000000, 5, 3.0}, {4000000000, 7, 4.0}},
         {2.0, 1.0, 3.0, 4.0},
         4e-9,
         2.5,
         2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quvo::contest::EntryResult result;
        quvo::contest::summarize_runs(c.samples, result);
        EXPECT_EQ(result.times_seconds, c.times);
        ASSERT_TRUE(result.cpu_seconds.has_value());
        EXPECT_DOUBLE_EQ(*result.cpu_seconds, c.cpu);
        ASSERT_TRUE(result.recorded_seconds.has_value());
        EXPECT_DOUBLE_EQ(*result.recorded_seconds, c.recorded);
        ASSERT_TRUE(result.stats.has_value());
        EXPECT_DOUBLE_EQ(result.stats->median, c.median);
    }
}

}  // namespace

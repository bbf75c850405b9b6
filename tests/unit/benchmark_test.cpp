/*
 * Checks the average line that print_average writes for a tick total and a run count, to eight
 * decimals.
 */
#include "bench/benchmark.h"

#include <gtest/gtest.h>

#include <string>

#include "support/capture.h"

namespace quvo {
namespace {

TEST(Benchmark, AverageTimeOfOneRun) {
    struct Case {
        std::int64_t ticks;
        std::uint32_t runs;
        const char* seconds;
    };
    // A tick is 65536/1193180 s, so 18 ticks are 0.9886589 s, or 0.09886589 for each of 10 runs.
    // The last row is 3600 times 65536 s, shared by 7 runs.
    const Case cases[] = {
        {0, 1, "0.00000000"},
        {0, 4294967295U, "0.00000000"},
        {1, 1, "0.05492549"},
        {18, 10, "0.09886589"},
        {182, 100, "0.09996440"},
        {32767, 1, "1799.74363633"},
        // Past the 32767 ticks that a 32-bit product holds.
        {32768, 1, "1799.79856183"},
        {65536, 3, "1199.86570788"},
        {1193180LL * 3600, 7, "33704228.57142857"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ticks << " ticks over " << c.runs);
        EXPECT_EQ(fixture::capture([&](std::FILE* out) { print_average(c.ticks, c.runs, out); }),
                  std::string("Performance time: ") + c.seconds + " seconds.\n");
    }
}

}  // namespace
}  // namespace quvo

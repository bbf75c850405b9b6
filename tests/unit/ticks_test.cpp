#include "common/ticks.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quvo {
namespace {

constexpr std::uint64_t kNanos = 1000000000;

TEST(Ticks, ElapsedTimeRoundsDownToWholeTicks) {
    struct Case {
        std::uint64_t seconds;
        std::uint64_t fraction;
        std::uint64_t per_second;
        std::int64_t ticks;
    };
    // One tick is 54925493.2... ns; 65536 s are exactly 1193180 ticks.
    const Case cases[] = {
        {0, 0, kNanos, 0},
        {0, 54925493, kNanos, 0},
        {0, 54925494, kNanos, 1},
        {1, 0, kNanos, 18},
        {65535, 999999999, kNanos, 1193179},
        {65536, 0, kNanos, 1193180},
        {86400, 0, kNanos, 1573040},
        {1000000000000, 0, kNanos, 18206481933593},
        {9999999999999, 999999999, kNanos, 182064819335937},
        // A performance counter of 10 MHz, as Windows often has.
        {0, 549254, 10000000, 0},
        {0, 549255, 10000000, 1},
        {65536, 0, 10000000, 1193180},
        // A counter as fast as 1 THz.
        {65535, 999999999999, 1000000000000, 1193179},
        {1000000000000, 999999999999, 1000000000000, 18206481933611},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.seconds << " s + " << c.fraction << "/" << c.per_second);
        EXPECT_EQ(ticks_from_elapsed(c.seconds, c.fraction, c.per_second), c.ticks);
    }
}

TEST(Ticks, SecondsKeepLongIntervalsExact) {
    EXPECT_EQ(ticks_to_seconds(0), 0.0L);
    EXPECT_EQ(ticks_to_seconds(1193180), 65536.0L);
    // 2^40 ticks: the product 2^56 fits 64 bits, where 32 bits would have lost it.
    EXPECT_EQ(ticks_to_seconds(std::int64_t{1} << 40),
              static_cast<long double>(std::int64_t{1} << 56) / 1193180.0L);
}

}  // namespace
}  // namespace quvo

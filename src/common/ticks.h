// Tick arithmetic: the PC timer tick (65536 periods of a 1193180 Hz clock) and its seconds.
#pragma once

#include <cstdint>

namespace quvo {

inline constexpr std::uint64_t kPeriodsPerTick = 65536;
inline constexpr std::uint64_t kTimerHz = 1193180;

// Seconds in `ticks` ticks: (ticks x 65536) / 1193180 with the product formed in 64 bits,
// so it is exact for any interval below 2^47 ticks, and the quotient in extended precision.
long double ticks_to_seconds(std::int64_t ticks);

// Whole ticks in an elapsed time of `seconds` plus `fraction` / `fractions_per_second`
// (fraction below fractions_per_second, which is at most 10^12), rounded down. Exact
// integer arithmetic: no floating-point drift and no overflow for any uptime below
// 10^13 seconds.
std::int64_t ticks_from_elapsed(std::uint64_t seconds, std::uint64_t fraction,
                                std::uint64_t fractions_per_second);

}  // namespace quvo

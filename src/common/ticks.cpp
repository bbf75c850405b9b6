#include "common/ticks.h"

namespace quvo {

long double ticks_to_seconds(std::int64_t ticks) {
    const std::int64_t product = ticks * static_cast<std::int64_t>(kPeriodsPerTick);
    return static_cast<long double>(product) / static_cast<long double>(kTimerHz);
}

std::int64_t ticks_from_elapsed(std::uint64_t seconds, std::uint64_t fraction,
                                std::uint64_t fractions_per_second) {
    // ticks = (seconds x F + fraction) x 1193180 / (F x 65536). The whole seconds are
    // divided out first; what is left of them (below 65536) joins the fraction, and that
    // sum stays below 2^61 for F up to 10^12.
    const std::uint64_t scaled = seconds * kTimerHz;
    const std::uint64_t whole = scaled / kPeriodsPerTick;
    const std::uint64_t left = scaled % kPeriodsPerTick;
    const std::uint64_t part = (left * fractions_per_second + fraction * kTimerHz) /
                               (kPeriodsPerTick * fractions_per_second);
    return static_cast<std::int64_t>(whole + part);
}

}  // namespace quvo

// Statistics of one entry's timed runs: pure functions over the samples, no clock read.
#pragma once

#include <cstdint>
#include <vector>

#include "contest/results.h"

namespace quvo::contest {

// Median, its distribution-free 95 % interval from order statistics, mean, sample
// standard deviation, min, max and the count of outliers by the median-absolute-deviation
// rule. Empty samples give all zeros.
Stats compute_stats(const std::vector<double>& samples);

}  // namespace quvo::contest

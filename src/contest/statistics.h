// Statistics of one entry's timed runs: pure functions over the samples, no clock read.
#pragma once

#include <cstdint>
#include <vector>

#include "contest/results.h"

namespace quvo::contest {

// Median, its distribution-free 95 % interval from order statistics, mean, sample
// standard deviation, min, max and the count of outliers by the median-absolute-deviation
// rule. Empty samples give all zeros.
//
// The interval is [x(j), x(n+1-j)] of the sorted samples for the largest j whose pair still
// holds the true median with probability >= 95 % (the rank of the median is binomial, n and
// 1/2). Below 6 samples no pair reaches 95 %: the interval is then [min, max], which holds
// it with 1 - 2^(1-n) only (50 % for 2 samples, 93.75 % for 5). One sample gives
// [x, x] and a standard deviation of 0. A run is an outlier when 0.6745 |x - median| / MAD
// > 3.5 (MAD: the median of |x - median|); a MAD of 0 sets none apart.
Stats compute_stats(const std::vector<double>& samples);

}  // namespace quvo::contest

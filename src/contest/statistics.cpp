#include "contest/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace quvo::contest {
namespace {

// Each tail of the interval may miss the median with at most this probability.
constexpr double kTailProbability = 0.025;
// The modified z-score: 0.6745 makes the MAD of normal samples estimate their sigma.
constexpr double kMadScale = 0.6745;
constexpr double kOutlierScore = 3.5;

double median_of_sorted(const std::vector<double>& sorted) {
    const std::size_t n = sorted.size();
    const std::size_t middle = n / 2;
    if (n % 2 == 1) {
        return sorted[middle];
    }
    return (sorted[middle - 1] + sorted[middle]) / 2;
}

// The largest j (1-based) for which P(rank of the median < j) <= kTailProbability, the rank
// being binomial (n, 1/2); 1 when even the lowest order statistic misses that. Summed in
// logarithms, since 2^-n is below the smallest double past n = 1074.
std::size_t lower_order_statistic(std::size_t n) {
    const double count = static_cast<double>(n);
    double log_probability = -count * std::log(2.0);
    double below = 0;
    std::size_t j = 0;
    while (j < n) {
        below += std::exp(log_probability);
        if (below > kTailProbability) {
            break;
        }
        const double i = static_cast<double>(j);
        log_probability += std::log(count - i) - std::log1p(i);
        ++j;
    }
    return std::max<std::size_t>(j, 1);
}

std::uint32_t count_outliers(const std::vector<double>& sorted, double median) {
    std::vector<double> deviations(sorted.size());
    std::transform(sorted.begin(), sorted.end(), deviations.begin(),
                   [median](double x) { return std::fabs(x - median); });
    std::sort(deviations.begin(), deviations.end());
    const double mad = median_of_sorted(deviations);
    if (mad <= 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::count_if(
        deviations.begin(), deviations.end(),
        [mad](double deviation) { return kMadScale * deviation / mad > kOutlierScore; }));
}

}  // namespace

Stats compute_stats(const std::vector<double>& samples) {
    Stats stats;
    if (samples.empty()) {
        return stats;
    }
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    stats.median = median_of_sorted(sorted);
    const std::size_t j = lower_order_statistic(n);
    stats.ci_low = sorted[j - 1];
    stats.ci_high = sorted[n - j];
    // Summed as distances from the minimum: identical runs give their own time back, not
    // one rounded in the last digit, and their deviation is exactly zero.
    const double min = sorted.front();
    const double above_min = std::accumulate(
        sorted.begin(), sorted.end(), 0.0, [min](double sum, double x) { return sum + (x - min); });
    stats.mean = min + above_min / static_cast<double>(n);
    if (n > 1) {
        const double mean = stats.mean;
        const double squares =
            std::accumulate(sorted.begin(), sorted.end(), 0.0,
                            [mean](double sum, double x) { return sum + (x - mean) * (x - mean); });
        stats.stddev = std::sqrt(squares / static_cast<double>(n - 1));
    }
    stats.min = sorted.front();
    stats.max = sorted.back();
    stats.outliers = count_outliers(sorted, stats.median);
    return stats;
}

}  // namespace quvo::contest

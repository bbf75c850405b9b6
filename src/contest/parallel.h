// Work spread over a few threads: each index of a range done once, by whichever thread is
// free, for builds and judging runs that may go side by side.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace quvo::contest {

// Calls work(i) for every i below `count`, at most `jobs` at once, and returns when all
// have returned. `work` must not throw.
template <typename Work>
void for_each_parallel(std::size_t count, std::size_t jobs, const Work& work) {
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    const std::size_t threads = std::min(std::max<std::size_t>(jobs, 1), count);
    std::vector<std::jthread> pool;
    pool.reserve(threads);
    for (std::size_t t = 1; t < threads; ++t) {
        pool.emplace_back(worker);
    }
    worker();
}

}  // namespace quvo::contest

// The order of the entries in each round of timed runs: shuffled afresh every round from
// one seed, the same on every machine and standard library for the same seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace quvo::contest {

// std::mt19937_64, whose output the C++ standard fixes, with a uniform draw and a shuffle
// of its own: std::uniform_int_distribution and std::shuffle differ between libraries.
class RoundOrder {
  public:
    explicit RoundOrder(std::uint64_t seed) : generator_(seed) {}

    // A whole number below `bound` (at least 1), uniform: draws past the largest multiple
    // of `bound` below 2^64 are thrown away rather than folded onto the low remainders.
    std::uint64_t draw_below(std::uint64_t bound);

    // Fisher-Yates: from the last place down, each place swapped with a place drawn at or
    // below it.
    void shuffle(std::vector<std::size_t>& order);

  private:
    std::mt19937_64 generator_;
};

}  // namespace quvo::contest

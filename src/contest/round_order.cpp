#include "contest/round_order.h"

#include <utility>

namespace quvo::contest {

std::uint64_t RoundOrder::draw_below(std::uint64_t bound) {
    // 2^64 mod bound: the draws above UINT64_MAX minus this fall in an incomplete last
    // block of `bound` values.
    const std::uint64_t left_over = (UINT64_MAX % bound + 1) % bound;
    const std::uint64_t highest = UINT64_MAX - left_over;
    std::uint64_t draw = generator_();
    while (draw > highest) {
        draw = generator_();
    }
    return draw % bound;
}

void RoundOrder::shuffle(std::vector<std::size_t>& order) {
    for (std::size_t place = order.size(); place > 1; --place) {
        const auto other = static_cast<std::size_t>(draw_below(place));
        std::swap(order[place - 1], order[other]);
    }
}

}  // namespace quvo::contest

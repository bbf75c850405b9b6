// The eight moves of a knight: one coordinate changes by 1 and the other by 2.
#pragma once

#include <array>

namespace quvo {

struct KnightStep {
    int dx;
    int dy;
};

// Clockwise from one column right and two rows down.
inline constexpr std::array<KnightStep, 8> kKnightMoves{{
    {1, 2},
    {2, 1},
    {2, -1},
    {1, -2},
    {-1, -2},
    {-2, -1},
    {-2, 1},
    {-1, 2},
}};

}  // namespace quvo

// The 8 x 8 board of the tour check: each cell 0 (not visited) or its turn number 1 to 64.
#pragma once

#include <array>
#include <cstdint>

namespace quvo {

inline constexpr int kBoardSide = 8;

// Indexed [y][x]: row first, column second.
using Board = std::array<std::array<std::int16_t, kBoardSide>, kBoardSide>;

// True for a coordinate that names a column or row of the board.
constexpr bool on_board(std::int16_t coordinate) {
    return coordinate >= 0 && coordinate < kBoardSide;
}

}  // namespace quvo

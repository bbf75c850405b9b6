// A knight's-tour solver for the 8 x 8 board: Warnsdorff's rule with backtracking.
#pragma once

#include <array>
#include <cstdint>

namespace tour {

inline constexpr int kSide = 8;
inline constexpr int kSquares = kSide * kSide;

struct Square {
    std::uint8_t x;  // column 0 to 7
    std::uint8_t y;  // row 0 to 7
};

using Tour = std::array<Square, kSquares>;

// A tour that starts on `start` (both coordinates 0 to 7) and visits every square once.
// Warnsdorff's rule (go where fewest onward moves are left) picks the order; backtracking
// makes it succeed from every square, which the rule alone does not with every tie-break.
Tour find_tour(Square start);

// True when (x, y) is a square of the board.
constexpr bool on_board(int x, int y) {
    return x >= 0 && x < kSide && y >= 0 && y < kSide;
}

}  // namespace tour

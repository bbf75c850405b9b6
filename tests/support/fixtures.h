// Test fixtures: route and time files written from readable lists, and the board text
// that a list of turns must print, composed independently of the report code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

// A square as the route file gives it: any byte value per coordinate.
struct Sq {
    int x;
    int y;
};

// The route file bytes for `squares`: column byte then row byte, in turn order.
std::string route_bytes(const std::vector<Sq>& squares);

// The time file bytes for two tick counts, little-endian.
std::string time_bytes(std::uint32_t start, std::uint32_t end);

// A knight's tour of all 64 squares starting on (x, y).
std::vector<Sq> tour_from(int x, int y);

// The first `turns` squares of `squares`.
std::vector<Sq> first(const std::vector<Sq>& squares, std::size_t turns);

// `squares` with the square of turn `turn` (1-based) replaced by `square`.
std::vector<Sq> with_turn(std::vector<Sq> squares, std::size_t turn, Sq square);

// The 20 board lines with squares[i] numbered i + 1.
std::string board_text(const std::vector<Sq>& squares);

}  // namespace fixture

/*
 * Builds test data from lists of squares: the bytes of route and time files, changed or shortened
 * tours, and the board expected in print. The tour itself comes from the sample entry's solver,
 * and the other helpers take such lists and return new ones or text.
 */
#include "support/fixtures.h"

#include <array>
#include <cstdio>

#include "sample_entry/tour_solver.h"

namespace fixture {

std::string route_bytes(const std::vector<Sq>& squares) {
    std::string bytes;
    for (const Sq& square : squares) {
        bytes += static_cast<char>(square.x);
        bytes += static_cast<char>(square.y);
    }
    return bytes;
}

std::string time_bytes(std::uint32_t start, std::uint32_t end) {
    std::string bytes;
    for (const std::uint32_t count : {start, end}) {
        // Lowest byte first: 182 is 0xB6 and becomes B6 00 00 00.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((count >> shift) & 0xFFU);
        }
    }
    return bytes;
}

std::vector<Sq> tour_from(int x, int y) {
    const tour::Tour found =
        tour::find_tour({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)});
    std::vector<Sq> squares;
    for (const tour::Square square : found) {
        squares.push_back({square.x, square.y});
    }
    return squares;
}

std::vector<Sq> first(const std::vector<Sq>& squares, std::size_t turns) {
    // `turns` must not exceed the list's size, as nothing checks it.
    return {squares.begin(), squares.begin() + static_cast<std::ptrdiff_t>(turns)};
}

std::vector<Sq> with_turn(std::vector<Sq> squares, std::size_t turn, Sq square) {
    // Turn 0 or one past the end makes at() throw.
    squares.at(turn - 1) = square;
    return squares;
}

std::string board_text(const std::vector<Sq>& squares) {
    std::array<std::array<int, 8>, 8> turns{};
    for (std::size_t i = 0; i < squares.size(); ++i) {
        // Squares off the board throw here too; a square visited twice keeps its later turn.
        turns.at(static_cast<std::size_t>(squares[i].y))
            .at(static_cast<std::size_t>(squares[i].x)) = static_cast<int>(i + 1);
    }
    const std::string rule = "  +--+--+--+--+--+--+--+--+\n";
    std::string text = "\n    0  1  2  3  4  5  6  7 \n" + rule;
    for (std::size_t y = 0; y < 8; ++y) {
        text += std::to_string(y) + " ";
        for (const int turn : turns[y]) {
            text += turn == 0 ? "|  " : (turn < 10 ? "| " : "|") + std::to_string(turn);
        }
        text += "|\n" + rule;
    }
    return text + "\n";
}

}  // namespace fixture

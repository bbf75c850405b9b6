// The board report: the board numbered by turn, then the time the entry recorded.
#pragma once

#include <cstdint>
#include <cstdio>

#include "route/board.h"

namespace quvo {

// The two tick counts of the time file: start then end, 32-bit little-endian each.
struct TimeCounts {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// Prints the board's 20 lines, then reads the time file `filename` and prints the
// recorded-time line, all to `out`.
void show_board(const Board& board, const char* filename, std::FILE* out);

// The 20 lines of the board: header, rules and a row line for each row.
void print_board(const Board& board, std::FILE* out);

// The first 8 bytes of the time file; a short file counts as padded with zero bytes, and
// a file that cannot be opened or read counts as empty.
TimeCounts read_time_file(const char* filename);

// "Performance time: S seconds." with one decimal, for the interval end - start taken
// modulo 2^32, so a counter that wrapped still gives the right interval.
void print_recorded_time(const TimeCounts& counts, std::FILE* out);

}  // namespace quvo

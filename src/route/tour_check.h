// The tour check: walks the route over the board and names the first faulty turn.
#pragma once

#include <cstdint>
#include <cstdio>

#include "route/board.h"
#include "route/route_file.h"

namespace quvo {

enum class VerdictKind : std::uint8_t { complete, out_of_board, incorrect_move, occupied_cell };

struct RouteVerdict {
    VerdictKind kind = VerdictKind::complete;
    // The faulty turn, 1 to 64; for `complete`, the number of moves walked.
    std::int16_t turn = 0;
    // The square of the turn before (incorrect_move, occupied_cell); 0 otherwise.
    std::int16_t from_x = 0;
    std::int16_t from_y = 0;
    // The square of the faulty turn, as the route gives it.
    std::int16_t to_x = 0;
    std::int16_t to_y = 0;
};

// Walks walk_length(route) moves over `board`, which must be all 0, marking each sound
// turn with its number and stopping at the first turn that leaves the board, is no
// knight's move, or lands on a marked square. Never indexes the board outside 0 to 7.
RouteVerdict check_route(const Route& route, Board& board);

// Prints the fault's line to `out`; prints nothing for a complete verdict.
void print_verdict(const RouteVerdict& verdict, std::FILE* out);

}  // namespace quvo

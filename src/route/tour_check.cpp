/*
 * Replays a route on the board turn by turn and stops at the first fault. `check_route` writes
 * turn numbers into the caller's board, which must start zeroed, and returns a verdict with the
 * turn and squares; `print_verdict` later turns that into a line of text. After a fault the board
 * still holds the turns accepted before it.
 */
#include "route/tour_check.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "common/knight_moves.h"

namespace quvo {
namespace {

// A move is right when its column and row differences together equal one step of `kKnightMoves`.
bool is_knight_move(int from_x, int from_y, int to_x, int to_y) {
    return std::any_of(kKnightMoves.begin(), kKnightMoves.end(), [&](KnightStep step) {
        return to_x - from_x == step.dx && to_y - from_y == step.dy;
    });
}

void print_squares(const RouteVerdict& verdict, std::FILE* out) {
    std::fprintf(out, "From (%d, %d) to (%d, %d).\n", verdict.from_x, verdict.from_y, verdict.to_x,
                 verdict.to_y);
}

// Takes x before y while the board is indexed row first. The coordinates must have passed
// `on_board`, since the indexing checks nothing and -1 would become a huge index.
std::int16_t& cell(Board& board, std::int16_t x, std::int16_t y) {
    return board[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

}  // namespace

RouteVerdict check_route(const Route& route, Board& board) {
    // A short file is walked as far as it goes: 11 bytes give 5 moves. A faultless short walk
    // returns the same kind of verdict as a full one, so the caller has to check the file size
    // itself.
    const std::uint16_t moves = walk_length(route);
    for (std::uint16_t i = 0; i < moves; ++i) {
        RouteVerdict verdict{};
        verdict.turn = static_cast<std::int16_t>(i + 1);
        verdict.to_x = route.x[i];
        verdict.to_y = route.y[i];
        // Must come before the cell is looked up.
        if (!on_board(verdict.to_x) || !on_board(verdict.to_y)) {
            verdict.kind = VerdictKind::out_of_board;
            return verdict;
        }
        // The first turn has no square before it, so it may start anywhere on the board.
        if (i > 0) {
            verdict.from_x = route.x[i - 1];
            verdict.from_y = route.y[i - 1];
            if (!is_knight_move(verdict.from_x, verdict.from_y, verdict.to_x, verdict.to_y)) {
                verdict.kind = VerdictKind::incorrect_move;
                return verdict;
            }
        }
        std::int16_t& target = cell(board, verdict.to_x, verdict.to_y);
        // Tested after the move's shape, so a wrong move onto a visited cell is reported as an
        // incorrect move.
        if (target != 0) {
            verdict.kind = VerdictKind::occupied_cell;
            return verdict;
        }
        target = verdict.turn;
    }
    RouteVerdict complete{};
    complete.turn = static_cast<std::int16_t>(moves);
    return complete;
}

// Each fault line is two texts: the turn with its fault, then the squares involved.
void print_verdict(const RouteVerdict& verdict, std::FILE* out) {
    switch (verdict.kind) {
        case VerdictKind::complete:
            return;
        case VerdictKind::out_of_board:
            std::fprintf(out, "Error in %d turn. Jump out of board. ", verdict.turn);
            // Names only the target, because `check_route` returns this verdict before filling in
            // the square the knight came from.
            std::fprintf(out, "Can't move to (%d, %d).\n", verdict.to_x, verdict.to_y);
            return;
        case VerdictKind::incorrect_move:
            std::fprintf(out, "Error in %d turn. Incorrect move for Knight. ", verdict.turn);
            print_squares(verdict, out);
            return;
        case VerdictKind::occupied_cell:
            std::fprintf(out, "Error in %d turn. Move to occupied cell. ", verdict.turn);
            print_squares(verdict, out);
            return;
    }
}

}  // namespace quvo

/*
 * Finds a knight's tour by depth-first search with backtracking. find_tour places the start
 * square, then extend adds one square per recursion level, taking candidates in the order collect
 * sorted them. All levels share one board and one route: a square is marked before the search goes
 * deeper and unmarked when its branch fails, so the marks match the route up to the current depth.
 */
#include "sample_entry/tour_solver.h"

#include <algorithm>
#include <cstddef>

#include "common/knight_moves.h"

namespace tour {
namespace {

using quvo::kKnightMoves;
using quvo::KnightStep;

using Visited = std::array<std::array<bool, kSide>, kSide>;

// The bounds test has to come first: x and y may lie off the board, and the short circuit keeps
// them from indexing the array.
bool free_square(const Visited& visited, int x, int y) {
    return on_board(x, y) && !visited[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
}

int onward_moves(const Visited& visited, int x, int y) {
    return static_cast<int>(std::count_if(
        kKnightMoves.begin(), kKnightMoves.end(),
        [&](KnightStep step) { return free_square(visited, x + step.dx, y + step.dy); }));
}

struct Candidate {
    int degree;
    Square square;
};

class Search {
  public:
    explicit Search(Square start) {
        tour_[0] = start;
        mark(start, true);
    }

    // depth counts the squares already placed, so tour_[depth - 1] is the knight's current square
    // and must be filled before the call.
    bool extend(int depth) {
        if (depth == kSquares) {
            return true;
        }
        std::array<Candidate, 8> candidates{};
        const std::size_t count = collect(tour_[static_cast<std::size_t>(depth - 1)], candidates);
        for (std::size_t i = 0; i < count; ++i) {
            const Square next = candidates[i].square;
            tour_[static_cast<std::size_t>(depth)] = next;
            mark(next, true);
            if (extend(depth + 1)) {
                return true;
            }
            // Only the mark is undone; the next candidate overwrites the same slot of tour_.
            mark(next, false);
        }
        return false;
    }

    const Tour& tour() const { return tour_; }

  private:
    void mark(Square square, bool value) { visited_[square.y][square.x] = value; }

    // The free squares a knight's move away, fewest onward moves first.
    std::size_t collect(Square from, std::array<Candidate, 8>& candidates) const {
        std::size_t count = 0;
        for (const KnightStep step : kKnightMoves) {
            const int x = from.x + step.dx;
            const int y = from.y + step.dy;
            if (!free_square(visited_, x, y)) {
                continue;
            }
            // Insertion keeps the list ordered; on equal degrees the earlier move stays first.
            const Square square{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)};
            const Candidate candidate{onward_moves(visited_, x, y), square};
            std::size_t at = count++;
            // With degrees 2 and 5 in the list, a new 3 shifts the 5 up and lands between them.
            for (; at > 0 && candidates[at - 1].degree > candidate.degree; --at) {
                candidates[at] = candidates[at - 1];
            }
            candidates[at] = candidate;
        }
        return count;
    }

    Tour tour_{};
    Visited visited_{};
};

}  // namespace

Tour find_tour(Square start) {
    Search search(start);
    search.extend(1);
    return search.tour();
}

}  // namespace tour

// The judge's own records as a test expects them: the Route that a file of given bytes
// reads as, and the board that a list of turns leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "route/board.h"
#include "route/route_file.h"
#include "support/fixtures.h"

namespace fixture {

// The record of a route file holding `bytes`: entry i of x is the byte at 2i and of y the
// byte at 2i + 1, or -1 where the file ends first.
inline quvo::Route route_of(const std::string& bytes) {
    quvo::Route route;
    route.filesize = static_cast<std::int64_t>(bytes.size());
    for (std::size_t i = 0; i < static_cast<std::size_t>(quvo::kRouteMoves); ++i) {
        route.x[i] = 2 * i < bytes.size() ? static_cast<unsigned char>(bytes[2 * i]) : -1;
        route.y[i] = 2 * i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[2 * i + 1]) : -1;
    }
    return route;
}

// The board with squares[i] marked i + 1.
inline quvo::Board board_of(const std::vector<Sq>& squares) {
    quvo::Board board{};
    for (std::size_t i = 0; i < squares.size(); ++i) {
        board.at(static_cast<std::size_t>(squares[i].y))
            .at(static_cast<std::size_t>(squares[i].x)) = static_cast<std::int16_t>(i + 1);
    }
    return board;
}

}  // namespace fixture

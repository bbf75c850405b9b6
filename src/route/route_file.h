// The route file: 64 two-byte records, column byte then row byte, in turn order, no header.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

namespace quvo {

inline constexpr int kRouteMoves = 64;
inline constexpr std::int64_t kRouteFileSize = std::int64_t{2} * kRouteMoves;

struct Route {
    // The file's true length in bytes: measured by seeking, or for a pipe by counting
    // what it delivers.
    std::int64_t filesize = 0;
    // Column and row of turn i + 1 as bytes 0 to 255; -1 where the file ends first.
    std::array<std::int16_t, kRouteMoves> x{};
    std::array<std::int16_t, kRouteMoves> y{};
    // The stream opened but could not be read as a file (a directory, an I/O error).
    bool unreadable = false;
};

// Measures the open route stream, reads its first 64 records into `route` and closes
// `in`. Reads no byte past the 128th of a seekable file. A failed read sets `unreadable`
// and never leaves -1 inside the walked moves.
void read_route(std::FILE* in, Route& route);

// Moves the tour check walks: half the file's length rounded down, at most 64.
std::uint16_t walk_length(const Route& route);

}  // namespace quvo

// Arbitrary bytes become a route file and a time file of any lengths, which go through
// the route reading, the tour check and the board report. The first two bytes choose how
// many of the rest are the route; the remainder is the time file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "report/board_report.h"
#include "route/board.h"
#include "route/route_file.h"
#include "route/tour_check.h"

namespace {

// A real file descriptor, so that measuring by seeking works as on disk.
int memory_file(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("quvo-fuzz", 0);
    if (fd < 0) {
        std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = write(fd, data + done, size - done);
        if (wrote <= 0) {
            std::abort();
        }
        done += static_cast<std::size_t>(wrote);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// What any verdict must leave: turn numbers 1 to `marked` on distinct cells, nothing else.
void check_board(const quvo::Board& board, int marked) {
    bool seen[65] = {};
    int count = 0;
    for (const auto& row : board) {
        for (const std::int16_t cell : row) {
            check(cell >= 0 && cell <= 64);
            if (cell != 0) {
                check(!seen[cell]);
                seen[cell] = true;
                ++count;
            }
        }
    }
    check(count == marked);
    for (int turn = 1; turn <= marked; ++turn) {
        check(seen[turn]);
    }
}

std::FILE* g_sink = std::fopen("/dev/null", "w");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t wanted =
        static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8);
    const std::size_t route_size = wanted < size - 2 ? wanted : size - 2;
    const std::uint8_t* route_bytes = data + 2;

    quvo::Route route;
    quvo::read_route(fdopen(memory_file(route_bytes, route_size), "rb"), route);
    check(!route.unreadable);
    check(route.filesize == static_cast<std::int64_t>(route_size));
    for (std::size_t i = 0; i < quvo::walk_length(route); ++i) {
        check(route.x[i] == route_bytes[2 * i] && route.y[i] == route_bytes[2 * i + 1]);
    }

    quvo::Board board{};
    const quvo::RouteVerdict verdict = quvo::check_route(route, board);
    const int marked =
        verdict.kind == quvo::VerdictKind::complete ? verdict.turn : verdict.turn - 1;
    check(marked >= 0 && marked <= quvo::walk_length(route));
    check_board(board, marked);

    const int time_fd = memory_file(route_bytes + route_size, size - 2 - route_size);
    const std::string time_path = "/proc/self/fd/" + std::to_string(time_fd);
    quvo::show_board(board, time_path.c_str(), g_sink);
    quvo::print_verdict(verdict, g_sink);
    close(time_fd);
    return 0;
}

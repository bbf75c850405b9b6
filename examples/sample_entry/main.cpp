// quvo-sample-entry [X Y]: finds a knight's tour and leaves route.dat and time.dat in the
// current folder, timed by the tick clock, as an entry for quvo to judge.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "sample_entry/tour_solver.h"

namespace {

constexpr const char* kUsage = "Usage: quvo-sample-entry [X Y]  (start square, each 0 to 7)\n";

// One coordinate: a single digit 0 to 7.
bool parse_coordinate(const char* text, std::uint8_t& value) {
    if (std::strlen(text) != 1 || text[0] < '0' || text[0] >= '0' + tour::kSide) {
        return false;
    }
    value = static_cast<std::uint8_t>(text[0] - '0');
    return true;
}

bool parse_start(int argc, char** argv, tour::Square& start) {
    if (argc == 1) {
        return true;
    }
    return argc == 3 && parse_coordinate(argv[1], start.x) && parse_coordinate(argv[2], start.y);
}

bool write_file(const char* name, const unsigned char* bytes, std::size_t size) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Column byte, then row byte, for each turn.
bool write_route(const tour::Tour& route) {
    std::array<unsigned char, std::size_t{2} * tour::kSquares> bytes{};
    for (std::size_t i = 0; i < route.size(); ++i) {
        bytes[2 * i] = route[i].x;
        bytes[2 * i + 1] = route[i].y;
    }
    return write_file("route.dat", bytes.data(), bytes.size());
}

// Two 32-bit counts, least significant byte first.
bool write_times(std::uint32_t start, std::uint32_t end) {
    std::array<unsigned char, 8> bytes{};
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(start >> (8 * i));
        bytes[4 + i] = static_cast<unsigned char>(end >> (8 * i));
    }
    return write_file("time.dat", bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    tour::Square start{0, 0};
    if (!parse_start(argc, argv, start)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const auto starttick = static_cast<std::uint32_t>(quvo::platform::tick_clock());
    const tour::Tour route = tour::find_tour(start);
    const auto endtick = static_cast<std::uint32_t>(quvo::platform::tick_clock());

    if (!write_route(route) || !write_times(starttick, endtick)) {
        std::fputs("quvo-sample-entry: cannot write route.dat and time.dat here\n", stderr);
        return 1;
    }
    std::printf("Tour from (%d, %d) written to route.dat, its time to time.dat\n", start.x,
                start.y);
    return 0;
}

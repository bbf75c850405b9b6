/*
 * Prints the board as a text grid, then reads two tick counts from a file and prints the time
 * between them. `show_board` runs both steps in that order on the same stream. A missing or
 * unreadable time file does not stop the report: its counts are zero, so the time line still
 * appears.
 */
#include "report/board_report.h"

#include <array>
#include <cstddef>

#include "common/ticks.h"
#include "platform/platform.h"

namespace quvo {
namespace {

constexpr const char* kColumnHeader = "    0  1  2  3  4  5  6  7 ";
constexpr const char* kRule = "  +--+--+--+--+--+--+--+--+";

constexpr std::size_t kTimeFileBytes = 8;

void print_line(const char* text, std::FILE* out) {
    std::fputs(text, out);
    std::fputc('\n', out);
}

// An unvisited cell prints two blanks, as wide as a turn number, so the bars stay in line with
// `kRule`.
void print_row(const Board& board, int y, std::FILE* out) {
    std::fprintf(out, "%d ", y);
    for (const std::int16_t turn : board[static_cast<std::size_t>(y)]) {
        if (turn != 0) {
            std::fprintf(out, "|%2d", turn);
        } else {
            std::fputs("|  ", out);
        }
    }
    std::fputs("|\n", out);
}

// Little-endian, lowest byte first, whatever the machine's own order.
std::uint32_t little_endian(const std::array<unsigned char, kTimeFileBytes>& bytes,
                            std::size_t at) {
    // Starts from the highest byte and shifts it up: 10 27 00 00 gives 0x2710, or 10000.
    std::uint32_t value = 0;
    for (std::size_t i = 4; i > 0; --i) {
        value = (value << 8) | bytes[at + i - 1];
    }
    return value;
}

}  // namespace

void print_board(const Board& board, std::FILE* out) {
    print_line("", out);
    print_line(kColumnHeader, out);
    print_line(kRule, out);
    for (int y = 0; y < kBoardSide; ++y) {
        print_row(board, y, out);
        print_line(kRule, out);
    }
    print_line("", out);
}

TimeCounts read_time_file(const char* filename) {
    // Zeroed first, so the bytes that a short file does not supply count as zero.
    std::array<unsigned char, kTimeFileBytes> bytes{};
    std::FILE* stream = platform::open_for_reading(filename);
    if (stream != nullptr) {
        // Unbuffered, so that nothing past the 8th byte is asked of the system.
        std::setvbuf(stream, nullptr, _IONBF, 0);
        // A read that fails (the path is a directory) leaves the counts at 0, as for an
        // empty file.
        if (std::fread(bytes.data(), 1, bytes.size(), stream) < bytes.size() &&
            std::ferror(stream) != 0) {
            // Drops bytes that arrived before the error, which would otherwise make up a false
            // count.
            bytes.fill(0);
        }
        std::fclose(stream);
    }
    return TimeCounts{little_endian(bytes, 0), little_endian(bytes, 4)};
}

void print_recorded_time(const TimeCounts& counts, std::FILE* out) {
    // Unsigned subtraction wraps: start 0xFFFFFFF0 and end 0x10 give 32 ticks. Widening only
    // afterwards keeps the wrap at 32 bits and the interval positive.
    const std::uint32_t interval = counts.end - counts.start;
    const long double seconds = ticks_to_seconds(static_cast<std::int64_t>(interval));
    std::fprintf(out, "Performance time: %.1f seconds.\n", static_cast<double>(seconds));
}

void show_board(const Board& board, const char* filename, std::FILE* out) {
    print_board(board, out);
    print_recorded_time(read_time_file(filename), out);
}

}  // namespace quvo

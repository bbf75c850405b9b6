#include "bench/answer_reader.h"

#include <limits>

namespace quvo {
namespace {

constexpr std::uint64_t kLargestCount = std::numeric_limits<std::uint32_t>::max();

// The white space of the C locale, whatever locale the program runs in.
bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

int skip_space(std::FILE* in) {
    int c = std::getc(in);
    while (is_space(c)) {
        c = std::getc(in);
    }
    return c;
}

void put_back(int c, std::FILE* in) {
    if (c != EOF) {
        std::ungetc(c, in);
    }
}

}  // namespace

std::optional<std::uint32_t> read_answer(std::FILE* in) {
    int c = skip_space(in);
    const bool negative = c == '-';
    if (c == '+' || c == '-') {
        c = std::getc(in);
    }
    if (!is_digit(c)) {
        put_back(c, in);
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    bool too_large = false;
    for (; is_digit(c); c = std::getc(in)) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > kLargestCount) {
            too_large = true;
            magnitude = kLargestCount;
        }
    }
    put_back(c, in);
    if (too_large) {
        return static_cast<std::uint32_t>(kLargestCount);
    }
    const auto count = static_cast<std::uint32_t>(magnitude);
    return negative ? static_cast<std::uint32_t>(0U - count) : count;
}

}  // namespace quvo

#include "bench/answer_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include "platform/platform.h"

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

// The errors of a read that found no data yet; the two may be one value.
constexpr std::array<int, 2> kNoDataYet = {EAGAIN, EWOULDBLOCK};

bool found_no_data_yet(std::FILE* in) {
    const int error = errno;
    return std::ferror(in) != 0 && std::any_of(kNoDataYet.begin(), kNoDataYet.end(),
                                               [error](int no_data) { return error == no_data; });
}

// The next character; on a non-blocking input that has nothing yet, it waits for one.
int next_char(std::FILE* in) {
    int c = std::getc(in);
    while (c == EOF && found_no_data_yet(in) && platform::wait_for_input(in)) {
        std::clearerr(in);
        c = std::getc(in);
    }
    return c;
}

int skip_space(std::FILE* in) {
    int c = next_char(in);
    while (is_space(c)) {
        c = next_char(in);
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
        c = next_char(in);
    }
    if (!is_digit(c)) {
        put_back(c, in);
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    bool too_large = false;
    for (; is_digit(c); c = next_char(in)) {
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

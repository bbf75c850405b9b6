/*
 * Turns UTF-16 text into UTF-8 and back, one code point at a time. `narrow` joins each surrogate
 * pair into one code point before writing bytes; `widen` lets `decode_at` read a code point and
 * move the index on, then splits large ones into pairs. Surrogates without a partner pass through
 * both directions as ordinary code points.
 */
#include "platform/wide_text.h"

#include <cstddef>
#include <cstdint>

namespace quvo::platform {
namespace {

constexpr char32_t kHighSurrogate = 0xD800;
constexpr char32_t kLowSurrogate = 0xDC00;
constexpr char32_t kSurrogateEnd = 0xE000;

bool is_high(char16_t unit) {
    return unit >= kHighSurrogate && unit < kLowSurrogate;
}
bool is_low(char16_t unit) {
    return unit >= kLowSurrogate && unit < kSurrogateEnd;
}
bool is_continuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

// Surrogates are not refused: a lone 0xD800 takes the three-byte branch and becomes ED A0 80.
void append_utf8(std::string& text, char32_t code) {
    const auto byte = [&text](char32_t bits) { text += static_cast<char>(bits); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0U | (code >> 6));
        byte(0x80U | (code & 0x3FU));
    } else if (code < 0x10000) {
        byte(0xE0U | (code >> 12));
        byte(0x80U | ((code >> 6) & 0x3FU));
        byte(0x80U | (code & 0x3FU));
    } else {
        byte(0xF0U | (code >> 18));
        byte(0x80U | ((code >> 12) & 0x3FU));
        byte(0x80U | ((code >> 6) & 0x3FU));
        byte(0x80U | (code & 0x3FU));
    }
}

void append_utf16(std::u16string& wide, char32_t code) {
    if (code < 0x10000) {
        wide += static_cast<char16_t>(code);
    } else {
        // The offset has 20 bits, ten for each half: U+1F600 gives 0xF600, so the pair is D83D
        // DE00.
        const char32_t offset = code - 0x10000;
        wide += static_cast<char16_t>(kHighSurrogate + (offset >> 10));
        wide += static_cast<char16_t>(kLowSurrogate + (offset & 0x3FFU));
    }
}

// Lengths and smallest code points of the sequences that a lead byte starts.
struct Lead {
    std::size_t length;
    char32_t bits;
    char32_t smallest;
};

// C0 and C1 could start only overlong forms, and F5 and above only values past 0x10FFFF, so they
// get length 1, as ASCII and stray continuation bytes do.
Lead lead_of(unsigned char byte) {
    if (byte >= 0xC2 && byte < 0xE0) {
        return {2, byte & 0x1FU, 0x80};
    }
    if (byte >= 0xE0 && byte < 0xF0) {
        return {3, byte & 0x0FU, 0x800};
    }
    if (byte >= 0xF0 && byte < 0xF5) {
        return {4, byte & 0x07U, 0x10000};
    }
    return {1, byte, 0};
}

// The code point of the sequence at `at`, and its length; a byte that starts no valid
// sequence is a code point of its own.
char32_t decode_at(const std::string& text, std::size_t& at) {
    const auto first = static_cast<unsigned char>(text[at]);
    const Lead lead = lead_of(first);
    char32_t code = lead.bits;
    std::size_t i = 1;
    for (; i < lead.length && at + i < text.size(); ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if (!is_continuation(next)) {
            break;
        }
        code = (code << 6) | (next & 0x3FU);
    }
    // Refuses sequences cut short, overlong ones (E0 80 80 gives 0, below 0x800) and values too
    // large (F4 90 80 80 gives 0x110000). Only one byte is consumed then, so the bytes after it
    // are decoded afresh: E2 41 becomes U+00E2, then A.
    if (lead.length == 1 || i < lead.length || code < lead.smallest || code > 0x10FFFF) {
        ++at;
        return first;
    }
    at += lead.length;
    return code;
}

}  // namespace

std::string narrow(const std::u16string& wide) {
    std::string text;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t unit = wide[i];
        if (is_high(unit) && i + 1 < wide.size() && is_low(wide[i + 1])) {
            append_utf8(text, 0x10000 + ((char32_t{unit} - kHighSurrogate) << 10) +
                                  (char32_t{wide[i + 1]} - kLowSurrogate));
            // The low half went into the pair; without this step it would be written again as a
            // lone surrogate.
            ++i;
        } else {
            append_utf8(text, unit);
        }
    }
    return text;
}

std::u16string widen(const std::string& text) {
    std::u16string wide;
    // No increment here: `decode_at` advances `at` by at least one byte, which ends the loop.
    for (std::size_t at = 0; at < text.size();) {
        append_utf16(wide, decode_at(text, at));
    }
    return wide;
}

}  // namespace quvo::platform

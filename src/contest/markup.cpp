#include "contest/markup.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace quvo::contest {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not
// one (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF).
std::size_t utf8_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// C1 controls are two bytes in UTF-8: C2 80 to C2 9F.
bool is_c1_control(std::string_view sequence) {
    return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
           static_cast<unsigned char>(sequence[1]) < 0xA0;
}

struct Reference {
    char character;
    std::string_view text;
};
constexpr std::array<Reference, 5> kReferences{
    {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}}};

void append_ascii(char character, std::string& out) {
    const Reference* reference =
        std::find_if(kReferences.begin(), kReferences.end(),
                     [character](const Reference& r) { return r.character == character; });
    if (reference != kReferences.end()) {
        out += reference->text;
        return;
    }
    const auto code = static_cast<unsigned char>(character);
    if ((code < 0x20 && character != '\t' && character != '\n') || code == 0x7F) {
        out += kReplacement;
        return;
    }
    out += character;
}

}  // namespace

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = utf8_length(text);
        if (length == 0) {
            out += kReplacement;
            text.remove_prefix(1);
            continue;
        }
        if (length == 1) {
            append_ascii(text[0], out);
        } else if (is_c1_control(text.substr(0, length))) {
            out += kReplacement;
        } else {
            out += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string shorten(std::string_view text, std::size_t limit) {
    // Where the code point `limit` - 1 starts: the ellipsis takes its place, so that
    // the result is `limit` code points long.
    std::size_t offset = 0;
    std::size_t cut = 0;
    for (std::size_t points = 0; points < limit; ++points) {
        if (offset >= text.size()) {
            return std::string(text);
        }
        cut = offset;
        const std::size_t length = utf8_length(text.substr(offset));
        offset += length == 0 ? 1 : length;
    }
    if (offset >= text.size()) {
        return std::string(text);
    }
    return std::string(text.substr(0, cut)) + "\xE2\x80\xA6";
}

std::string format_duration(double seconds) {
    if (seconds < 1.0) {
        return fmt::format("{:.3f} ms", seconds * 1e3);
    }
    return fmt::format("{:.3f} s", seconds);
}

std::string format_mebibytes(std::uint64_t bytes) {
    return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

std::string format_exact(double value) {
    return fmt::format("{}", value);
}

}  // namespace quvo::contest

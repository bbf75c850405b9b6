/*
 * Makes text from outside fit for an HTML page and gives figures fixed formats. Escaping and
 * shortening both walk the text one code point at a time through decode_utf8, and both treat a
 * length of 0 as one undecodable byte to step over, so bad input cannot stall either loop. The two
 * are independent: shorten returns plain text that still needs escape_html before it goes into a
 * page.
 */
#include "contest/markup.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "contest/text_format.h"

namespace quvo::contest {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct Reference {
    char character;
    std::string_view text;
};
constexpr std::array<Reference, 5> kReferences{
    {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}}};

void append_ascii(char character, std::string& out) {
    // The references come first because they replace characters that the control test below would
    // let through unchanged.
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
        char32_t code_point = 0;
        const std::size_t length = decode_utf8(text, code_point);
        if (length == 0) {
            // One replacement stands for one bad byte, and decoding resumes at the very next byte,
            // so valid text after it survives.
            out += kReplacement;
            text.remove_prefix(1);
            continue;
        }
        if (length == 1) {
            append_ascii(text[0], out);
        } else if (code_point < 0xA0) {  // the C1 controls, U+0080 to U+009F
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
    // With `limit` 3, "abcd" leaves the loop with `cut` 2 and `offset` 3, giving "ab" and the
    // ellipsis.
    for (std::size_t points = 0; points < limit; ++points) {
        if (offset >= text.size()) {
            return std::string(text);
        }
        cut = offset;
        char32_t code_point = 0;
        const std::size_t length = decode_utf8(text.substr(offset), code_point);
        offset += length == 0 ? 1 : length;
    }
    // Text of exactly `limit` code points ends here uncut, since the loop stops before it can
    // notice the end.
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

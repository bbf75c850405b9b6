/*
 * Turns contest results into the cells and lines of a text report, and makes arbitrary bytes
 * printable. The text side rests on decode_utf8: escaping, repair and width measuring each walk
 * their input with it and step over one byte whenever it rejects a sequence. The figure side picks
 * one unit and precision per cell, from the cell's main value, and formats the cell's other
 * figures with the same choice. Titles, alignment flags and row cells are tied together by column
 * index alone. No call changes state that a later one sees.
 */
#include "contest/text_format.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/core.h>

namespace quvo::contest {
namespace {

// Both ends belong to the range.
struct Range {
    char32_t first;
    char32_t last;
};

// Code points display_width counts as no column, mostly combining marks: "e" followed by U+0301 is
// one column wide.
constexpr std::array<Range, 8> kZeroWidth{{
    {0x0300, 0x036F},
    {0x0483, 0x0489},
    {0x0591, 0x05BD},
    {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF},
    {0x200B, 0x200D},
    {0x20D0, 0x20FF},
    {0xFE20, 0xFE2F},
}};

// Code points display_width counts as two columns, such as CJK ideographs, Hangul syllables,
// fullwidth forms and many emoji.
constexpr std::array<Range, 15> kWide{{
    {0x1100, 0x115F},
    {0x2E80, 0x303E},
    {0x3041, 0x33FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF},
    {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
}};

// Code points that reorder the text around them in a terminal: a name must not be able to
// make the table lie about which figures are its own.
constexpr std::array<Range, 4> kBidiControls{{
    {0x061C, 0x061C},
    {0x200E, 0x200F},
    {0x202A, 0x202E},
    {0x2066, 0x2069},
}};

// A plain scan, so the tables need not be sorted; the template is there only because their sizes
// differ.
template <std::size_t N>
bool in_ranges(const std::array<Range, N>& ranges, char32_t code_point) {
    return std::any_of(ranges.begin(), ranges.end(), [code_point](const Range& range) {
        return code_point >= range.first && code_point <= range.last;
    });
}

// Expects a byte below 0x20 or 0x7F. Such code points are a single byte in UTF-8, so the byte is
// the whole character; escape, for one, becomes \x1B.
void append_control(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += fmt::format("\\x{:02X}", byte);
    }
}

// The unit and the decimals that give `seconds` three significant digits.
struct Unit {
    double scale;
    const char* name;
    int decimals;
};

int decimals_for(double value) {
    const double magnitude = std::fabs(value);
    if (magnitude < 0.9995) {
        return 3;
    }
    if (magnitude < 9.995) {
        return 2;
    }
    if (magnitude < 99.95) {
        return 1;
    }
    return 0;
}

// The switch to seconds comes at 999.5 ms, where rounding would give 1000 ms: 0.9994 s prints as
// "999 ms", 0.9996 s as "1.00 s".
Unit unit_for(double seconds) {
    const double milliseconds = seconds * 1000;
    if (std::fabs(milliseconds) < 999.5) {
        return {1000, "ms", decimals_for(milliseconds)};
    }
    return {1, "s", decimals_for(seconds)};
}

std::string in_unit(double seconds, const Unit& unit) {
    return fmt::format("{:.{}f}", seconds * unit.scale, unit.decimals);
}

// Both bounds take the median's unit and decimals, so they compare directly with each other and
// with the median. A median of 0.95 s with bounds 0.94 and 1.02 gives "[940, 1020] ms", not a mix
// of units.
std::string interval_cell(const Stats& stats) {
    const Unit unit = unit_for(stats.median);
    return fmt::format("[{}, {}] {}", in_unit(stats.ci_low, unit), in_unit(stats.ci_high, unit),
                       unit.name);
}

std::string mean_cell(const Stats& stats) {
    const Unit unit = unit_for(stats.mean);
    return fmt::format("{} ± {} {}", in_unit(stats.mean, unit), in_unit(stats.stddev, unit),
                       unit.name);
}

// A tied second place reads "=2"; an entry without a rank gets the same dash as other absent
// figures.
std::string rank_cell(const EntryResult& entry) {
    if (!entry.rank) {
        return "-";
    }
    return fmt::format("{}{}", entry.tied ? "=" : "", *entry.rank);
}

// The outlier count comes after the entry's own flags and needs stats; the dash appears only when
// both are absent.
std::string flags_cell(const EntryResult& entry) {
    std::string cell;
    for (const std::string& flag : entry.flags) {
        cell += (cell.empty() ? "" : ", ") + escape_text(flag, false);
    }
    if (entry.stats && entry.stats->outliers > 0) {
        cell += fmt::format("{}{} outlier{}", cell.empty() ? "" : ", ", entry.stats->outliers,
                            entry.stats->outliers == 1 ? "" : "s");
    }
    return cell.empty() ? "-" : cell;
}

constexpr double kMebibyte = 1024.0 * 1024.0;

}  // namespace

// Decodes the code point at the start of `text` and returns its length in bytes, or 0 if the bytes
// are malformed or cut short, leaving `code_point` untouched. `text` must not be empty, as the
// first byte is read before any size check; the callers' loop conditions see to that.
std::size_t decode_utf8(std::string_view text, char32_t& code_point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    std::size_t length = 0;
    // `low` and `high` bound the second byte, which is where bad encodings show. After E0 and F0
    // the raised lower bound refuses overlong forms, after ED the lowered upper bound refuses
    // surrogates, and after F4 it refuses values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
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
    // The size test must stay first: it keeps byte(1) and the loop below inside `text`.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For E2 82
    // AC the value goes 0x2, 0x82, 0x20AC.
    char32_t value = lead & (0x7FU >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (i > 1 && (byte(i) & 0xC0U) != 0x80) {
            return 0;
        }
        value = (value << 6) | (byte(i) & 0x3FU);
    }
    code_point = value;
    return length;
}

// With `double_backslash` the result is unambiguous: a real line end gives \n, while a backslash
// followed by the letter n gives \\n. Without it the two look alike, which suits free text better
// than names.
std::string escape_text(std::string_view text, bool double_backslash) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t code_point = 0;
        const std::size_t length = decode_utf8(text.substr(at), code_point);
        const auto byte = static_cast<unsigned char>(text[at]);
        // Only one byte is consumed, so a valid character right after a bad byte is still found:
        // FF 41 becomes \xFF followed by A.
        if (length == 0) {
            out += fmt::format("\\x{:02X}", byte);
            at += 1;
            continue;
        }
        if (code_point < 0x20 || code_point == 0x7F) {
            append_control(out, byte);
        } else if (code_point == '\\' && double_backslash) {
            out += "\\\\";
        } else if ((code_point >= 0x80 && code_point <= 0x9F) ||
                   in_ranges(kBidiControls, code_point)) {
            out += fmt::format("\\u{:04X}", static_cast<std::uint32_t>(code_point));
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

// Each rejected byte becomes its own U+FFFD, so a cut-off E2 82 yields two. Unlike escape_text,
// control characters pass through unchanged.
std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t code_point = 0;
        const std::size_t length = decode_utf8(text.substr(at), code_point);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            at += 1;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

// Counts terminal columns. Control characters count as one column like ordinary ones, so text
// should be escaped before it is measured, as table_row does with names.
std::size_t display_width(std::string_view text) {
    std::size_t width = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t code_point = 0;
        const std::size_t length = decode_utf8(text.substr(at), code_point);
        if (length == 0) {
            width += 1;
            at += 1;
            continue;
        }
        if (in_ranges(kWide, code_point)) {
            width += 2;
        } else if (!in_ranges(kZeroWidth, code_point)) {
            width += 1;
        }
        at += length;
    }
    return width;
}

std::string format_seconds(double seconds) {
    const Unit unit = unit_for(seconds);
    return fmt::format("{} {}", in_unit(seconds, unit), unit.name);
}

// The order must match the indexes table_row fills and the flags in kColumnIsFigure; a new column
// means changing all three and kColumnCount.
const TableRow& column_titles() {
    static const TableRow titles{"rank",          "entry",       "verdict",       "median",
                                 "95 % interval", "mean ± σ",    "min",           "×fastest",
                                 "CPU",           "peak memory", "recorded time", "flags"};
    return titles;
}
const std::array<bool, kColumnCount> kColumnIsFigure{true, false, false, true, true, true,
                                                     true, true,  true,  true, true, false};

TableRow table_row(const EntryResult& entry) {
    TableRow row;
    // Each cell starts as a dash, so an absent optional value needs no branch of its own; without
    // stats, cells 3 to 6 keep it.
    row.fill("-");
    row[0] = rank_cell(entry);
    row[1] = escape_text(entry.name, true);
    row[2] = std::string(verdict_code(entry.verdict));
    if (entry.stats) {
        row[3] = format_seconds(entry.stats->median);
        row[4] = interval_cell(*entry.stats);
        row[5] = mean_cell(*entry.stats);
        row[6] = format_seconds(entry.stats->min);
    }
    if (entry.relative) {
        row[7] = fmt::format("{:.2f}", *entry.relative);
    }
    if (entry.cpu_seconds) {
        row[8] = format_seconds(*entry.cpu_seconds);
    }
    if (entry.peak_memory_bytes) {
        row[9] =
            fmt::format("{:.1f} MiB", static_cast<double>(*entry.peak_memory_bytes) / kMebibyte);
    }
    // One decimal, as quvo prints the recorded time: the tick is 55 ms.
    if (entry.recorded_seconds) {
        row[10] = fmt::format("{:.1f} s", *entry.recorded_seconds);
    }
    row[11] = flags_cell(entry);
    return row;
}

std::string settings_line(const ContestResults& results) {
    const Settings& s = results.settings;
    // An unconfined run reads "none" whatever the other fields say; a confined one shows the
    // sandbox's description, or the setting when that is empty.
    const std::string sandbox = !results.confined ? std::string("none")
                                : results.sandbox_description.empty()
                                    ? escape_text(s.sandbox, false)
                                    : escape_text(results.sandbox_description, false);
    return fmt::format(
        "{} timed runs after {} warm-up, seed {}; limits {} s, {} MiB, {} processes, files {} "
        "MiB; cpus {}, jobs {}; sandbox: {}",
        s.runs, s.warmup, s.seed, s.time_limit_seconds, s.memory_limit_mib, s.process_limit,
        s.file_size_limit_mib,
        s.cpus.empty() ? std::string("not pinned") : escape_text(s.cpus, false), s.jobs, sandbox);
}

std::string machine_line(const ContestResults& results) {
    const Machine& m = results.machine;
    return fmt::format("judged {} on {}; {} cores, kernel {}, load {:.2f} {:.2f} {:.2f}",
                       escape_text(results.settings.dir, true), escape_text(results.date, false),
                       m.cores, escape_text(m.kernel, false), m.load[0], m.load[1], m.load[2]);
}

const std::string_view kUnconfinedNotice =
    "UNCONFINED: run with --sandbox none; the entries had the judge's own rights and were not "
    "kept apart, so these results prove nothing about hostile entries";

}  // namespace quvo::contest

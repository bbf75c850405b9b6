// Reads a results file back. Everything in it is checked before any of it is used: a
// file someone edited gives one line naming the first fault, never a page of nonsense.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include "contest/json_limits.h"
#include "contest/markup.h"
#include "contest/outputs.h"

namespace quvo::contest {
namespace {

using nlohmann::json;

// What a string may hold.
enum class Text : std::uint8_t {
    name,    // a folder name or a short word: no control character at all, at most 255 bytes
    line,    // one line of text: no control character but tab
    block,   // lines: also line feeds and carriage returns
    output,  // what an entry printed: anything, shown escaped
};

// Each method checks one part of the document and returns false at the first fault, with `error`
// set. Callers chain the checks with && or return at once, so nothing later overwrites that first
// message. A target may be half filled when a check fails, which is why read_results_json hands in
// a local object.
struct Reader {
    std::string error;

    // Returns false so that a check can record its fault and leave in one statement, `return
    // fail(...)`.
    bool fail(const std::string& place, const std::string& what) {
        error = place + ": " + what;
        return false;
    }

    // Names the type and not the value, since a string, array or object could be of any length.
    // The default case takes the signed, unsigned and floating kinds of number.
    static std::string got(const json& value) {
        switch (value.type()) {
            case json::value_t::null:
                return "got null";
            case json::value_t::object:
                return "got an object";
            case json::value_t::array:
                return "got an array";
            case json::value_t::string:
                return "got a string";
            case json::value_t::boolean:
                return "got " + value.dump();
            default:
                return "got a number";
        }
    }

    static std::string items(std::size_t count) {
        return fmt::format("{} item{}", count, count == 1 ? "" : "s");
    }

    // Builds the path shown in an error: "entries[2]" and "rank" give "entries[2].rank". At the
    // top level the place is empty and the key stands alone.
    static std::string member(const std::string& place, std::string_view key) {
        return place.empty() ? std::string(key) : place + "." + std::string(key);
    }

    // The member `key` of `object`; nullptr, with the fault, when it is not there.
    const json* find(const json& object, std::string_view key, const std::string& place) {
        // Callers check that the value is an object first. On another type find() gives end(), and
        // the fault would read "missing" instead of naming the wrong type.
        const auto it = object.find(key);
        if (it == object.end()) {
            fail(member(place, key), "missing");
            return nullptr;
        }
        // The pointer leads into the parsed document and is valid only while that document lives
        // unchanged.
        return &*it;
    }

    // The limit counts bytes, not characters, and holds for every rule, Text::output included.
    // Only the check for control characters is skipped for output.
    bool check_text(const std::string& text, Text rule, const std::string& place) {
        const std::size_t most = rule == Text::name ? kMaxNameBytes : kMaxTextBytes;
        if (text.size() > most) {
            return fail(place, fmt::format("{} bytes, more than {}", text.size(), most));
        }
        if (rule == Text::output) {
            return true;
        }
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            unsigned code = byte;
            // C1 controls: U+0080 to U+009F, two bytes in UTF-8 (the parser checked it).
            if (byte == 0xC2 && i + 1 < text.size() &&
                static_cast<unsigned char>(text[i + 1]) < 0xA0) {
                // The bytes C2 85 give code 0x85, reported as U+0085. If the pair were ever
                // allowed, the next turn would pass over 85 as a lone high byte.
                code = static_cast<unsigned char>(text[i + 1]);
            } else if (byte >= 0x80) {
                // The other high bytes belong to characters above U+009F, or are second bytes
                // already judged with their C2. A no-break space, C2 A0, passes this way.
                continue;
            }
            const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
            // Tab passes in a line and in a block, while line feed and carriage return pass only
            // in a block. Text::output has already returned above.
            const bool allowed = (code == '\t' && rule != Text::name) ||
                                 ((code == '\n' || code == '\r') && rule == Text::block);
            if (control && !allowed) {
                return fail(place, fmt::format("control character U+{:04X}", code));
            }
        }
        return true;
    }

    bool read(const json& value, std::string& out, Text rule, const std::string& place) {
        if (!value.is_string()) {
            return fail(place, "expected a string, " + got(value));
        }
        // The text is stored before it is checked, so on failure `out` holds the refused string.
        out = value.get<std::string>();
        return check_text(out, rule, place);
    }

    // Only the JSON words true and false pass; 0 and 1 are refused.
    bool read(const json& value, bool& out, const std::string& place) {
        if (!value.is_boolean()) {
            return fail(place, "expected true or false, " + got(value));
        }
        out = value.get<bool>();
        return true;
    }

    template <typename Unsigned>
    bool read(const json& value, Unsigned& out, std::uint64_t most, const std::string& place) {
        // The parser stores a whole number without a minus sign as unsigned; the second test also
        // admits a signed value that is not negative. A number such as 5.0 is stored as floating
        // and is refused, even though its value is whole.
        if (!value.is_number_unsigned() &&
            !(value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
            // A number of the wrong kind, such as -1 or 2.5, is quoted along with the allowed
            // range. Anything else is named by its type.
            if (value.is_number()) {
                return fail(place, fmt::format("expected a whole number from 0 to {}, got {}", most,
                                               value.dump()));
            }
            return fail(place, "expected a whole number, " + got(value));
        }
        const auto number = value.get<std::uint64_t>();
        // The bound is compared in 64 bits, before the cast. In a 32-bit target 4294967297 would
        // otherwise become 1 and pass. Callers must pass a bound that fits the target type.
        if (number > most) {
            return fail(place, fmt::format("{} is out of range (0 to {})", number, most));
        }
        out = static_cast<Unsigned>(number);
        return true;
    }

    bool read(const json& value, double& out, double least, double most, const std::string& place) {
        if (!value.is_number()) {
            return fail(place, "expected a number, " + got(value));
        }
        const double number = value.get<double>();
        // Both ends of the range are allowed. The finite test has to stand by itself, because a
        // NaN compares false with both bounds and would slip through them.
        if (!std::isfinite(number) || number < least || number > most) {
            return fail(place, fmt::format("{} is out of range ({} to {})", value.dump(),
                                           format_exact(least), format_exact(most)));
        }
        out = number;
        return true;
    }

    // A member read with one of the read overloads above.
    template <typename T, typename... Bounds>
    bool field(const json& object, std::string_view key, const std::string& place, T& out,
               Bounds... bounds) {
        const json* value = find(object, key, place);
        // The types of `out` and the bounds pick the overload: none for a bool, a Text rule for a
        // string, one maximum for a whole number, two doubles for a double. The path goes last in
        // each of them, after the bounds.
        return value != nullptr && read(*value, out, bounds..., member(place, key));
    }

    // A member that may be null: absent figures are.
    template <typename T, typename... Bounds>
    bool optional(const json& object, std::string_view key, const std::string& place,
                  std::optional<T>& out, Bounds... bounds) {
        // The value may be null but the key must be there: a missing key is a fault here as it is
        // in field().
        const json* value = find(object, key, place);
        if (value == nullptr) {
            return false;
        }
        if (value->is_null()) {
            out.reset();
            return true;
        }
        // The value is read into a local first, so `out` keeps its old content when the check
        // fails.
        T number{};
        if (!read(*value, number, bounds..., member(place, key))) {
            return false;
        }
        out = number;
        return true;
    }

    // Checks the type and the length only; the caller still has to check each item.
    bool array(const json& value, std::size_t most, const std::string& place) {
        if (!value.is_array()) {
            return fail(place, "expected an array, " + got(value));
        }
        if (value.size() > most) {
            return fail(place, fmt::format("{}, more than {}", items(value.size()), most));
        }
        return true;
    }

    bool object(const json& value, const std::string& place) {
        if (!value.is_object()) {
            return fail(place.empty() ? "the top level" : place,
                        "expected an object, " + got(value));
        }
        return true;
    }

    // Faults name the item by its index, as in "warnings[3]". An empty array is valid and leaves
    // `out` empty.
    bool strings(const json& parent, std::string_view key, const std::string& place, Text rule,
                 std::vector<std::string>& out) {
        const json* value = find(parent, key, place);
        const std::string here = member(place, key);
        if (value == nullptr || !array(*value, kMaxListItems, here)) {
            return false;
        }
        out.clear();
        for (std::size_t i = 0; i < value->size(); ++i) {
            std::string item;
            if (!read((*value)[i], item, rule, fmt::format("{}[{}]", here, i))) {
                return false;
            }
            out.push_back(std::move(item));
        }
        return true;
    }

    // Runs before the entries are read, since the number of runs read here limits the times each
    // entry may list.
    bool settings(const json& top, Settings& s) {
        const json* value = find(top, "settings", "");
        const std::string place = "settings";
        if (value == nullptr || !object(*value, place)) {
            return false;
        }
        const json& o = *value;
        // The && chain stops at the first fault, so the order of these lines decides which one is
        // reported when a file has several.
        return field(o, "dir", place, s.dir, Text::line) &&
               field(o, "time_limit_seconds", place, s.time_limit_seconds, 0.0, kMaxSeconds) &&
               field(o, "memory_limit_mib", place, s.memory_limit_mib, kMaxMebibytes) &&
               field(o, "process_limit", place, s.process_limit,
                     std::uint64_t{std::numeric_limits<std::uint32_t>::max()}) &&
               field(o, "file_size_limit_mib", place, s.file_size_limit_mib, kMaxMebibytes) &&
               field(o, "output_limit_kib", place, s.output_limit_kib, kMaxKibibytes) &&
               field(o, "warmup", place, s.warmup, std::uint64_t{kMaxRuns}) &&
               field(o, "runs", place, s.runs, std::uint64_t{kMaxRuns}) &&
               field(o, "seed", place, s.seed, std::numeric_limits<std::uint64_t>::max()) &&
               field(o, "cpus", place, s.cpus, Text::line) &&
               field(o, "jobs", place, s.jobs,
                     std::uint64_t{std::numeric_limits<std::uint32_t>::max()}) &&
               field(o, "sandbox", place, s.sandbox, Text::name);
    }

    bool machine(const json& top, Machine& m) {
        const json* value = find(top, "machine", "");
        const std::string place = "machine";
        if (value == nullptr || !object(*value, place) ||
            !field(*value, "cores", place, m.cores, std::uint64_t{kMaxCores}) ||
            !field(*value, "kernel", place, m.kernel, Text::line)) {
            return false;
        }
        const json* load = find(*value, "load", place);
        if (load == nullptr || !array(*load, kMaxListItems, "machine.load")) {
            return false;
        }
        // array() only sets an upper limit; the exact length is checked here, before the loop
        // indexes three items.
        if (load->size() != 3) {
            return fail("machine.load", "expected 3 numbers, got " + items(load->size()));
        }
        for (std::size_t i = 0; i < 3; ++i) {
            if (!read((*load)[i], m.load.at(i), 0.0, kMaxLoad,
                      fmt::format("machine.load[{}]", i))) {
                return false;
            }
        }
        return true;
    }

    // Called at the end of figures(), when `stats` already tells whether there was a median. The
    // interval must be null exactly when the median is.
    bool interval(const json& entry, const std::string& place, std::optional<Stats>& stats) {
        const json* value = find(entry, "ci95_seconds", place);
        const std::string here = member(place, "ci95_seconds");
        if (value == nullptr) {
            return false;
        }
        if (value->is_null()) {
            if (stats) {
                return fail(here, "null beside a median");
            }
            return true;
        }
        if (!array(*value, kMaxListItems, here)) {
            return false;
        }
        if (value->size() != 2) {
            return fail(here, "expected [low, high], got " + items(value->size()));
        }
        if (!stats) {
            return fail(here, "an interval without a median");
        }
        if (!read((*value)[0], stats->ci_low, 0.0, kMaxSeconds, here + "[0]") ||
            !read((*value)[1], stats->ci_high, 0.0, kMaxSeconds, here + "[1]")) {
            return false;
        }
        // Equal ends pass, so an interval may shrink to a single point.
        if (stats->ci_low > stats->ci_high) {
            return fail(here, "low end above the high end");
        }
        return true;
    }

    // The figures over the timed runs: all of them, or none (all null).
    bool figures(const json& entry, const std::string& place, std::optional<Stats>& stats) {
        // The median decides for the whole group: if it is there, `stats` is created and the
        // figures in the table below must be there too; if it is null, they must be null as well.
        std::optional<double> median;
        if (!optional(entry, "median_seconds", place, median, 0.0, kMaxSeconds)) {
            return false;
        }
        stats.reset();
        if (median) {
            stats = Stats{};
            stats->median = *median;
        }
        struct Figure {
            std::string_view key;
            double Stats::*field;
        };
        // Each key is paired with the Stats member it fills, so that one loop applies the same
        // range and the same null rule to all four.
        static constexpr std::array<Figure, 4> kFigures{{{"mean_seconds", &Stats::mean},
                                                         {"stddev_seconds", &Stats::stddev},
                                                         {"min_seconds", &Stats::min},
                                                         {"max_seconds", &Stats::max}}};
        for (const Figure& figure : kFigures) {
            std::optional<double> value;
            if (!optional(entry, figure.key, place, value, 0.0, kMaxSeconds)) {
                return false;
            }
            // Catches a mismatch in both directions, a null figure beside a median and a figure
            // without one. After this test a present value implies that `stats` exists, so the
            // assignment below may dereference it.
            if (value.has_value() != stats.has_value()) {
                return fail(member(place, figure.key),
                            stats ? "null beside a median" : "a figure without a median");
            }
            if (value) {
                (*stats).*figure.field = *value;
            }
        }
        // Equal values pass, as when there was a single timed run.
        if (stats && stats->min > stats->max) {
            return fail(member(place, "min_seconds"), "above max_seconds");
        }
        std::optional<std::uint32_t> outliers;
        if (!optional(entry, "outliers", place, outliers, std::uint64_t{kMaxRuns})) {
            return false;
        }
        if (stats && outliers) {
            stats->outliers = *outliers;
        }
        return interval(entry, place, stats);
    }

    // The limit is the number of runs in the settings, and fewer times are accepted. With 10 runs,
    // 7 times pass and 11 fail with "11 items, more than 10".
    bool times(const json& entry, const std::string& place, std::uint32_t runs,
               std::vector<double>& out) {
        const json* value = find(entry, "times_seconds", place);
        const std::string here = member(place, "times_seconds");
        if (value == nullptr || !array(*value, runs, here)) {
            return false;
        }
        out.clear();
        for (std::size_t i = 0; i < value->size(); ++i) {
            double time = 0;
            if (!read((*value)[i], time, 0.0, kMaxSeconds, fmt::format("{}[{}]", here, i))) {
                return false;
            }
            out.push_back(time);
        }
        return true;
    }

    bool verdict(const json& entry, const std::string& place, Verdict& out) {
        std::string code;
        // Read as Text::name, so the code quoted in the message below is at most 255 bytes and
        // holds no control characters.
        if (!field(entry, "verdict", place, code, Text::name)) {
            return false;
        }
        const std::optional<Verdict> known = verdict_from_code(code);
        if (!known) {
            return fail(member(place, "verdict"), fmt::format("unknown verdict \"{}\"", code));
        }
        out = *known;
        return true;
    }

    // The board is only there for WA; elsewhere it may be left out.
    bool board(const json& entry, const std::string& place, std::string& out) {
        out.clear();
        // Looks the key up directly, because find() would record a missing key as a fault. A
        // missing or null board leaves `out` empty.
        const auto it = entry.find("board");
        if (it == entry.end() || it->is_null()) {
            return true;
        }
        return read(*it, out, Text::block, member(place, "board"));
    }

    bool entry(const json& value, const std::string& place, std::uint32_t runs, EntryResult& e) {
        if (!object(value, place) || !field(value, "name", place, e.name, Text::name)) {
            return false;
        }
        // The name has to be a single path component: "a/b", ".", ".." and the empty string are
        // refused.
        if (e.name.empty() || e.name == "." || e.name == ".." ||
            e.name.find('/') != std::string::npos) {
            return fail(member(place, "name"), fmt::format("\"{}\" cannot name a folder", e.name));
        }
        // consistent() must come last, because it compares the verdict, rank, figures, times and
        // relative value that the calls before it fill in.
        return verdict(value, place, e.verdict) &&
               field(value, "detail", place, e.detail, Text::block) &&
               optional(value, "rank", place, e.rank, std::uint64_t{kMaxEntries}) &&
               field(value, "tied", place, e.tied) && figures(value, place, e.stats) &&
               times(value, place, runs, e.times_seconds) &&
               optional(value, "cpu_seconds", place, e.cpu_seconds, 0.0, kMaxSeconds) &&
               optional(value, "peak_memory_bytes", place, e.peak_memory_bytes, kMaxBytes) &&
               optional(value, "recorded_seconds", place, e.recorded_seconds, -kMaxRecordedSeconds,
                        kMaxRecordedSeconds) &&
               strings(value, "flags", place, Text::name, e.flags) &&
               optional(value, "relative", place, e.relative, 0.0, kMaxRelative) &&
               field(value, "output_tail", place, e.output_tail, Text::output) &&
               board(value, place, e.board) && consistent(e, place);
    }

    // What the page relies on: an AC entry has its rank and figures, no other has a rank.
    bool consistent(const EntryResult& e, const std::string& place) {
        // These rules tie several members together, so the checks on single members cannot see
        // them. An entry that is not AC may still have figures, but no rank.
        const bool accepted = e.verdict == Verdict::AC;
        if (accepted && !e.rank) {
            return fail(member(place, "rank"), "null for an AC entry");
        }
        if (!accepted && e.rank) {
            return fail(member(place, "rank"), "only AC entries have a rank");
        }
        if (accepted && !e.stats) {
            return fail(member(place, "median_seconds"), "null for an AC entry");
        }
        if (accepted && !e.relative) {
            return fail(member(place, "relative"), "null for an AC entry");
        }
        // The range check in entry() runs from 0 to kMaxEntries and so lets 0 through; it is
        // refused here.
        if (e.rank && *e.rank == 0) {
            return fail(member(place, "rank"), "0; ranks start at 1");
        }
        // Outliers are counted among the listed times, so 3 outliers beside 2 times are refused as
        // "3 of 2 runs".
        if (e.stats && e.stats->outliers > e.times_seconds.size()) {
            return fail(member(place, "outliers"),
                        fmt::format("{} of {} runs", e.stats->outliers, e.times_seconds.size()));
        }
        return true;
    }

    // Ranks go up the list and stay within the accepted entries; names are unique.
    bool ranked(const std::vector<EntryResult>& entries) {
        // Counted before the loop, since even the first rank is compared with the total.
        const auto accepted = static_cast<std::size_t>(
            std::count_if(entries.begin(), entries.end(),
                          [](const EntryResult& e) { return e.verdict == Verdict::AC; }));
        std::uint32_t previous = 0;
        // The set holds views into the names in `entries`, which must not change or move while it
        // is in use.
        std::set<std::string_view> names;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const EntryResult& e = entries[i];
            const std::string place = fmt::format("entries[{}]", i);
            if (!names.insert(e.name).second) {
                return fail(place + ".name", fmt::format("\"{}\" twice", e.name));
            }
            // Entries without a rank may stand anywhere in the list; they leave `previous` as it
            // was.
            if (!e.rank) {
                continue;
            }
            if (*e.rank > accepted) {
                return fail(place + ".rank",
                            fmt::format("{} with {} AC entries", *e.rank, accepted));
            }
            // Equal ranks pass, so tied entries can share one. With four AC entries the ranks 1,
            // 2, 2, 4 are accepted, while 1, 3, 2 fail with "2 after 3".
            if (*e.rank < previous) {
                return fail(place + ".rank", fmt::format("{} after {}: entries go in rank order",
                                                         *e.rank, previous));
            }
            previous = *e.rank;
        }
        return true;
    }

    bool entries(const json& top, std::uint32_t runs, std::vector<EntryResult>& out) {
        const json* value = find(top, "entries", "");
        if (value == nullptr || !array(*value, kMaxEntries, "entries")) {
            return false;
        }
        out.clear();
        // array() has already held the size to kMaxEntries, so the file cannot ask for a larger
        // reservation than that.
        out.reserve(value->size());
        for (std::size_t i = 0; i < value->size(); ++i) {
            EntryResult e;
            if (!entry((*value)[i], fmt::format("entries[{}]", i), runs, e)) {
                return false;
            }
            out.push_back(std::move(e));
        }
        // Order and uniqueness concern the whole list, so they are checked once every entry has
        // passed by itself.
        return ranked(out);
    }

    // Checked before the other members, so that a file of another schema is reported as such and
    // not by some key it lacks. The value is cut to 40 because it can be anything, even a large
    // object.
    bool schema(const json& top) {
        const json* value = find(top, "schema", "");
        if (value == nullptr) {
            return false;
        }
        if (!value->is_number_integer() || value->get<std::int64_t>() != 1) {
            return fail("schema", fmt::format("{}, but this quvo-contest reads schema 1",
                                              shorten(value->dump(), 40)));
        }
        return true;
    }

    bool results(const json& top, ContestResults& r) {
        std::uint64_t seed = 0;
        // The top level must be an object before any member is looked up, and the settings must be
        // read before the seed and the entries that are checked against them.
        if (!object(top, "") || !schema(top) || !settings(top, r.settings) ||
            !field(top, "seed", "", seed, std::numeric_limits<std::uint64_t>::max())) {
            return false;
        }
        // json_text writes the seed twice. If only one copy was edited, nothing tells which is
        // right, so the file is refused.
        if (seed != r.settings.seed) {
            return fail("seed", fmt::format("{}, but settings.seed is {}", seed, r.settings.seed));
        }
        return machine(top, r.machine) && field(top, "confined", "", r.confined) &&
               field(top, "sandbox", "", r.sandbox_description, Text::line) &&
               field(top, "date", "", r.date, Text::name) &&
               strings(top, "ignored", "", Text::name, r.ignored) &&
               strings(top, "warnings", "", Text::line, r.warnings) &&
               entries(top, r.settings.runs, r.entries);
    }
};

// A first pass over the text that builds nothing: it counts the entries and stops the
// parser at the first past the bound, so that a file of a million entries is refused
// before any of them takes memory. It also takes the parser's message for a fault.
class EntryCounter : public nlohmann::json_sax<json> {
  public:
    // sax_parse returns false both for too many entries and for a syntax error; this flag tells
    // the two apart.
    bool too_many = false;
    std::string fault;

    // A handler that returns true lets the parser go on. Plain values do not affect the count, so
    // these handlers do nothing else.
    bool null() override { return true; }
    bool boolean(bool /*value*/) override { return true; }
    bool number_integer(number_integer_t /*value*/) override { return true; }
    bool number_unsigned(number_unsigned_t /*value*/) override { return true; }
    bool number_float(number_float_t /*value*/, const string_t& /*text*/) override { return true; }
    bool string(string_t& /*value*/) override { return true; }
    bool binary(binary_t& /*value*/) override { return true; }
    bool key(string_t& name) override {
        // Depth 1 is directly inside the top-level object. Keys deeper down, such as an entry's
        // own, leave the flag alone, so it holds until the next top-level key.
        if (depth_ == 1) {
            in_entries_ = name == "entries";
        }
        return true;
    }
    bool start_object(std::size_t /*elements*/) override {
        // The top-level object makes the depth 1 and the entries array makes it 2, so an object
        // that opens at depth 2 is an entry. Objects nested in an entry start deeper and are not
        // counted. The count passes the bound at object 100,001, and returning false ends the
        // parse there.
        if (in_entries_ && depth_ == 2 && ++count_ > kMaxEntries) {
            too_many = true;
            return false;
        }
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t /*elements*/) override {
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                     const nlohmann::detail::exception& error) override {
        // The text is copied, because the exception belongs to the parser and the message is
        // needed after sax_parse returns.
        fault = error.what();
        return false;
    }

  private:
    std::size_t count_ = 0;
    // Counts the objects and arrays that are open; each start handler that lets the parser go on
    // is matched by an end handler.
    int depth_ = 0;
    bool in_entries_ = false;
};

// The parser quotes what it last read, which may be any bytes: the error line keeps
// printable ASCII and shows every other byte by its value, so it is safe on a terminal.
std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // A plain char may be signed. Without the cast a byte such as 0xC3 could be negative and
        // would not print as <0xC3>.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += fmt::format("<0x{:02X}>", byte);
        }
    }
    return out;
}

// nlohmann's message without its prefix: "line 1, column 9: syntax error ...".
std::string parse_message(std::string_view text) {
    constexpr std::string_view kAt = "parse error at ";
    const std::size_t at = text.find(kAt);
    if (at != std::string_view::npos) {
        text.remove_prefix(at + kAt.size());
    } else if (const std::size_t bracket = text.find("] "); bracket != std::string_view::npos) {
        // The library's other exceptions have no "parse error at", only an identifier in brackets,
        // which is cut off here. A text with neither is kept whole.
        text.remove_prefix(bracket + 2);
    }
    // Shortened first and escaped afterwards, so the limit applies to the message itself; a byte
    // written as <0x0A> makes the result longer.
    return printable(shorten(text, 200));
}

}  // namespace

// Works in three stages: the size of the text, a counting pass that stores no values, then the
// full parse and the Reader's checks. On false `error` holds one message and `results` is as it
// was.
bool read_results_json(const std::string& text, ContestResults& results, std::string& error) {
    if (text.size() > kMaxFileBytes) {
        error = fmt::format("{} bytes, more than the {} MiB a results file may have", text.size(),
                            kMaxFileBytes >> 20);
        return false;
    }
    try {
        EntryCounter counter;
        if (!json::sax_parse(text, &counter)) {
            error =
                counter.too_many
                    ? fmt::format("entries: more than the {} a results file may hold", kMaxEntries)
                    : parse_message(counter.fault);
            return false;
        }
        // The text is parsed a second time, now into a tree in memory, after the first pass has
        // shown that the syntax is valid and the entries are within the bound.
        const json top = json::parse(text);
        Reader reader;
        ContestResults read;
        if (!reader.results(top, read)) {
            error = reader.error;
            return false;
        }
        // `read` is moved out only after each check has passed, so the caller does not see a
        // partly filled result.
        results = std::move(read);
        return true;
    } catch (const json::exception& fault) {
        error = parse_message(fault.what());
    } catch (const std::bad_alloc&) {
        // This handler and the one for json::exception must stay above the one for std::exception,
        // from which both types derive; otherwise their own messages would not be reached.
        error = "the file is too large to read into memory";
    } catch (const std::exception& fault) {
        error = shorten(fault.what(), 200);
    }
    return false;
}

}  // namespace quvo::contest

// The results as JSON, schema 1 (docs/contest-results.md): keys in a fixed order, two
// spaces of indent, every text as valid UTF-8 (bytes that are not become U+FFFD).
#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "contest/outputs.h"
#include "contest/text_format.h"

namespace quvo::contest {
namespace {

using Json = nlohmann::ordered_json;

// The reader refuses a file whose schema is any other number, so this value and the check in
// Reader::schema have to change together.
constexpr int kSchema = 1;

// An empty optional is written as null and its key stays in the object, because the reader takes
// null for an absent figure but calls a lacking key missing.
template <typename T>
Json optional_value(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// A folder name as the results file keeps it: valid UTF-8 without control characters (C0,
// DEL, C1), each of which becomes U+FFFD too, so that the file always reads back.
std::string name_text(std::string_view name) {
    std::string kept;
    while (!name.empty()) {
        char32_t code_point = 0;
        const std::size_t length = decode_utf8(name, code_point);
        const bool control = code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0);
        // An undecodable byte and a control character both turn into U+FFFD: the bytes 61 01 62
        // come out as "a", U+FFFD, "b".
        kept += length == 0 || control ? std::string_view("\xEF\xBF\xBD") : name.substr(0, length);
        // A length of 0 means that no character could be decoded here. Dropping one byte then
        // keeps the loop moving and lets it pick up again at the next byte.
        name.remove_prefix(length == 0 ? 1 : length);
    }
    return kept;
}

Json names(const std::vector<std::string>& values) {
    Json array = Json::array();
    std::transform(values.begin(), values.end(), std::back_inserter(array),
                   [](const std::string& value) { return name_text(value); });
    return array;
}

// Unlike names, these keep their control characters, which dump() escapes. The UTF-8 repair is
// needed because dump() throws on invalid UTF-8 by default.
Json texts(const std::vector<std::string>& values) {
    Json array = Json::array();
    std::transform(values.begin(), values.end(), std::back_inserter(array),
                   [](const std::string& value) { return valid_utf8(value); });
    return array;
}

// Json is an ordered_json, so the order of these assignments is the order of the keys in the file.
Json settings_object(const Settings& s) {
    Json object;
    object["dir"] = name_text(s.dir);
    object["time_limit_seconds"] = s.time_limit_seconds;
    object["memory_limit_mib"] = s.memory_limit_mib;
    object["process_limit"] = s.process_limit;
    object["file_size_limit_mib"] = s.file_size_limit_mib;
    object["output_limit_kib"] = s.output_limit_kib;
    object["warmup"] = s.warmup;
    object["runs"] = s.runs;
    object["seed"] = s.seed;
    object["cpus"] = valid_utf8(s.cpus);
    object["jobs"] = s.jobs;
    object["sandbox"] = valid_utf8(s.sandbox);
    return object;
}

Json machine_object(const Machine& m) {
    Json object;
    object["cores"] = m.cores;
    object["kernel"] = valid_utf8(m.kernel);
    // The reader insists on exactly three numbers here.
    object["load"] = Json::array({m.load[0], m.load[1], m.load[2]});
    return object;
}

// The same seven keys are written with or without stats. Without them each is null, which the
// reader accepts only when the median is null too.
void put_stats(Json& object, const std::optional<Stats>& stats) {
    const auto figure = [&](double Stats::*field) {
        return stats ? Json((*stats).*field) : Json(nullptr);
    };
    object["median_seconds"] = figure(&Stats::median);
    object["ci95_seconds"] = stats ? Json::array({stats->ci_low, stats->ci_high}) : Json(nullptr);
    object["mean_seconds"] = figure(&Stats::mean);
    object["stddev_seconds"] = figure(&Stats::stddev);
    object["min_seconds"] = figure(&Stats::min);
    object["max_seconds"] = figure(&Stats::max);
    object["outliers"] = stats ? Json(stats->outliers) : Json(nullptr);
}

Json entry_object(const EntryResult& entry) {
    Json object;
    object["name"] = name_text(entry.name);
    object["verdict"] = std::string(verdict_code(entry.verdict));
    object["detail"] = valid_utf8(entry.detail);
    object["rank"] = optional_value(entry.rank);
    object["tied"] = entry.tied;
    object["relative"] = optional_value(entry.relative);
    put_stats(object, entry.stats);
    // An entry without timed runs gives an empty array here, not null, as the reader expects an
    // array.
    object["times_seconds"] = Json(entry.times_seconds);
    object["cpu_seconds"] = optional_value(entry.cpu_seconds);
    object["peak_memory_bytes"] = optional_value(entry.peak_memory_bytes);
    object["recorded_seconds"] = optional_value(entry.recorded_seconds);
    object["flags"] = texts(entry.flags);
    object["output_tail"] = valid_utf8(entry.output_tail);
    object["board"] = valid_utf8(entry.board);
    return object;
}

}  // namespace

std::string json_text(const ContestResults& results) {
    Json root;
    root["schema"] = kSchema;
    root["settings"] = settings_object(results.settings);
    // The seed stands both here and inside settings. The reader compares the two and refuses the
    // file if they differ.
    root["seed"] = results.settings.seed;
    root["machine"] = machine_object(results.machine);
    root["confined"] = results.confined;
    root["sandbox"] = valid_utf8(results.sandbox_description);
    root["date"] = valid_utf8(results.date);
    root["ignored"] = names(results.ignored);
    root["warnings"] = texts(results.warnings);
    Json entries = Json::array();
    std::transform(results.entries.begin(), results.entries.end(), std::back_inserter(entries),
                   entry_object);
    root["entries"] = std::move(entries);
    // dump(2) gives the two spaces of indent but no final line feed, so one is added.
    return root.dump(2) + "\n";
}

}  // namespace quvo::contest

/*
 * Turns the command line into Options in two steps. First declare lets CLI11 store file names and
 * DIR directly in the options, but numbers, cores and the sandbox kind only as raw text. Then
 * apply checks those texts by this code's own stricter rules and writes the values into the
 * settings. CountIndex ties the whole-number options together: kCounts, the raw texts and the
 * defaults are all indexed by it. Faults from either step come back as a ParseOutcome built by
 * fault.
 */
#include "contest/options.h"

#include <sched.h>

#include <fmt/format.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>

#ifndef QUVO_VERSION
// Must be a string literal, because parse_options joins it to the program name by literal
// concatenation.
#define QUVO_VERSION "unknown"
#endif

namespace quvo::contest {
namespace {

constexpr int kBadCommandLine = 1;
constexpr int kHighestCore = 1023;  // CPU_SETSIZE - 1: the most a cpu_set_t names

// The whole-number options: their name, what the help says, and the range a run can use.
struct CountOption {
    std::string_view name;
    std::string_view value;  // what the help calls its value
    std::string_view help;
    std::uint64_t lowest;
    std::uint64_t highest;
};

// The order must match the rows of kCounts and the list in defaults; kCountOptions stays last
// because it sizes the arrays. A new option needs an entry in all three and an assignment in
// apply.
enum CountIndex : std::size_t {
    kMemory,
    kProcesses,
    kFileSize,
    kOutput,
    kWarmup,
    kRuns,
    kSeed,
    kJobs,
    kCountOptions
};

// The upper bounds also protect later arithmetic. Those of processes, warmup, runs and jobs fit in
// 32 bits, so the casts in apply lose nothing, and 2^20 MiB shifted left by 20 is 2^40 bytes, well
// within 64 bits.
constexpr std::array<CountOption, kCountOptions> kCounts{{
    {"--memory-limit", "MIB", "memory of a run and all it starts", 1, std::uint64_t{1} << 20},
    {"--process-limit", "N", "processes of a run at once, its first included", 1, 65536},
    {"--file-size-limit", "MIB", "size of any file a run writes", 1, std::uint64_t{1} << 20},
    {"--output-limit", "KIB", "standard output and error kept of a run, the end of them", 1,
     std::uint64_t{1} << 20},
    {"--warmup", "N", "untimed runs of each entry before the timed ones", 0, 1000000},
    {"--runs", "N", "timed runs of each entry", 1, 1000000},
    {"--seed", "N", "seed of the order of the entries in each round", 0, UINT64_MAX},
    {"--jobs", "N", "builds and judging runs at once", 1, 4096},
}};

constexpr double kLongestTimeLimit = 86400;

// `line` comes without a line end or program name, as both are added here.
ParseOutcome fault(const std::string& line) {
    return ParseOutcome{false, kBadCommandLine, "quvo-contest: " + line + "\n", true};
}

// Digits only: no sign, no blank, no base prefix.
bool parse_count(const std::string& text, std::uint64_t& value) {
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const char* end = text.data() + text.size();
    // A number too large for 64 bits, such as 18446744073709551616, is reported as an error here
    // rather than wrapped round.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end;
}

// Digits with at most one decimal point: no sign, exponent, NaN or infinity.
bool parse_seconds(const std::string& text, double& value) {
    if (text.empty() || std::count(text.begin(), text.end(), '.') > 1 ||
        !std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
        return false;
    }
    const char* end = text.data() + text.size();
    // The scan above lets a lone "." through; from_chars finds no digits in it and refuses it.
    // Forms such as ".5" are accepted.
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    return error == std::errc{} && stop == end;
}

// Refusing empty text is what makes parse_cpu_list reject "2-", "-5" and "2,,3". The upper bound
// keeps each core a valid index into a cpu_set_t and limits how far a range can expand.
bool parse_core(std::string_view text, int& core) {
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), core);
    return error == std::errc{} && stop == text.data() + text.size() && core <= kHighestCore;
}

// The first core of `cores` that this process may not run on, or -1.
int unavailable_core(const std::vector<int>& cores) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        // When the mask cannot be read, no core is called unavailable and the list is accepted as
        // it stands.
        return -1;
    }
    for (const int core : cores) {
        if (CPU_ISSET(static_cast<std::size_t>(core), &allowed) == 0) {
            return core;
        }
    }
    return -1;
}

// The options' texts as given; an option not given has no text. An empty text given is
// a fault like any other.
struct RawOptions {
    std::optional<std::string> time_limit;
    std::array<std::optional<std::string>, kCountOptions> counts;
    std::optional<std::string> cpu;
    std::optional<std::string> sandbox;
};

// The defaults each count option leaves in place.
std::array<std::uint64_t, kCountOptions> defaults(const Options& options, std::uint32_t cores) {
    // Called both for the help text and in apply, so the defaults shown are those used. The values
    // follow CountIndex, and a core count of 0 becomes 1, the lowest that --jobs accepts.
    const Settings& s = options.settings;
    return {s.memory_limit_mib,
            s.process_limit,
            s.file_size_limit_mib,
            s.output_limit_kib,
            s.warmup,
            s.runs,
            s.seed,
            std::max(cores, 1U)};
}

// CLI11 keeps references to `raw` and `options` and fills them during app.parse, so both must
// still exist then.
void declare(CLI::App& app, RawOptions& raw, Options& options, std::uint32_t cores) {
    app.add_option("DIR", options.settings.dir,
                   "the contest folder: one subfolder per entry, holding `entry` and "
                   "optionally `build`")
        ->type_name("");
    app.add_option("--time-limit", raw.time_limit, "wall time of a run or build (default 10)")
        ->type_name("SECONDS");
    const std::array<std::uint64_t, kCountOptions> given = defaults(options, cores);
    for (std::size_t i = 0; i < kCountOptions; ++i) {
        // The --jobs default depends on the machine, so its help says so: with 8 cores it ends in
        // "(default the cores, here 8)".
        const std::string shown =
            i == kJobs ? "the cores, here " + std::to_string(given[i]) : std::to_string(given[i]);
        app.add_option(std::string(kCounts[i].name), raw.counts[i],
                       fmt::format("{} (default {})", kCounts[i].help, shown))
            ->type_name(std::string(kCounts[i].value));
    }
    app.add_option("--cpu", raw.cpu, "pin the runs to these cores, e.g. 2,3 or 2-5")
        ->type_name("LIST");
    app.add_option("--sandbox", raw.sandbox,
                   "bubblewrap (default), or none: run the entries unconfined")
        ->type_name("KIND");
    app.add_option("--json", options.json_file, "write the whole run as JSON to FILE")
        ->type_name("FILE");
    app.add_option("--csv", options.csv_file, "write the table as CSV to FILE")->type_name("FILE");
    app.add_option("--markdown", options.markdown_file, "write the table as Markdown to FILE")
        ->type_name("FILE");
    app.add_option("--html", options.html_file, "write the results as an HTML page to FILE")
        ->type_name("FILE");
    app.add_option("--render", options.render_file,
                   "judge nothing: print the table of JSON, a --json file written earlier, and "
                   "write the files asked for")
        ->type_name("JSON");
}

// Checks run in a fixed order and the first fault returns at once. Settings may already be partly
// changed by then, so `options` is meant for use only when the outcome says to proceed.
ParseOutcome apply(const RawOptions& raw, std::uint32_t cores, Options& options) {
    Settings& s = options.settings;
    // Zero parses as a valid number and is refused by the separate test above 0; the longest limit
    // itself is allowed.
    if (raw.time_limit &&
        (!parse_seconds(*raw.time_limit, s.time_limit_seconds) || !(s.time_limit_seconds > 0) ||
         s.time_limit_seconds > kLongestTimeLimit)) {
        return fault(fmt::format("--time-limit: expected seconds above 0, at most {}, not '{}'",
                                 kLongestTimeLimit, *raw.time_limit));
    }
    std::array<std::uint64_t, kCountOptions> value = defaults(options, cores);
    for (std::size_t i = 0; i < kCountOptions; ++i) {
        const CountOption& option = kCounts[i];
        // Each value starts as its default, and only a text that was given is parsed and
        // range-checked. "--runs 0" parses, then fails against the lowest value, 1.
        if (raw.counts[i] && (!parse_count(*raw.counts[i], value[i]) || value[i] < option.lowest ||
                              value[i] > option.highest)) {
            return fault(fmt::format("{}: expected a whole number from {} to {}, not '{}'",
                                     option.name, option.lowest, option.highest, *raw.counts[i]));
        }
    }
    s.memory_limit_mib = value[kMemory];
    s.process_limit = static_cast<std::uint32_t>(value[kProcesses]);
    s.file_size_limit_mib = value[kFileSize];
    s.output_limit_kib = value[kOutput];
    s.warmup = static_cast<std::uint32_t>(value[kWarmup]);
    s.runs = static_cast<std::uint32_t>(value[kRuns]);
    s.seed = value[kSeed];
    s.jobs = static_cast<std::uint32_t>(value[kJobs]);

    if (raw.cpu) {
        if (!parse_cpu_list(*raw.cpu, options.cpu_list)) {
            return fault(fmt::format(
                "--cpu: expected cores from 0 to {} as a list such as 2,3 or 2-5, not '{}'",
                kHighestCore, *raw.cpu));
        }
        // Core 0 is a real answer, so only a negative result means that every listed core passed.
        if (const int core = unavailable_core(options.cpu_list); core >= 0) {
            return fault(fmt::format("--cpu: core {} is not available to quvo-contest", core));
        }
        // The settings keep the list as typed while cpu_list holds it sorted: "5,2-3" stays so
        // here and becomes 2, 3, 5 there.
        s.cpus = *raw.cpu;
    }
    if (raw.sandbox) {
        if (*raw.sandbox != "bubblewrap" && *raw.sandbox != "none") {
            return fault(
                fmt::format("--sandbox: expected bubblewrap or none, not '{}'", *raw.sandbox));
        }
        s.sandbox = *raw.sandbox;
    }
    // Exactly one of DIR and --render must be given. The two tests are equal when both or neither
    // are present, and the message then depends on whether DIR is missing.
    if (options.render_file.empty() == s.dir.empty()) {
        return fault(s.dir.empty() ? "expected the contest folder DIR (or --render JSON)"
                                   : "--render re-renders a JSON file and takes no DIR");
    }
    return ParseOutcome{true, 0, "", false};
}

}  // namespace

// On a false return `cores` may hold the items read before the bad one.
bool parse_cpu_list(const std::string& text, std::vector<int>& cores) {
    cores.clear();
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        // Without a comma the position is npos, and substr then takes all that remains as the last
        // item.
        const std::string_view item = rest.substr(0, comma);
        const std::size_t dash = item.find('-');
        int first = 0;
        int last = 0;
        if (!parse_core(item.substr(0, dash), first)) {
            return false;
        }
        last = first;
        // "2-5" splits into 2 and 5 and adds 2, 3, 4, 5. "5-2" is refused as descending, and
        // "2-3-4" because "3-4" is not all digits.
        if (dash != std::string_view::npos &&
            (!parse_core(item.substr(dash + 1), last) || last < first)) {
            return false;
        }
        for (int core = first; core <= last; ++core) {
            cores.push_back(core);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        // After a trailing comma the rest is empty, so the next round refuses it: "2," is a fault.
        rest = rest.substr(comma + 1);
    }
    // unique drops only equal neighbours, so the sort must come first: "3,2-4" gives 3, 2, 3, 4
    // and ends as 2, 3, 4.
    std::sort(cores.begin(), cores.end());
    cores.erase(std::unique(cores.begin(), cores.end()), cores.end());
    return true;
}

ParseOutcome parse_options(int argc, const char* const* argv, std::uint32_t cores,
                           Options& options) {
    CLI::App app(
        "quvo-contest judges a folder of knight's-tour entries in a sandbox, times "
        "them in shuffled rounds and ranks them.",
        "quvo-contest");
    app.set_version_flag("--version", "quvo-contest " QUVO_VERSION);
    RawOptions raw;
    declare(app, raw, options, cores);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return ParseOutcome{false, 0, app.help(), false};
    } catch (const CLI::CallForVersion& version) {
        return ParseOutcome{false, 0, std::string(version.what()) + "\n", false};
    } catch (const CLI::ParseError& error) {
        return fault(error.what());
    }
    return apply(raw, cores, options);
}

}  // namespace quvo::contest

// A judged contest as every output format sees it: the settings, the machine, and each
// entry's verdict, detail and timing figures. Outputs take it finished and only write.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quvo::contest {

enum class Verdict : std::uint8_t { AC, WA, NO, TLE, MLE, OLE, RTE, CE, JE };

// "AC", "WA", ... as tables and files show them.
std::string_view verdict_code(Verdict verdict);
// The verdict a code names; empty for any other text.
std::optional<Verdict> verdict_from_code(std::string_view code);

inline constexpr std::uint64_t kDefaultSeed = 20261224;

// Every option of the run, as given or defaulted; the outputs print them all.
struct Settings {
    std::string dir;  // the contest folder, as given
    double time_limit_seconds = 10;
    std::uint64_t memory_limit_mib = 512;
    std::uint32_t process_limit = 64;
    std::uint64_t file_size_limit_mib = 64;
    std::uint64_t output_limit_kib = 64;  // stdout and stderr kept of a run, the end of them
    std::uint32_t warmup = 1;
    std::uint32_t runs = 20;
    std::uint64_t seed = kDefaultSeed;
    std::string cpus;  // as given to --cpu; empty: runs not pinned
    std::uint32_t jobs = 1;
    std::string sandbox = "bubblewrap";  // or "none"
};

struct Machine {
    std::uint32_t cores = 0;
    std::string kernel;            // uname's release, e.g. "6.1.0-18-amd64"
    std::array<double, 3> load{};  // load averages over 1, 5 and 15 minutes, at the start
};

// Figures over an entry's timed runs, in seconds.
struct Stats {
    double median = 0;
    double ci_low = 0;  // 95 % confidence interval of the median
    double ci_high = 0;
    double mean = 0;
    double stddev = 0;
    double min = 0;
    double max = 0;
    std::uint32_t outliers = 0;  // runs the median-absolute-deviation rule sets apart
};

struct EntryResult {
    std::string name;  // the entry's folder name, as it is on disk
    Verdict verdict = Verdict::JE;
    std::string detail;       // one line: the fault, the limit, the signal; empty for AC
    std::string output_tail;  // the end of the run's (or build's) stdout and stderr, non-AC only
    std::string board;        // WA only: the board quvo prints for that route (20 lines)
    std::optional<std::uint32_t> rank;  // AC only: 1 for the fastest
    bool tied = false;                  // shares its rank with another entry
    std::vector<double> times_seconds;  // every timed run, in the order run
    std::optional<Stats> stats;         // AC only
    std::optional<double> relative;     // AC only: median over the fastest median (1.00 for it)
    std::optional<double> cpu_seconds;  // median user + system time of one timed run
    std::optional<std::uint64_t> peak_memory_bytes;  // highest of all runs
    std::optional<double> recorded_seconds;          // from the time file, as quvo computes it
    std::vector<std::string> flags;                  // short words, e.g. "recorded-time-impossible"
};

struct ContestResults {
    Settings settings;
    Machine machine;
    bool confined = true;             // false only under --sandbox none
    std::string sandbox_description;  // e.g. "bubblewrap 0.12.0, cgroup v1 memory and pids"
    std::string date;                 // start of judging, ISO 8601 in UTC
    // AC entries in rank order (ties by name), then the others by name.
    std::vector<EntryResult> entries;
    std::vector<std::string> ignored;   // names in the folder that are not entries
    std::vector<std::string> warnings;  // e.g. too noisy to rank, with what to do
};

}  // namespace quvo::contest

// Judging one run: its route and time files through quvo's own judging library, and how
// the run ended, give the run's verdict and its detail line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "contest/results.h"
#include "contest/sandbox.h"
#include "report/board_report.h"

namespace quvo::contest {

enum class RouteOutcome : std::uint8_t { complete, faulty, wrong_size, missing, unreadable };

// What a run left, as quvo judges it.
struct FilesJudgement {
    RouteOutcome route = RouteOutcome::missing;
    std::string line;   // faulty, wrong_size: quvo's fault or size line, no line end
    std::string board;  // faulty, wrong_size: the board quvo prints for the route
    TimeCounts counts;  // the time file's two counts; zero when absent or not a file
    // The recorded time, as quvo computes it: (end - start) modulo 2^32 ticks, in seconds.
    double recorded_seconds = 0;
};

// Judges `workdir`/route.dat and `workdir`/time.dat. Only regular files count: a link,
// folder or pipe in their place is never opened (route: unreadable; time: zero counts).
FilesJudgement judge_files(const std::filesystem::path& workdir);

struct RunVerdict {
    Verdict verdict = Verdict::JE;
    std::string detail;  // empty for AC; else one line ending in "(in run N)"
};

// The verdict of run number `run` (1: the judging run) from how it ended and what it left:
// a limit, a signal or a status other than 0 first, then the files.
RunVerdict run_verdict(const RunReport& report, const FilesJudgement& files, std::uint32_t run,
                       const Limits& limits);

// Whether the recorded interval cannot be true for a run that took `wall_nanoseconds`: its
// end count is below its start count (a 32-bit counter that wrapped within one run of at
// most a day is taken as a forged pair, since it wraps once in 7.5 years), or the interval
// is longer than the run took plus one tick.
bool recorded_time_impossible(const TimeCounts& counts, std::int64_t wall_nanoseconds);

// Lines of a run's output shown with a verdict other than AC: enough for a compiler's
// first error, few enough that a table of many entries stays readable.
inline constexpr std::size_t kTailLines = 20;

// The last `lines` lines of `output` (a last line without a line end counts as one).
std::string last_lines(const std::string& output, std::size_t lines = kTailLines);

// "SIGSEGV" for 11; "signal N" for a number with no name.
std::string signal_name(int signal);

}  // namespace quvo::contest

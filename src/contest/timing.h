// The runs: each entry's judging run (several entries at once), then the untimed warm-up
// and the timed runs in rounds, one run at a time, each round in a fresh shuffled order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "contest/progress.h"
#include "contest/results.h"
#include "contest/sandbox.h"
#include "report/board_report.h"

namespace quvo::contest {

// An entry ready to run: built, or needing no build.
struct Contestant {
    std::string name;
    std::filesystem::path folder;
};

struct TimingPlan {
    std::uint32_t warmup = 1;
    std::uint32_t runs = 20;
    std::uint64_t seed = kDefaultSeed;
    std::uint32_t jobs = 1;  // judging runs at once
};

// One run of an AC entry, as the figures need it.
struct RunSample {
    std::int64_t wall_nanoseconds = 0;
    std::int64_t cpu_nanoseconds = 0;
    double recorded_seconds = 0;
};

// Runs every contestant's judging run, `plan.jobs` at once, then warm-up + runs rounds.
// Run 1 is the judging run, then the warm-ups, then the timed runs; an entry leaves the
// rounds at its first run that is not AC, with that verdict. Returns one result per
// contestant, in the same order; a run ended by request_stop ends the runs there. The
// order of each round comes from round_order.h, seeded once with `plan.seed`.
std::vector<EntryResult> judge_and_time(const std::vector<Contestant>& contestants,
                                        const SandboxConfig& config, const TimingPlan& plan,
                                        Progress& progress);

// The figures of an AC entry from its timed runs: times_seconds (in order), stats,
// cpu_seconds (median) and recorded_seconds (median).
void summarize_runs(const std::vector<RunSample>& samples, EntryResult& result);

}  // namespace quvo::contest

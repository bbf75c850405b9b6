#include "contest/timing.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

#include "contest/judging.h"
#include "contest/parallel.h"
#include "contest/round_order.h"
#include "contest/statistics.h"

namespace quvo::contest {
namespace {

constexpr double kNanosecondsPerSecond = 1e9;

// An entry on its way through the runs.
struct Track {
    std::unique_ptr<Session> session;
    EntryResult result;
    std::vector<RunSample> samples;
    std::uint32_t runs_done = 0;
    bool in_rounds = true;
};

double seconds(std::int64_t nanoseconds) {
    return static_cast<double>(nanoseconds) / kNanosecondsPerSecond;
}

double median_of(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void add_flag(EntryResult& result, const char* flag) {
    if (std::find(result.flags.begin(), result.flags.end(), flag) == result.flags.end()) {
        result.flags.emplace_back(flag);
    }
}

// Judges the run just ended and files it in `track`; `timed`: its sample counts. False
// when the run ended the entry's way through the rounds.
bool record_run(Track& track, const RunReport& report, bool timed, const Limits& limits) {
    ++track.runs_done;
    // Only a run that ended well has files worth reading; any other ending decides alone.
    const bool ended_well = report.end == RunEnd::exited && report.exit_status == 0;
    const FilesJudgement files =
        ended_well && !report.workdir.empty() ? judge_files(report.workdir) : FilesJudgement{};
    const RunVerdict verdict = run_verdict(report, files, track.runs_done, limits);
    EntryResult& result = track.result;
    result.peak_memory_bytes =
        std::max(result.peak_memory_bytes.value_or(0), report.peak_memory_bytes);
    if (verdict.verdict != Verdict::AC) {
        result.verdict = verdict.verdict;
        result.detail = verdict.detail;
        result.output_tail = last_lines(report.output);
        result.board = verdict.verdict == Verdict::WA ? files.board : "";
        // Timing figures belong to AC entries; the peak memory stays, for an MLE's sake.
        result.recorded_seconds.reset();
        result.flags.clear();
        track.in_rounds = false;
        track.session.reset();
        return false;
    }
    result.verdict = Verdict::AC;
    if (recorded_time_impossible(files.counts, report.wall_nanoseconds)) {
        add_flag(result, "recorded-time-impossible");
    }
    if (timed) {
        track.samples.push_back(
            {report.wall_nanoseconds, report.cpu_nanoseconds, files.recorded_seconds});
    } else if (track.samples.empty()) {
        result.recorded_seconds = files.recorded_seconds;
    }
    return true;
}

std::string_view verdict_text(const Track& track) {
    return verdict_code(track.result.verdict);
}

void judging_runs(std::vector<Track>& tracks, const std::vector<Contestant>& contestants,
                  const SandboxConfig& config, Crew& crew, Progress& progress) {
    progress.begin_phase("judging", tracks.size(), "entries");
    crew.for_each(tracks.size(), [&](std::size_t i) {
        Track& track = tracks[i];
        track.session = std::make_unique<Session>(config, contestants[i].folder, false);
        const RunReport report = track.session->run("entry");
        if (report.end == RunEnd::interrupted) {
            track.in_rounds = false;
            return;
        }
        record_run(track, report, false, config.limits);
        progress.entry_done(track.result.name, verdict_text(track));
    });
}

// The entries still AC, in name order, the start of every round's shuffle.
std::vector<std::size_t> still_in_rounds(const std::vector<Track>& tracks) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].in_rounds) {
            order.push_back(i);
        }
    }
    return order;
}

// Every round, entry by entry, up to the first run that was interrupted.
void rounds(std::vector<Track>& tracks, const SandboxConfig& config, const TimingPlan& plan,
            Progress& progress) {
    const std::uint32_t total_rounds = plan.warmup + plan.runs;
    progress.begin_phase("timing", still_in_rounds(tracks).size() * total_rounds, "runs");
    RoundOrder generator(plan.seed);
    for (std::uint32_t round = 0; round < total_rounds; ++round) {
        const bool timed = round >= plan.warmup;
        std::vector<std::size_t> order = still_in_rounds(tracks);
        generator.shuffle(order);
        for (const std::size_t i : order) {
            Track& track = tracks[i];
            const RunReport report = track.session->run("entry");
            if (report.end == RunEnd::interrupted) {
                return;
            }
            const bool still_ac = record_run(track, report, timed, config.limits);
            if (!still_ac || round + 1 == total_rounds) {
                progress.entry_done(track.result.name, verdict_text(track));
            } else {
                progress.step();
            }
        }
    }
}

}  // namespace

void summarize_runs(const std::vector<RunSample>& samples, EntryResult& result) {
    result.times_seconds.clear();
    std::vector<double> cpu;
    std::vector<double> recorded;
    for (const RunSample& sample : samples) {
        result.times_seconds.push_back(seconds(sample.wall_nanoseconds));
        cpu.push_back(seconds(sample.cpu_nanoseconds));
        recorded.push_back(sample.recorded_seconds);
    }
    result.stats = compute_stats(result.times_seconds);
    result.cpu_seconds = median_of(cpu);
    if (!recorded.empty()) {
        result.recorded_seconds = median_of(recorded);
    }
}

std::vector<EntryResult> judge_and_time(const std::vector<Contestant>& contestants,
                                        const SandboxConfig& config, const TimingPlan& plan,
                                        Progress& progress) {
    std::vector<Track> tracks(contestants.size());
    for (std::size_t i = 0; i < contestants.size(); ++i) {
        tracks[i].result.name = contestants[i].name;
    }
    // Each sandbox starts and ends on a thread of the crew, which lives until all have
    // ended: a sandbox ends with the thread that started it.
    Crew crew(plan.jobs);
    judging_runs(tracks, contestants, config, crew, progress);
    // An entry whose judging run was interrupted has no run done.
    if (std::none_of(tracks.begin(), tracks.end(),
                     [](const Track& track) { return track.runs_done == 0; })) {
        rounds(tracks, config, plan, progress);
    }
    crew.for_each(tracks.size(), [&](std::size_t i) { tracks[i].session.reset(); });
    std::vector<EntryResult> results;
    results.reserve(tracks.size());
    for (Track& track : tracks) {
        if (track.result.verdict == Verdict::AC) {
            summarize_runs(track.samples, track.result);
        }
        results.push_back(std::move(track.result));
    }
    return results;
}

}  // namespace quvo::contest

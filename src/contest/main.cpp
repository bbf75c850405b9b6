// quvo-contest [OPTIONS] DIR: builds, judges and times every entry of a contest folder in
// a sandbox, ranks them, and prints the table (and writes the files asked for).
#include <sched.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "contest/building.h"
#include "contest/discovery.h"
#include "contest/interrupt.h"
#include "contest/machine.h"
#include "contest/options.h"
#include "contest/output_file.h"
#include "contest/outputs.h"
#include "contest/parallel.h"
#include "contest/progress.h"
#include "contest/ranking.h"
#include "contest/results.h"
#include "contest/sandbox.h"
#include "contest/timing.h"

namespace {

using namespace quvo::contest;
namespace fs = std::filesystem;

constexpr int kJudged = 0;
constexpr int kBadInput = 1;
constexpr int kOutputLost = 2;
constexpr int kSandboxUnusable = 3;

int say(const std::string& line, int status) {
    std::fputs(("quvo-contest: " + line + "\n").c_str(), stderr);
    return status;
}

// The scratch folder of the runs' working folders and the built copies, removed with the
// object (links inside are removed, never followed).
class Scratch {
  public:
    Scratch() {
        std::string name = (fs::temp_directory_path() / "quvo-contest-XXXXXX").string();
        if (mkdtemp(name.data()) != nullptr) {
            path_ = name;
        }
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

SandboxConfig sandbox_config(const Options& options, const fs::path& scratch) {
    const Settings& s = options.settings;
    SandboxConfig config;
    config.mode = s.sandbox == "none" ? SandboxMode::none : SandboxMode::bubblewrap;
    config.limits.wall_seconds = s.time_limit_seconds;
    config.limits.memory_bytes = s.memory_limit_mib << 20;
    config.limits.processes = s.process_limit;
    config.limits.file_size_bytes = s.file_size_limit_mib << 20;
    config.limits.output_bytes = s.output_limit_kib << 10;
    config.cpus = options.cpu_list;
    config.scratch = scratch;
    return config;
}

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    return std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) > 0 ? text : "";
}

// Builds every entry that has a `build` (several at once); the others are ready as they
// are. The ones that fail get their result here.
std::vector<Contestant> build_all(const std::vector<EntryFolder>& entries,
                                  const SandboxConfig& config, std::uint32_t jobs,
                                  Progress& progress, std::vector<EntryResult>& failed) {
    std::vector<BuildOutcome> built(entries.size());
    const auto builds = static_cast<std::size_t>(std::count_if(
        entries.begin(), entries.end(), [](const EntryFolder& entry) { return entry.has_build; }));
    progress.begin_phase("building", builds, "entries");
    Crew crew(jobs);
    crew.for_each(entries.size(), [&](std::size_t i) {
        // The copy is named by number: an entry's name never becomes part of a path here.
        built[i] = build_entry(config, entries[i], config.scratch / fmt::format("build-{}", i));
        if (entries[i].has_build) {
            progress.entry_done(entries[i].name,
                                built[i].ready ? "built" : verdict_code(built[i].verdict));
        }
    });
    std::vector<Contestant> ready;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (built[i].ready) {
            ready.push_back({entries[i].name, built[i].folder});
            continue;
        }
        EntryResult result;
        result.name = entries[i].name;
        result.verdict = built[i].verdict;
        result.detail = built[i].detail;
        result.output_tail = built[i].output_tail;
        failed.push_back(std::move(result));
    }
    return ready;
}

// The table on stdout, then each file asked for, written whole or not at all.
int write_outputs(const ContestResults& results, const Options& options) {
    end_at_interrupt();
    int status = kJudged;
    const std::string table = table_text(results);
    if (std::fwrite(table.data(), 1, table.size(), stdout) != table.size() ||
        std::fflush(stdout) != 0) {
        status = say("cannot write to standard output", kOutputLost);
    }
    struct FileOutput {
        const std::string& path;
        std::string (*text)(const ContestResults&);
    };
    const FileOutput files[] = {{options.json_file, json_text},
                                {options.csv_file, csv_text},
                                {options.markdown_file, markdown_text},
                                {options.html_file, html_text}};
    for (const FileOutput& file : files) {
        std::string error;
        if (!file.path.empty() && !write_file_whole(file.path, file.text(results), error)) {
            status = say(error, kOutputLost);
        }
    }
    return status;
}

// The whole of `path`; false when it cannot be opened or read.
bool read_whole_file(const std::string& path, std::string& text, std::string& error) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        text.append(buffer, got);
    }
    const bool failed = std::ferror(in) != 0;
    error = failed ? std::strerror(errno) : "";
    std::fclose(in);
    return !failed;
}

int render(const Options& options) {
    std::string text;
    std::string error;
    if (!read_whole_file(options.render_file, text, error)) {
        return say(fmt::format("cannot read {}: {}", options.render_file, error), kBadInput);
    }
    ContestResults results;
    if (!read_results_json(text, results, error)) {
        return say(fmt::format("{}: {}", options.render_file, error), kBadInput);
    }
    return write_outputs(results, options);
}

// Checks the sandbox, then builds, judges and times every entry in it; kJudged, or the
// status that ends the program before anything ran.
int run_contest(const Options& options, const Discovery& found, ContestResults& results) {
    const Scratch scratch;
    if (scratch.path().empty()) {
        return say("cannot make a scratch folder in " + fs::temp_directory_path().string(),
                   kBadInput);
    }
    const SandboxConfig config = sandbox_config(options, scratch.path());
    const SandboxCheck check = check_sandbox(config);
    if (!check.usable) {
        return say(fmt::format("the sandbox cannot be used: {}; {}", check.cause, check.fix),
                   kSandboxUnusable);
    }
    results.confined = config.mode == SandboxMode::bubblewrap;
    results.sandbox_description = check.description;

    Progress progress(stderr, isatty(STDERR_FILENO) == 1);
    const Settings& s = options.settings;
    const std::vector<Contestant> ready =
        build_all(found.entries, config, s.jobs, progress, results.entries);
    if (interrupting_signal() == 0) {
        std::vector<EntryResult> judged =
            judge_and_time(ready, config, TimingPlan{s.warmup, s.runs, s.seed, s.jobs}, progress);
        std::move(judged.begin(), judged.end(), std::back_inserter(results.entries));
    }
    return kJudged;
}

// Each entry keeps one sandbox, whose runs tend to stay on the cores it runs on, and two
// cores of a busy machine can differ by a few per cent for minutes: unpinned, two copies
// of one program were told apart in up to half of the contests measured (see
// docs/performance.md). Empty when the runs were pinned or fewer than two entries ranked.
std::string unpinned_warning(const Options& options, const ContestResults& results) {
    const auto ranked =
        std::count_if(results.entries.begin(), results.entries.end(),
                      [](const EntryResult& entry) { return entry.rank.has_value(); });
    if (!options.cpu_list.empty() || ranked < 2) {
        return "";
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int last = 0;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            last = CPU_ISSET(static_cast<std::size_t>(core), &allowed) != 0 ? core : last;
        }
    }
    return "the timed runs were not pinned: each entry's runs may keep to cores that differ by "
           "a few per cent on a busy machine, enough to part equal entries; pin them to an "
           "idle core with --cpu, e.g. --cpu " +
           std::to_string(last);
}

int judge(const Options& options, const Machine& machine) {
    const Discovery found = find_entries(options.settings.dir);
    if (!found.readable) {
        return say(found.error, kBadInput);
    }
    if (found.entries.empty()) {
        return say(fmt::format("no entry in {}: no subfolder holds an entry or a build",
                               options.settings.dir),
                   kBadInput);
    }
    ContestResults results;
    results.settings = options.settings;
    results.machine = machine;
    results.date = utc_now();
    results.ignored = found.ignored;
    if (const int status = run_contest(options, found, results); status != kJudged) {
        return status;
    }
    // Every run has ended and the scratch folder is gone: an interrupted contest ends here.
    if (const int signal = interrupting_signal(); signal != 0) {
        remove_unfinished_files();
        end_by_signal(signal);
    }
    results.warnings = rank_entries(results.entries);
    if (const std::string warning = unpinned_warning(options, results); !warning.empty()) {
        results.warnings.push_back(warning);
    }
    return write_outputs(results, options);
}

}  // namespace

int main(int argc, char** argv) {
    const Machine machine = read_machine();
    Options options;
    const ParseOutcome parsed = parse_options(argc, argv, machine.cores, options);
    if (!parsed.proceed) {
        std::FILE* out = parsed.to_stderr ? stderr : stdout;
        std::fputs(parsed.text.c_str(), out);
        if (std::fflush(out) != 0 && !parsed.to_stderr) {
            return say("cannot write to standard output", kOutputLost);
        }
        return parsed.status;
    }
    catch_interrupts();
    return options.render_file.empty() ? judge(options, machine) : render(options);
}

// What the sandbox costs a run: an empty program (/bin/true) through one kept-alive
// Session, through a Session made afresh for each run, and through a bare bwrap started
// for each run; then the cost of fairness, the wall time of 20 entries of about 5 ms run
// 20 times each in shuffled rounds over the sum of their measured times. Prints figures,
// asserts nothing. Usage: contest_sandbox_cost [SUPERVISOR]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "contest/sandbox.h"

namespace {

namespace fs = std::filesystem;
using quvo::contest::RunEnd;
using quvo::contest::SandboxConfig;
using quvo::contest::Session;

// The steady clock never steps backwards, so a change of the system time cannot distort a
// measurement.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes its own copy to sort, so the caller's samples keep their order. The list must not be
// empty, because the even case reads index middle - 1. With 300 samples it averages the sorted
// values at 149 and 150.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The 0.0 makes the sum a double; an integer zero would truncate at every addition. An empty list
// would divide by zero.
double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Samples are held in seconds and shown in milliseconds, so 0.0052 prints as 5.200 ms. The list
// must hold at least one sample, as median requires.
void print(const char* what, const std::vector<double>& seconds) {
    std::printf("%-58s median %8.3f ms   mean %8.3f ms   (%zu runs)\n", what, median(seconds) * 1e3,
                mean(seconds) * 1e3, seconds.size());
}

// Builds a folder holding one executable named "entry" and returns its path. An empty script
// stands for a copy of /bin/true; other text becomes the body of a shell script. Each name may be
// used only once per root for the copy, since copy_file throws when its target already exists.
fs::path make_entry(const fs::path& root, const std::string& name, const std::string& script) {
    const fs::path folder = root / name;
    fs::create_directories(folder);
    if (script.empty()) {
        fs::copy_file("/bin/true", folder / "entry");
    } else {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before it is made executable and run.
        std::ofstream(folder / "entry") << "#!/bin/sh\n" << script;
    }
    // Set explicitly, so the result does not depend on the umask.
    fs::permissions(folder / "entry", fs::perms(0755));
    fs::permissions(folder, fs::perms(0755));
    return folder;
}

// A bare bwrap with the namespaces a session has, starting /bin/true and ending.
double bare_bubblewrap_run() {
    static const std::vector<std::string> arguments = {"bwrap",
                                                       "--unshare-all",
                                                       "--die-with-parent",
                                                       "--new-session",
                                                       "--ro-bind",
                                                       "/usr",
                                                       "/usr",
                                                       "--symlink",
                                                       "usr/bin",
                                                       "/bin",
                                                       "--symlink",
                                                       "usr/lib",
                                                       "/lib",
                                                       "--symlink",
                                                       "usr/lib64",
                                                       "/lib64",
                                                       "--ro-bind",
                                                       "/etc",
                                                       "/etc",
                                                       "--proc",
                                                       "/proc",
                                                       "--dev",
                                                       "/dev",
                                                       "--tmpfs",
                                                       "/tmp",
                                                       "--",
                                                       "/bin/true"};
    // The extra element stays null and ends the argument list, as posix_spawnp requires.
    std::vector<char*> argv(arguments.size() + 1, nullptr);
    // The pointers refer into the static strings, which outlive the call; the cast only satisfies
    // the char* signature.
    std::transform(arguments.begin(), arguments.end(), argv.begin(),
                   [](const std::string& argument) { return const_cast<char*>(argument.c_str()); });
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // The child starts with an empty environment, while bwrap itself is looked up through this
    // process's PATH.
    char* no_environment[] = {nullptr};
    if (posix_spawnp(&pid, "bwrap", nullptr, nullptr, argv.data(), no_environment) != 0) {
        return 0;
    }
    // Waiting both reaps the child and makes the sample last until bwrap has ended.
    waitpid(pid, nullptr, 0);
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp replaces the X characters in place, so the path must be a writable string.
    std::string pattern = (fs::temp_directory_path() / "quvo-sandbox-cost-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return 1;
    }
    const fs::path root = pattern;
    // mkdtemp creates the folder for its owner alone; this lets other users enter it and read the
    // entries.
    fs::permissions(root, fs::perms(0755));
    fs::create_directories(root / "scratch");
    SandboxConfig config;
    config.scratch = root / "scratch";
    if (argc > 1) {
        config.supervisor = argv[1];
    }
    // Checked once up front, so an unusable sandbox ends the program with its cause before
    // anything is measured.
    const quvo::contest::SandboxCheck check = quvo::contest::check_sandbox(config);
    if (!check.usable) {
        std::fprintf(stderr, "no sandbox: %s (%s)\n", check.cause.c_str(), check.fix.c_str());
        return 1;
    }
    std::printf("%s\n\n", check.description.c_str());
    const fs::path empty = make_entry(root, "empty", "");

    std::vector<double> kept_host;
    std::vector<double> kept_program;
    std::vector<double> unconfined_host;
    std::vector<double> unconfined_program;
    for (const quvo::contest::SandboxMode mode :
         {quvo::contest::SandboxMode::bubblewrap, quvo::contest::SandboxMode::none}) {
        // Changes a copy, so the later measurements still use the mode config started with.
        SandboxConfig chosen = config;
        chosen.mode = mode;
        const bool confined = mode == quvo::contest::SandboxMode::bubblewrap;
        // Made outside the clock and reused for all runs of this mode, so its start-up cost is in
        // none of the samples.
        Session session(chosen, empty, false);
        // The first 20 runs only warm things up; the remaining 1000 are recorded.
        for (int run = 0; run < 1020; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const quvo::contest::RunReport report = session.run("entry");
            const double took = seconds_since(start);
            // One failed run stops the whole measurement, because its time would not be that of an
            // empty program.
            if (report.end != RunEnd::exited || report.exit_status != 0) {
                std::fprintf(stderr, "run failed: %s\n", report.failure.c_str());
                return 1;
            }
            if (run >= 20) {
                (confined ? kept_host : unconfined_host).push_back(took);
                (confined ? kept_program : unconfined_program)
                    .push_back(static_cast<double>(report.wall_nanoseconds) * 1e-9);
            }
        }
    }
    std::vector<double> fresh_session;
    for (int run = 0; run < 200; ++run) {
        // The clock starts before the constructor, so setting up the session counts in each
        // sample.
        const auto start = std::chrono::steady_clock::now();
        Session session(config, empty, false);
        session.run("entry");
        fresh_session.push_back(seconds_since(start));
    }
    std::vector<double> bare;
    for (int run = 0; run < 300; ++run) {
        bare.push_back(bare_bubblewrap_run());
    }
    std::printf("an empty run (/bin/true as the entry):\n");
    print("  kept-alive session, the whole run as the judge sees it", kept_host);
    print("  kept-alive session, the program's own measured time", kept_program);
    print("  a fresh session (bwrap, supervisor, run, end) per run", fresh_session);
    print("  unconfined (--sandbox none), the whole run", unconfined_host);
    print("  unconfined (--sandbox none), the program's own measured time", unconfined_program);
    print("  a bare bwrap --unshare-all ... /bin/true per run", bare);

    // 20 entries of about 5 ms, one warm-up round and 20 timed rounds in shuffled order.
    std::vector<fs::path> folders;
    for (int entry = 0; entry < 20; ++entry) {
        // exec replaces the shell with sleep, so no second process is left waiting. The 4 ms pause
        // plus start-up gives roughly 5 ms.
        folders.push_back(make_entry(root, "five-" + std::to_string(entry), "exec sleep 0.004\n"));
    }
    // Read before the sessions are made, so the contest figure includes starting them.
    const auto contest_start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Session>> sessions(folders.size());
    std::transform(folders.begin(), folders.end(), sessions.begin(), [&](const fs::path& folder) {
        return std::make_unique<Session>(config, folder, false);
    });
    // Holds indices into sessions; shuffling these leaves the sessions themselves in place.
    std::vector<std::size_t> order(sessions.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // A fixed seed gives the same sequence of orders on every run with the same standard library.
    std::mt19937_64 shuffle(20261224);
    double measured = 0;
    std::vector<double> runs;
    auto rounds_start = contest_start;
    // Round 0 is the warm-up; rounds 1 to 20 give 20 x 20 = 400 recorded runs.
    for (int round = 0; round < 21; ++round) {
        if (round == 1) {
            // Restarts the second clock after the warm-up, so that it covers the timed rounds
            // alone.
            rounds_start = std::chrono::steady_clock::now();
        }
        // Each round runs every entry once, in a new order, so no entry keeps a fixed place or
        // neighbour.
        std::shuffle(order.begin(), order.end(), shuffle);
        for (const std::size_t which : order) {
            const quvo::contest::RunReport report = sessions[which]->run("entry");
            const double run_seconds = static_cast<double>(report.wall_nanoseconds) * 1e-9;
            if (round > 0) {
                measured += run_seconds;
                runs.push_back(run_seconds);
            }
        }
    }
    // Must be read before the sessions are cleared, or ending them would count as part of the
    // timed rounds.
    const double rounds = seconds_since(rounds_start);
    // Destroying the sessions here puts the cost of ending them inside the contest time.
    sessions.clear();
    const double contest = seconds_since(contest_start);
    std::printf("\n20 entries of about 5 ms, a warm-up round and 20 timed rounds:\n");
    print("  one run's measured time", runs);
    // The contest time includes the warm-up but the sum does not, so 21 equal rounds over 20 give
    // about 1.05 even without overhead. For example, 2.5 s over a sum of 2.0 s prints 1.250.
    std::printf(
        "  sessions started, warm-up, timed rounds, sessions ended: %.3f s, over the sum "
        "of the timed runs %.3f s: %.3f\n",
        contest, measured, contest / measured);
    // Both sides cover the same 400 runs here, so what exceeds 1 is time spent around the runs.
    std::printf("  the timed rounds alone: %.3f s, over the same sum: %.3f\n", rounds,
                rounds / measured);
    // With an error code, a failed clean-up does not throw, and the figures already printed still
    // end in success.
    std::error_code error;
    fs::remove_all(root, error);
    return 0;
}

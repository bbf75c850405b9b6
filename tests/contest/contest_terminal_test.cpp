// quvo-contest in a terminal: the progress line redrawn in place, and Ctrl-C typed during
// the timed runs, after which no process of the contest is left and no file half written.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "contest_support.h"
#include "support/process.h"
#include "support/terminal.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A tour entry slow enough to be caught mid-run, which starts a helper it leaves behind:
// a copy of sleep whose name marks every process of this test's contest.
void write_slow_entry(const fixture::TempDir& contest, const std::string& name,
                      const std::string& marker) {
    contest_test::write_tour_entry(contest, name);
    fs::rename(contest.path() / name / "entry", contest.path() / name / "solver");
    fs::copy_file("/bin/sleep", contest.path() / name / marker);
    contest_test::write_program(contest, name + "/entry",
                                "#!/bin/sh\n"
                                "dir=$(dirname \"$0\")\n"
                                "\"$dir/" +
                                    marker +
                                    "\" 600 &\n"
                                    "sleep 0.2\n"
                                    "exec \"$dir/solver\"\n");
}

// Processes on the host whose command line holds `text`, other than this test.
std::vector<int> processes_holding(const std::string& text) {
    std::vector<int> found;
    for (const fs::directory_entry& item : fs::directory_iterator("/proc")) {
        const std::string pid = item.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string cmdline;
        try {
            cmdline = fixture::read_file(item.path() / "cmdline");
        } catch (const std::exception&) {
            continue;  // ended meanwhile
        }
        if (cmdline.find(text) != std::string::npos && std::stoi(pid) != getpid()) {
            found.push_back(std::stoi(pid));
        }
    }
    return found;
}

TEST(ContestTerminal, ProgressIsOneLineRedrawnInPlace) {
    const fixture::TempDir contest;
    const std::string marker = "quvo-marker-" + std::to_string(getpid()) + "-progress";
    write_slow_entry(contest, "slow", marker);
    contest_test::write_script_entry(contest, "silent", "exit 0\n");
    fixture::TerminalSession session(
        contest_test::contest_command({"--runs", "4", "--warmup", "0", contest.path().string()}),
        contest.path());
    const fixture::RunResult result = session.finish(60s);
    ASSERT_EQ(result.exit_code, 0) << result.out;
    const std::string& screen = result.out;
    // Every progress line starts at the line's beginning and clears what a longer one left.
    for (const char* shown : {"\rjudging 2/2 entries, ", "\rtiming 4/4 runs, "}) {
        EXPECT_NE(screen.find(shown), std::string::npos) << shown << " in:\n" << screen;
    }
    EXPECT_NE(screen.find(" elapsed, about "), std::string::npos) << screen;
    EXPECT_NE(screen.find(" left\x1b[K"), std::string::npos) << screen;
    // No line end between the progress lines: the table starts on the cleared line.
    const std::size_t table = screen.find("slow");
    const std::size_t first_progress = screen.find("\rjudging");
    ASSERT_NE(first_progress, std::string::npos);
    const std::string before_table =
        screen.substr(first_progress, screen.rfind("\r\x1b[K") - first_progress);
    EXPECT_EQ(before_table.find('\n'), std::string::npos) << before_table;
    EXPECT_NE(table, std::string::npos);
}

// Ctrl-C in each phase: during a build, during a judging run, during the timed runs. Each
// contest holds a program, a copy of sleep named by a marker, that runs until it is ended.
TEST(ContestTerminal, CtrlCInEveryPhaseLeavesNothingBehind) {
    struct Case {
        const char* phase;
        std::function<void(const fixture::TempDir&, const std::string&)> write;
    };
    const auto holding = [](const std::string& script) {
        return [script](const fixture::TempDir& contest, const std::string& marker) {
            fs::create_directories(contest.path() / "holds");
            fs::copy_file("/bin/sleep", contest.path() / "holds" / marker);
            contest_test::write_program(contest, "holds/" + script,
                                        "#!/bin/sh\n\"$(dirname \"$0\")/" + marker + "\" 600\n");
        };
    };
    const std::vector<Case> cases = {
        {"building ", holding("build")},
        {"judging ", holding("entry")},
        {"timing ",
         [](const fixture::TempDir& contest, const std::string& marker) {
             write_slow_entry(contest, "slow-a", marker);
             write_slow_entry(contest, "slow-b", marker);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        const fixture::TempDir contest;
        const fixture::TempDir outputs;
        const std::string marker = "quvo-marker-" + std::to_string(getpid()) + "-interrupt";
        c.write(contest, marker);
        fixture::TerminalSession session(
            contest_test::contest_command(
                {"--runs", "100", "--json", (outputs.path() / "results.json").string(), "--csv",
                 (outputs.path() / "results.csv").string(), contest.path().string()}),
            contest.path());
        ASSERT_TRUE(session.wait_for(c.phase, 60s)) << session.shown();
        // Mid-run: the program that marks the contest's processes is running.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (processes_holding(marker).empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_FALSE(processes_holding(marker).empty()) << "no run under way to interrupt";
        session.type(std::string(1, fixture::kCtrlC));
        const fixture::RunResult result = session.finish(10s);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.signal, SIGINT) << result.out;
        EXPECT_EQ(processes_holding(marker), std::vector<int>{});
        EXPECT_EQ(processes_holding(contest.path().string()), std::vector<int>{});
        EXPECT_TRUE(fs::is_empty(outputs.path())) << "an output file was left";
    }
}

}  // namespace

// quvo in a real terminal (a pseudo-terminal): keys typed at the keyboard, signals sent by
// the terminal driver to the foreground process group, as a user meets them.
#include <signal.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>

#include "e2e/e2e.h"
#include "support/terminal.h"

namespace {

using e2e::write_tour;
using fixture::TempDir;
using fixture::TerminalSession;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Drives quvo through a pseudo-terminal, where keys become signals or input lines as they do for a
// user. A test writes its files, starts a TerminalSession, waits for the question to appear before
// it types, and reads the outcome from finish(). Waiting for text or for files written by the
// entry fixes the moment at which a key arrives. Tests skip themselves for the Windows build,
// because they rely on POSIX terminals and signals.
std::vector<std::string> quvo_judging(const std::string& entry) {
    return fixture::quvo_command({entry, "route.dat", "time.dat"});
}

// Pairs the byte typed with the signal that the terminal driver makes of it, which is also the
// signal quvo must die of.
struct Key {
    const char* name;
    char key;
    int signal;
};

constexpr Key kKeys[] = {{"Ctrl-C", fixture::kCtrlC, SIGINT},
                         {"Ctrl-\\", fixture::kCtrlBackslash, SIGQUIT}};

TEST(Terminal, KeyboardSignalEndsAPassWhenever) {
    if (fixture::testing_windows_build()) {
        GTEST_SKIP() << "POSIX terminals";
    }
    struct Entry {
        const char* name;
        const char* path;
        int tries;
    };
    // Runs that end at once put most key presses between two runs or into a starting
    // shell; the slow one puts them into the entry.
    const Entry entries[] = {{"fast entry", "true", 25},
                             {"missing entry", "./no-such-entry", 25},
                             {"slow entry", "./slow.sh", 5}};
    // The fixed seed gives the same sequence of delays every time with the same standard library,
    // so a failing mix of timings can be tried again.
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> delay_ms(0, 40);
    for (const Entry& entry : entries) {
        for (const Key& key : kKeys) {
            int lost = 0;
            for (int attempt = 0; attempt < entry.tries; ++attempt) {
                const TempDir dir;
                write_tour(dir);
                // `exec` puts sleep in the shell's place, so the signal meets one process and not
                // a shell waiting for a child.
                dir.write_script("slow.sh", "#!/bin/sh\nexec sleep 30\n");
                TerminalSession terminal(quvo_judging(entry.path), dir.path());
                ASSERT_TRUE(terminal.wait_for(e2e::kQuestion, 10s)) << terminal.shown();
                terminal.type("-1\r");
                ASSERT_TRUE(terminal.wait_for(e2e::kPleaseWait.substr(0, 23), 10s));
                std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
                terminal.type(std::string(1, key.key));
                const fixture::RunResult result = terminal.finish(10s);
                // An ordinary exit counts as lost too, whatever its status: quvo must be ended by
                // the signal itself. Counting instead of stopping at the first failure lets the
                // message say how often it happens.
                if (result.timed_out || result.signal != key.signal) {
                    ++lost;
                }
            }
            EXPECT_EQ(lost, 0) << key.name << " with the " << entry.name << ": " << lost << " of "
                               << entry.tries << " presses did not end quvo by "
                               << strsignal(key.signal);
        }
    }
}

TEST(Terminal, EndingQuvoEndsEveryProcessOfTheRunsFirst) {
    if (fixture::testing_windows_build()) {
        GTEST_SKIP() << "POSIX terminals";
    }
    if (const std::string why = e2e::why_runs_cannot_be_tracked(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const struct {
        const char* name;
        std::function<void(TerminalSession&)> end;
        int signal;
    } cases[] = {
        {"Ctrl-C", [](TerminalSession& t) { t.type(std::string(1, fixture::kCtrlC)); }, SIGINT},
        {"Ctrl-\\", [](TerminalSession& t) { t.type(std::string(1, fixture::kCtrlBackslash)); },
         SIGQUIT},
        {"hang-up", [](TerminalSession& t) { t.hang_up(); }, SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        write_tour(dir);
        e2e::write_stubborn_entry(dir);
        TerminalSession terminal(quvo_judging("./stubborn.sh"), dir.path());
        ASSERT_TRUE(terminal.wait_for(e2e::kQuestion, 20s)) << terminal.shown();
        terminal.type("-1\r");
        // Holds the ending back until the entry has written all its expected lines to held.txt; an
        // earlier one would only test a run that is still starting.
        ASSERT_EQ(e2e::wait_for_lines(dir, "held.txt", e2e::kStubbornHeld, 20s),
                  e2e::kStubbornHeld);
        c.end(terminal);
        const fixture::RunResult result = terminal.finish(20s);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.signal, c.signal);
        // Checked as soon as quvo has ended, with no time allowed for stragglers, since the
        // processes must be gone before quvo is.
        EXPECT_EQ(e2e::processes_left(dir), "");
        EXPECT_EQ(e2e::runs_counted(dir), 1U);
    }
}

TEST(Terminal, EntryReadsTheTerminalDuringAPass) {
    if (fixture::testing_windows_build()) {
        GTEST_SKIP() << "POSIX terminals";
    }
    const TempDir dir;
    write_tour(dir);
    // An entry outside the terminal's foreground process group would be stopped here.
    dir.write_script("reader.sh",
                     "#!/bin/sh\n"
                     "echo run >> runs.txt\n"
                     "read line\n"
                     "echo \"got $line\" >> got.txt\n");
    TerminalSession terminal(quvo_judging("./reader.sh"), dir.path());
    ASSERT_TRUE(terminal.wait_for(e2e::kQuestion, 20s)) << terminal.shown();
    terminal.type("1\r");
    // The script writes to runs.txt before it reads, so a counted run means the pass is under way
    // and the next line typed is meant for the entry, not for quvo's question.
    ASSERT_EQ(e2e::wait_for_first_run(dir, 20s), 1U);
    terminal.type("typed for the entry\r");
    ASSERT_TRUE(terminal.wait_for("Performance time: ", 20s)) << terminal.shown();
    ASSERT_TRUE(terminal.wait_for(e2e::kQuestion, 20s)) << terminal.shown();
    terminal.type("0\r");
    const fixture::RunResult result = terminal.finish(20s);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(dir.read("got.txt"), "got typed for the entry\n");
}

TEST(Terminal, CtrlCAtTheQuestionEndsQuvo) {
    if (fixture::testing_windows_build()) {
        GTEST_SKIP() << "POSIX terminals";
    }
    const TempDir dir;
    write_tour(dir);
    TerminalSession terminal(quvo_judging("true"), dir.path());
    ASSERT_TRUE(terminal.wait_for(e2e::kQuestion, 10s));
    terminal.type(std::string(1, fixture::kCtrlC));
    const fixture::RunResult result = terminal.finish(10s);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, SIGINT);
}

TEST(Terminal, RouteTypedAtTheTerminalEndsAtTheFirstEndOfFile) {
    if (fixture::testing_windows_build()) {
        GTEST_SKIP() << "POSIX terminals";
    }
    const TempDir dir;
    dir.write("time.dat", fixture::time_bytes(0, 18));
    // With /dev/stdin as the route, quvo reads the squares from the keyboard. The bytes 0, 0, 1, 2
    // and a line feed arrive: two whole squares and one byte over, so the board shows two turns
    // and the size is 5.
    TerminalSession terminal(fixture::quvo_command({"true", "/dev/stdin", "time.dat"}), dir.path());
    // The squares (0, 0) and (1, 2), each byte typed literally after Ctrl-V, and Enter: a
    // line of five bytes. Ctrl-D on the next line ends the route.
    terminal.type("\x16\x00\x16\x00\x16\x01\x16\x02\r"s);
    // Ctrl-D means end of file only on an empty line, so it is sent apart from the line before. A
    // quvo that read on after that first end of file would wait for more keys and run into the 5 s
    // limit.
    std::this_thread::sleep_for(50ms);
    terminal.type(std::string(1, fixture::kCtrlD));
    const fixture::RunResult result = terminal.finish(5s);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0);
    const std::string out = fixture::without_carriage_returns(result.out);
    const std::string judged =
        fixture::board_text({{0, 0}, {1, 2}}) + e2e::recorded("1.0") + e2e::size_message("5");
    // Searched for and not compared whole, because the terminal may also show the echo of the
    // typed keys.
    EXPECT_NE(out.find(judged), std::string::npos) << out;
}

}  // namespace

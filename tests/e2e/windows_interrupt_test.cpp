// The Windows build on Ctrl-C, under Wine: typed into the terminal that Wine runs in, at
// the question and during a run that never ends, and a run that ends as Ctrl-C ends a
// program. quvo then prints nothing more, ends with STATUS_CONTROL_C_EXIT, and leaves no
// run of its entry behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "e2e/e2e.h"
#include "support/terminal.h"

namespace {

using e2e::runs_counted;
using e2e::windows_path;
using fixture::TempDir;

constexpr unsigned kControlCExit = 0xC000013AU;
// Wine hands the low byte of the Windows exit status to the Unix side.
constexpr int kControlCExitSeen = static_cast<int>(kControlCExit & 0xFFU);

// What Wine's console shows of a text: it draws every character between escape
// sequences, and blanks as cursor moves.
std::string without_escapes(const std::string& shown) {
    static const std::regex escape("\x1b\\[[0-9;?]*[A-Za-z]");
    return std::regex_replace(shown, escape, "");
}

// A program of the Windows build's own test helpers, which lie beside quvo.exe.
std::filesystem::path windows_helper(const char* name) {
    const char* binary = std::getenv("QUVO_TEST_BINARY");
    return binary == nullptr ? std::filesystem::path()
                             : std::filesystem::path(binary).parent_path() / name;
}

bool have_helpers(std::initializer_list<const char*> names) {
    if (!fixture::testing_windows_build()) {
        return false;
    }
    for (const char* name : names) {
        if (!std::filesystem::exists(windows_helper(name))) {
            return false;
        }
    }
    return true;
}

// quvo.exe with `args`, started by with_interpreter with COMSPEC set to `interpreter`.
std::vector<std::string> quvo_with_interpreter(const std::string& interpreter,
                                               const std::vector<std::string>& args) {
    std::vector<std::string> command = {std::getenv("QUVO_TEST_LAUNCHER"),
                                        windows_helper("with_interpreter.exe").string(),
                                        interpreter, windows_path(std::getenv("QUVO_TEST_BINARY"))};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// Lines that stuck_entry has beaten in `dir`.
std::size_t beats(const TempDir& dir) {
    const std::string text = fixture::read_file(dir.path() / "beats.txt");
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Whether a stuck_entry still beats in `dir`, once a run that is being ended has had the
// time to end.
bool still_beats(const TempDir& dir) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t before = beats(dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return beats(dir) != before;
}

// `command` run by a shell that outlives it, writing its exit status to quvo-status.
// When the first program of a terminal ends, the system hangs up every program still
// on it; the shell stays, so that what quvo leaves running can be seen. It takes
// Ctrl-C as a signal of its own and goes on.
std::vector<std::string> kept_on_terminal(const std::vector<std::string>& command) {
    std::vector<std::string> shell = {
        "sh", "-c", "trap : INT; \"$@\"; echo $? >quvo-status; exec sleep 60", "sh"};
    shell.insert(shell.end(), command.begin(), command.end());
    return shell;
}

// The status that kept_on_terminal wrote in `dir`, once there: -1 at the deadline.
int wait_for_status(const TempDir& dir, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string status = fixture::read_file(dir.path() / "quvo-status");
        if (!status.empty() && status.back() == '\n') {
            return std::stoi(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

TEST(WindowsInterrupt, CtrlCEndsQuvoAndItsRunWithNothingMorePrinted) {
    if (!have_helpers({"stuck_entry.exe", "with_interpreter.exe"})) {
        GTEST_SKIP() << "runs against the Windows build, with its helpers beside quvo.exe";
    }
    // Typed into the terminal that Wine runs in: Wine turns the terminal's SIGINT into the
    // console's Ctrl-C event, for every process on the console. The entry takes no notice.
    // Wine's cmd.exe dies of it and leaves the entry to quvo's job; an interpreter that
    // holds on as well leaves nothing but quvo's own handling to end the pass. The pass is
    // of one run: a quvo that went on once the run had ended would print its time.
    const std::string entry = windows_path(windows_helper("stuck_entry.exe"));
    const std::vector<std::string> args = {entry, "route.dat", "time.dat"};
    const struct {
        const char* name;
        std::vector<std::string> command;
        const char* answer;  // "" to type Ctrl-C at the question
    } cases[] = {
        {"during a pass, through cmd.exe", fixture::quvo_command(args), "1\r"},
        {"during a pass, through an interpreter that holds on", quvo_with_interpreter(entry, args),
         "1\r"},
        {"at the question", fixture::quvo_command(args), ""},
    };
    for (const auto& c : cases) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(std::string(c.name) + ", attempt " + std::to_string(attempt));
            const TempDir dir;
            e2e::write_tour(dir);
            fixture::TerminalSession terminal(kept_on_terminal(c.command), dir.path());
            // Wine's console leaves line mode only once it reads; a line typed before
            // that reaches it with Enter turned into a line feed, which it takes as a key.
            ASSERT_TRUE(terminal.wait_until(
                [&terminal](const std::string& shown) {
                    return without_escapes(shown).find("Exit)") != std::string::npos &&
                           terminal.reads_keys();
                },
                std::chrono::seconds(20)));
            const bool in_pass = *c.answer != '\0';
            if (in_pass) {
                terminal.type(c.answer);
                ASSERT_EQ(e2e::wait_for_first_run(dir, std::chrono::seconds(30)), 1U);
            }
            terminal.type(std::string(1, fixture::kCtrlC));
            EXPECT_EQ(wait_for_status(dir, std::chrono::seconds(10)), kControlCExitSeen);
            EXPECT_FALSE(still_beats(dir));
            EXPECT_EQ(runs_counted(dir), in_pass ? 1U : 0U);
            // All that quvo showed, then nothing more after the question it was at.
            terminal.wait_until([](const std::string&) { return false; },
                                std::chrono::milliseconds(200));
            const std::string shown = without_escapes(terminal.shown());
            const std::size_t asked = shown.find("Exit)");
            ASSERT_NE(asked, std::string::npos);
            const std::string after_question = shown.substr(asked);
            EXPECT_EQ(after_question.find("Performance time"), std::string::npos) << shown;
            EXPECT_EQ(after_question.find("Exit)", 1), std::string::npos) << shown;
        }
    }
}

TEST(WindowsInterrupt, RunEndedAsByCtrlCEndsQuvoWithNothingMorePrinted) {
    if (!have_helpers({"interrupted_interpreter.exe", "with_interpreter.exe"})) {
        GTEST_SKIP() << "runs against the Windows build, with its helpers beside quvo.exe";
    }
    // The interpreter ends as the console's Ctrl-C ends it, before quvo's handler could
    // run; here the handler never runs at all. The answers ask for more runs and passes,
    // and the input ends after them.
    const TempDir dir;
    e2e::write_tour(dir);
    const std::string interpreter = windows_path(windows_helper("interrupted_interpreter.exe"));
    const fixture::RunResult result = fixture::run_program(
        quvo_with_interpreter(interpreter, {"entry.bat", "route.dat", "time.dat"}),
        fixture::in_dir(dir.path(), "3\n2\n"));
    EXPECT_EQ(fixture::without_carriage_returns(result.out),
              e2e::tour_dialogue(0) + e2e::kPleaseWait);
    EXPECT_EQ(result.exit_code, kControlCExitSeen);
    EXPECT_EQ(runs_counted(dir), 1U);
}

}  // namespace

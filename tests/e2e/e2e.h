// Shared pieces of the tests that run the built quvo: the texts it prints and a runner
// that compares line ends as the POSIX console writes them.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/process.h"

namespace e2e {

inline const std::string kUsage = "Usage: quvo.exe entry.com route.dat time.dat\n";
inline const std::string kCongratulation = "Congratulations!!! You find the solution!!!\n";
inline const std::string kQuestion = "\nEnter number of repetitions (0 for Exit) ";
inline const std::string kPleaseWait = "Please wait a minute...\n";

inline std::string recorded(const char* seconds) {
    return std::string("Performance time: ") + seconds + " seconds.\n";
}

inline std::string size_message(const std::string& bytes) {
    return "Incorrect route file size: " + bytes + " bytes\n";
}

// Runs quvo with `args`. The Windows build's CR LF line ends are compared as LF.
inline fixture::RunResult run_quvo(const std::vector<std::string>& args,
                                   const fixture::RunOptions& options) {
    fixture::RunResult result = fixture::run_program(fixture::quvo_command(args), options);
    if (fixture::testing_windows_build()) {
        result.out = fixture::without_carriage_returns(result.out);
    }
    return result;
}

// What quvo prints for the tour from (0, 0) with a time file of 1000 and 1182 ticks (10.0
// seconds) when its dialogue makes `passes` passes: the board, the recorded time, the
// congratulation, each pass with its time masked as mask_pass_times does, and the last
// question.
std::string tour_dialogue(std::size_t passes);

// The benchmark's time lines with their eight-decimal value replaced by "#", since wall
// time varies from run to run.
std::string mask_pass_times(const std::string& text);

// route.dat with the tour from (0, 0) and time.dat with 1000 and 1182 ticks, in `dir`.
void write_tour(const fixture::TempDir& dir);

// Lines in `dir`'s runs.txt, where the test entries count their runs.
std::size_t runs_counted(const fixture::TempDir& dir);

// Lines in the file `name` in `dir`, where a test entry's processes note themselves.
std::size_t lines_in(const fixture::TempDir& dir, const std::string& name);

// Waits up to `timeout` for the file `name` in `dir` to hold `lines` lines; the count then.
std::size_t wait_for_lines(const fixture::TempDir& dir, const std::string& name, std::size_t lines,
                           std::chrono::milliseconds timeout);

// Waits up to `timeout` for an entry to count its first run in `dir`; the count then.
std::size_t wait_for_first_run(const fixture::TempDir& dir, std::chrono::milliseconds timeout);

// How many processes the stubborn entry starts beside itself.
inline constexpr std::size_t kStubbornHeld = 3;

// ./stubborn.sh in `dir`: an entry that ignores SIGINT, SIGQUIT, SIGTERM and SIGHUP,
// counts its run in runs.txt and starts kStubbornHeld processes that a shell's end leaves
// running: one in a session of its own (setsid), one whose parent ended at once (a double
// fork) and a plain background job. Each ignores the same signals, notes its pid in
// held.txt and, 30 s later, would write late.txt.
void write_stubborn_entry(const fixture::TempDir& dir);

// Why a test of the processes that quvo's runs leave behind, or of the signals they inherit,
// cannot run here, or "": qemu-user (7.2) keeps quvo from reaping orphans (they go to
// init) and starts every program with the default action for signals quvo ignores.
std::string why_runs_cannot_be_tracked();

// The processes still running in `dir`, one line each, or ""; each of them is killed.
std::string processes_left(const fixture::TempDir& dir);

// A path as the Windows build under Wine sees it: the Unix root is drive Z:.
std::string windows_path(const std::filesystem::path& path);

}  // namespace e2e

// Inputs from broken or hostile entries: each gets its clear outcome, and none crashes or
// hangs quvo.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "e2e/e2e.h"

namespace {

using e2e::recorded;
using e2e::size_message;
using fixture::board_text;
using fixture::TempDir;

// These constants build on one another and are initialized from top to bottom, so their order
// matters.
const std::vector<fixture::Sq> kTour = fixture::tour_from(0, 0);
const std::string kTourBytes = fixture::route_bytes(kTour);
const std::string kTenSeconds = recorded("10.0");
const std::string kEmptyRoute = board_text({}) + kTenSeconds + size_message("0");

// One input and its full outcome. An empty `setup` leaves the standard files as they are. When
// `args` starts with "bash" it is a complete command line; otherwise it holds quvo's arguments.
struct Case {
    const char* name;
    std::function<void(const TempDir&)> setup;  // after route.dat and time.dat are written
    std::vector<std::string> args;
    std::string input;
    std::string out;  // with the benchmark's time values masked
    int status;
    bool posix_only = false;  // devices, pipes and shell scripts of a POSIX system
};

void remove_route(const TempDir& dir) {
    std::filesystem::remove(dir.path() / "route.dat");
}

// The lambda keeps its own copy of `bytes`, since it runs long after this call has returned.
std::function<void(const TempDir&)> time_file(std::string bytes) {
    return [bytes](const TempDir& dir) { dir.write("time.dat", bytes); };
}

std::string long_entry_path() {
    std::string path;
    // Stops at 4098 characters, so with "entry.sh" the path has 4106. Each "./" stays in the same
    // folder, so the path still names entry.sh there.
    while (path.size() <= 4096) {
        path += "./";
    }
    return path + "entry.sh";
}

// quvo started by bash as "$@" in `script`, so that bash can give it a pipe as a path.
std::vector<std::string> through_bash(const std::string& script) {
    // The second "bash" becomes $0 of the script, so that "$@" starts with quvo's own command and
    // loses no word of it.
    std::vector<std::string> argv{"bash", "-c", script, "bash"};
    const std::vector<std::string> quvo = fixture::quvo_command({});
    argv.insert(argv.end(), quvo.begin(), quvo.end());
    return argv;
}

// Builds the fixed cases, then adds one for each length of a time file. A case whose input is
// empty or runs out ends at the last question with status 0 if the tour was complete.
std::vector<Case> cases() {
    const std::vector<std::string> args{"entry.sh", "route.dat", "time.dat"};
    std::vector<Case> all = {
        {"route is a directory",
         [](const TempDir& dir) {
             // The file has to go first: a directory cannot be created over it.
             remove_route(dir);
             std::filesystem::create_directory(dir.path() / "route.dat");
         },
         args, "", "Can't open file route.dat\n", 1},
        {"route is /dev/null",
         nullptr,
         {"entry.sh", "/dev/null", "time.dat"},
         "",
         kEmptyRoute,
         0,
         true},
        {"route is /dev/zero",
         nullptr,
         {"entry.sh", "/dev/zero", "time.dat"},
         "",
         kEmptyRoute,
         0,
         true},
        {"sparse 5 GiB route",
         [](const TempDir& dir) {
             // Extends the file with zeros after the 128 bytes of the tour, so the board is still
             // full and only the size is wrong. The 64-bit operand is needed because 5 << 30 does
             // not fit in an int.
             ASSERT_EQ(truncate((dir.path() / "route.dat").c_str(), std::int64_t{5} << 30), 0);
         },
         args, "", board_text(kTour) + kTenSeconds + size_message("5368709120"), 0},
        {"sparse 3 GiB time file",
         [](const TempDir& dir) {
             // The two counts at the start stay in place, so the time is still 10.0 whatever
             // follows them.
             ASSERT_EQ(truncate((dir.path() / "time.dat").c_str(), std::int64_t{3} << 30), 0);
         },
         args, "0\n", e2e::tour_dialogue(0), 0},
        {"route through a pipe", nullptr,
         through_bash("exec \"$@\" entry.sh <(cat route.dat) time.dat"), "", e2e::tour_dialogue(0),
         0, true},
        {"short route through a pipe", time_file(fixture::time_bytes(0, 18)),
         through_bash("exec \"$@\" entry.sh <(head -c 7 route.dat) time.dat"), "",
         board_text(fixture::first(kTour, 3)) + recorded("1.0") + size_message("7"), 0, true},
        {"route path holding conversions",
         [](const TempDir& dir) {
             // The file is really named "%s%n". Its four bytes are two squares, so the board shows
             // those two and the size message says 4.
             dir.write("%s%n", fixture::route_bytes(fixture::first(kTour, 2)));
         },
         {"entry.sh", "%s%n", "time.dat"},
         "",
         board_text(fixture::first(kTour, 2)) + kTenSeconds + size_message("4"),
         0},
        {"absent route path holding conversions",
         nullptr,
         {"entry.sh", "%s%n%p", "time.dat"},
         "",
         "Can't open file %s%n%p\n",
         1},
        {"time file is a directory",
         [](const TempDir& dir) {
             // An unreadable time file is expected to count as 0.0 seconds, with the route judged
             // as usual.
             std::filesystem::remove(dir.path() / "time.dat");
             std::filesystem::create_directory(dir.path() / "time.dat");
         },
         args, "", board_text(kTour) + recorded("0.0") + e2e::kCongratulation + e2e::kQuestion, 0},
        {"time file absent",
         [](const TempDir& dir) { std::filesystem::remove(dir.path() / "time.dat"); }, args, "",
         board_text(kTour) + recorded("0.0") + e2e::kCongratulation + e2e::kQuestion, 0},
        {"entry path over 4096 characters",
         nullptr,
         {long_entry_path(), "route.dat", "time.dat"},
         "2\n",
         e2e::tour_dialogue(1),
         0},
        {"route removed by the entry between runs",
         [](const TempDir& dir) {
             // The first pass deletes both files, yet the second is expected to go through: the
             // verdict was given before the benchmark and the passes do not need the files.
             dir.write_script("entry.sh", "#!/bin/sh\nrm -f route.dat time.dat\n");
         },
         {"./entry.sh", "route.dat", "time.dat"},
         "2\n3\n",
         e2e::tour_dialogue(2),
         0},
    };
    // Time files of every length from 0 to 12 bytes: start 16, end 0x030201C6, then junk.
    const std::string time_bytes("\x10\x00\x00\x00\xC6\x01\x02\x03\x99\x99\x99\x99", 12);
    // Indexed by length. Missing bytes count as zero: with 1 to 4 bytes the end is 0, and 0 - 16
    // wraps to 235903196.2 s. With 5 bytes the end is 0xC6, or 198, and 182 ticks give 10.0. With
    // 6 it is 0x01C6, and 438 ticks give 24.1. From 8 bytes on the value stays the same, as the
    // junk is not read.
    const char* seconds[] = {
        "0.0",    "235903196.2", "235903196.2", "235903196.2", "235903196.2", "10.0",     "24.1",
        "7223.3", "2771713.8",   "2771713.8",   "2771713.8",   "2771713.8",   "2771713.8"};
    for (std::size_t length = 0; length <= 12; ++length) {
        all.push_back(
            {"time file of some length",
             time_file(time_bytes.substr(0, length)),
             {"entry.sh", "route.dat", "time.dat"},
             "0\n",
             board_text(kTour) + recorded(seconds[length]) + e2e::kCongratulation + e2e::kQuestion,
             0});
    }
    return all;
}

TEST(HostileInput, EachGetsItsClearOutcome) {
    for (const Case& c : cases()) {
        // The cut to 40 characters keeps the 4106-character path out of the failure message.
        SCOPED_TRACE(testing::Message() << c.name << " (" << c.args[0].substr(0, 40) << ")");
        if (c.posix_only && fixture::testing_windows_build()) {
            continue;
        }
        // A fresh folder for each case, since the setups delete and replace files.
        const TempDir dir;
        dir.write("route.dat", kTourBytes);
        dir.write("time.dat", fixture::time_bytes(1000, 1182));
        dir.write_script("entry.sh", "#!/bin/sh\necho run >> runs.txt\n");
        // Runs after the standard files exist, so that it can remove or overwrite them; calling an
        // empty std::function would throw.
        if (c.setup) {
            c.setup(dir);
        }
        const bool direct = c.args[0] != "bash";
        fixture::RunOptions options = fixture::in_dir(dir.path(), c.input);
        // Turns a hang into a failure of this one case after ten seconds.
        options.timeout = std::chrono::milliseconds(10000);
        // The bash cases already contain quvo's command, so they bypass run_quvo. They are all
        // posix_only, so the line-end conversion it does for the Windows build is not missed.
        const auto result =
            direct ? e2e::run_quvo(c.args, options) : fixture::run_program(c.args, options);
        EXPECT_FALSE(result.timed_out);
        // A crash would show here as the signal that ended the process.
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(e2e::mask_pass_times(result.out), c.out);
        EXPECT_EQ(result.exit_code, c.status);
    }
}

}  // namespace

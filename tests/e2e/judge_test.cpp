// The judge as a user runs it: every outcome, byte for byte, with its exit status.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "e2e/e2e.h"

namespace {

using e2e::recorded;
using e2e::size_message;
using fixture::board_text;
using fixture::first;
using fixture::route_bytes;
using fixture::Sq;
using fixture::with_turn;

// Runs quvo in fresh temporary folders and checks what it prints and the status it ends with. The
// tests lay out the route and time files first, since quvo reads them from its working folder,
// then choose the input and where standard output goes, run it and compare. Most routes are cut or
// altered from the one tour kept here, and the expected boards come from the same squares. Later
// tests make standard output fail, on write or only on close, and expect status 2 whatever the
// route deserved.
const std::vector<Sq> kTour = fixture::tour_from(0, 0);
const std::vector<std::string> kArgs = {"entry", "route.dat", "time.dat"};
const std::string kTenSeconds = recorded("10.0");

// `args`, `route` and `input` are what a run gets, `out` and `status` what it must give. Rows
// without typed answers leave out `input`.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> route;  // route.dat, or none
    std::string out;
    int status;
    std::string input = "";
};

// Expected for a 128-byte and a 100-byte route alike: a fault is reported even where the size is
// wrong too.
const std::string kFault10 = "Error in 10 turn. Jump out of board. Can't move to (10, 3).\n";

// A board stops before the first faulty turn, so a fault at turn 10 shows nine squares. Squares
// past the 64th are not judged: 200 bytes are 128 of tour and 72 bytes of 9, and although (9, 9)
// is off the board, only the size is reported. A wrong size ends with status 0, a fault with
// status 1, and a route that cannot be opened gives no board.
const Case kCases[] = {
    {"no arguments", {}, route_bytes(kTour), e2e::kUsage, 1},
    {"two arguments", {"entry", "route.dat"}, route_bytes(kTour), e2e::kUsage, 1},
    {"four arguments",
     {"entry", "route.dat", "time.dat", "more"},
     route_bytes(kTour),
     e2e::kUsage,
     1},
    {"route file absent", kArgs, std::nullopt, "Can't open file route.dat\n", 1},
    {"route path with format characters",
     {"entry", "%s%n%d.dat", "time.dat"},
     std::nullopt,
     "Can't open file %s%n%d.dat\n",
     1},
    {"100 bytes of 50 sound turns", kArgs, route_bytes(first(kTour, 50)),
     board_text(first(kTour, 50)) + kTenSeconds + size_message("100"), 0},
    {"empty route file", kArgs, "", board_text({}) + kTenSeconds + size_message("0"), 0},
    {"129 bytes holding a tour", kArgs, route_bytes(kTour) + "\x01",
     board_text(kTour) + kTenSeconds + size_message("129"), 0},
    {"200 bytes starting with a tour", kArgs, route_bytes(kTour) + std::string(72, '\x09'),
     board_text(kTour) + kTenSeconds + size_message("200"), 0},
    {"fault at turn 10 of 128 bytes", kArgs, route_bytes(with_turn(kTour, 10, {10, 3})),
     board_text(first(kTour, 9)) + kTenSeconds + kFault10, 1},
    {"fault at turn 10 of 100 bytes", kArgs, route_bytes(first(with_turn(kTour, 10, {10, 3}), 50)),
     board_text(first(kTour, 9)) + kTenSeconds + kFault10, 1},
    {"move to an occupied cell", kArgs, route_bytes({{0, 0}, {1, 2}, {0, 0}}),
     board_text({{0, 0}, {1, 2}}) + kTenSeconds +
         "Error in 3 turn. Move to occupied cell. From (1, 2) to (0, 0).\n",
     1},
    {"straight move of three", kArgs, route_bytes({{0, 0}, {0, 3}}),
     board_text({{0, 0}}) + kTenSeconds +
         "Error in 2 turn. Incorrect move for Knight. From (0, 0) to (0, 3).\n",
     1},
    // A text-mode read would turn CR LF into LF, or take byte 26 for the end of the file.
    {"carriage return and line feed as a square", kArgs, route_bytes({{13, 10}}),
     board_text({}) + kTenSeconds + "Error in 1 turn. Jump out of board. Can't move to (13, 10).\n",
     1},
    {"end-of-file byte as a square", kArgs, route_bytes({{0, 0}, {1, 2}, {26, 26}, {0, 0}}),
     board_text({{0, 0}, {1, 2}}) + kTenSeconds +
         "Error in 3 turn. Jump out of board. Can't move to (26, 26).\n",
     1},
    {"complete tour, input ends", kArgs, route_bytes(kTour),
     board_text(kTour) + kTenSeconds + e2e::kCongratulation + e2e::kQuestion, 0},
    {"complete tour, answer 0", kArgs, route_bytes(kTour),
     board_text(kTour) + kTenSeconds + e2e::kCongratulation + e2e::kQuestion, 0, "0\n"},
    // A 16-bit size would wrap 65664 to 128 and pass this as a tour.
    {"65536 + 128 bytes holding a tour", kArgs, route_bytes(kTour) + std::string(65536, '\0'),
     board_text(kTour) + kTenSeconds + size_message("65664"), 0},
    {"32768 bytes holding a tour", kArgs, route_bytes(kTour) + std::string(32768 - 128, '\0'),
     board_text(kTour) + kTenSeconds + size_message("32768"), 0},
};

TEST(Judge, EveryOutcomeByteForByte) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const fixture::TempDir dir;
        dir.write("time.dat", fixture::time_bytes(1000, 1182));
        // Tests whether a route is given, not whether it has bytes: "" writes an empty file and
        // expects size 0, while std::nullopt leaves the file absent.
        if (c.route) {
            dir.write("route.dat", *c.route);
        }
        const auto result = e2e::run_quvo(c.args, fixture::in_dir(dir.path(), c.input));
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exit_code, c.status);
    }
}

// Expects the same message as for an absent file. On Linux, fopen opens a directory for reading
// and only the later read fails, so a null check on its result would not catch this case.
TEST(Judge, RouteThatIsADirectoryCannotBeOpened) {
    const fixture::TempDir dir;
    std::filesystem::create_directory(dir.path() / "route.dat");
    dir.write("time.dat", fixture::time_bytes(1000, 1182));
    const auto result = e2e::run_quvo(kArgs, fixture::in_dir(dir.path()));
    EXPECT_EQ(result.out, "Can't open file route.dat\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 1);
}

TEST(Judge, TimeFileVariantsKeepTheRunGoing) {
    struct TimeCase {
        const char* name;
        std::optional<std::string> time;
        const char* seconds;
    };
    // The difference of the two counters is the time spent. The six bytes end inside the second
    // counter: 0x12 is 18 ticks, shown as 1.0. From 0xFFFFFFA0 to 86 the counter passes zero, 96
    // ticks before it and 86 after, which makes 182 or 10.0 seconds. 1048576 is 16 times 65536, so
    // a difference cut to 16 bits would show 0.0.
    const TimeCase cases[] = {
        {"absent", std::nullopt, "0.0"},
        {"empty", "", "0.0"},
        {"six bytes", std::string("\x00\x00\x00\x00\x12\x00", 6), "1.0"},
        {"counter wrapped", fixture::time_bytes(0xFFFFFFA0U, 86), "10.0"},
        {"over 65536 ticks", fixture::time_bytes(0, 1048576), "57593.6"},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fixture::TempDir dir;
        dir.write("route.dat", route_bytes(first(kTour, 3)));
        if (c.time) {
            dir.write("time.dat", *c.time);
        }
        const auto result = e2e::run_quvo(kArgs, fixture::in_dir(dir.path()));
        EXPECT_EQ(result.out,
                  board_text(first(kTour, 3)) + recorded(c.seconds) + size_message("6"));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exit_code, 0);
    }
}

// Under Wine too: the Windows build writes to the same full or closed descriptor.
TEST(Judge, LostReportEndsWithItsOwnStatus) {
    // An entry that does nothing: `true`, or for cmd.exe, which knows no `true`, an empty
    // batch file.
    const bool windows = fixture::testing_windows_build();
    const std::string entry = windows ? "true.bat" : "true";
    struct LostCase {
        const char* name;
        std::vector<std::string> args;
        std::string route;
        std::string input;
    };
    // With a working output these runs would not agree on a status: kCases has 1 for the usage
    // line and a faulty route, 0 for a wrong size and answer 0. Here all of them must end with 2.
    const LostCase cases[] = {
        {"usage", {}, route_bytes(kTour), ""},
        {"faulty route",
         {entry, "route.dat", "time.dat"},
         route_bytes(first(kTour, 1)) + "\x09\x09",
         ""},
        {"wrong size", {entry, "route.dat", "time.dat"}, route_bytes(first(kTour, 5)), ""},
        {"complete tour, answer 0", {entry, "route.dat", "time.dat"}, route_bytes(kTour), "0\n"},
        {"complete tour, a pass", {entry, "route.dat", "time.dat"}, route_bytes(kTour), "2\n"},
    };
    // The two ways fail differently: /dev/full accepts being opened but refuses written data for
    // lack of space, while a closed descriptor cannot be written to at all.
    for (const fixture::Stdout stdout_to : {fixture::Stdout::full, fixture::Stdout::closed}) {
        for (const LostCase& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.name
                         << (stdout_to == fixture::Stdout::full ? ", output to /dev/full"
                                                                : ", output closed"));
            const fixture::TempDir dir;
            dir.write("route.dat", c.route);
            dir.write("time.dat", fixture::time_bytes(1000, 1182));
            if (windows) {
                dir.write(entry, "@echo off\r\n");
            }
            fixture::RunOptions options = fixture::in_dir(dir.path(), c.input);
            options.stdout_to = stdout_to;
            const auto result = e2e::run_quvo(c.args, options);
            const std::string err =
                windows ? fixture::without_carriage_returns(result.err) : result.err;
            EXPECT_EQ(err, "quvo: cannot write to standard output\n");
            EXPECT_EQ(result.exit_code, 2);
        }
    }
}

// close_failing_fs mounted on a folder of its own for the life of the object: its one file,
// `report()`, takes every write and fails every close.
class CloseFailingMount {
  public:
    CloseFailingMount() {
        if (std::string(CLOSE_FAILING_FS).empty()) {
            why_not_ = "built without libfuse3";
            return;
        }
        // `-f` keeps the FUSE server in the foreground, so the pid in server_ stays the server's
        // own. As a daemon it would leave that process, and the destructor could not wait for it.
        server_ = fixture::start_program({CLOSE_FAILING_FS, "-f", "-s", mount_.path().string()},
                                         fixture::in_dir(mount_.path()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        struct stat info {};
        // The folder starts out empty, so `report` can be found only once the file system is
        // mounted on it.
        while (stat(report().c_str(), &info) != 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                why_not_ = "no FUSE mount here (needs /dev/fuse and the right to mount)";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Also cleans up after a timeout, when a server may be running without a usable mount. The
    // body runs before the members are destroyed, so the unmount precedes the end of mount_. `-z`
    // detaches even a busy mount, and starting in `/` keeps fusermount3 itself out of it.
    ~CloseFailingMount() {
        if (server_.pid > 0) {
            fixture::run_program({"fusermount3", "-u", "-z", mount_.path().string()},
                                 fixture::in_dir("/"));
            fixture::finish_program(server_, std::chrono::seconds(5));
        }
    }
    // A copy would unmount the same folder and wait for the same server a second time.
    CloseFailingMount(const CloseFailingMount&) = delete;
    CloseFailingMount& operator=(const CloseFailingMount&) = delete;

    // Why the file system is not there, or empty.
    const std::string& why_not() const { return why_not_; }
    std::filesystem::path report() const { return mount_.path() / "report"; }

  private:
    fixture::TempDir mount_;
    fixture::Child server_;
    std::string why_not_;
};

TEST(Judge, ErrorThatOnlyTheCloseReportsIsALostReport) {
    if (fixture::testing_windows_build()) {
        GTEST_SKIP() << "a POSIX file system";
    }
    // One mount serves both cases, so the second comparison holds only if nothing of the first
    // report is left in the file.
    const CloseFailingMount mount;
    if (!mount.why_not().empty()) {
        GTEST_SKIP() << mount.why_not();
    }
    const struct {
        const char* name;
        std::string route;
        std::string input;
        std::string out;
    } cases[] = {
        {"faulty route", route_bytes(first(kTour, 1)) + "\x09\x09", "",
         board_text(first(kTour, 1)) + kTenSeconds +
             "Error in 2 turn. Jump out of board. Can't move to (9, 9).\n"},
        {"complete tour, a pass", route_bytes(kTour), "2\n", e2e::tour_dialogue(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fixture::TempDir dir;
        dir.write("route.dat", c.route);
        dir.write("time.dat", fixture::time_bytes(1000, 1182));
        fixture::RunOptions options = fixture::in_dir(dir.path(), c.input);
        options.stdout_to = fixture::Stdout::file;
        options.stdout_file = mount.report();
        const auto result = e2e::run_quvo({"true", "route.dat", "time.dat"}, options);
        // Every write arrived; only the close failed.
        EXPECT_EQ(e2e::mask_pass_times(fixture::read_file(mount.report())), c.out);
        EXPECT_EQ(result.err, "quvo: cannot write to standard output\n");
        EXPECT_EQ(result.exit_code, 2);
    }
}

}  // namespace

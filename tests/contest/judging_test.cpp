// Judging a run: its files through quvo's own library, exactly as quvo words them, and
// the verdict from how the run ended.
#include "contest/judging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using fixture::Sq;
using quvo::contest::RouteOutcome;
using quvo::contest::RunEnd;
using quvo::contest::Verdict;

// A full tour that starts on (0, 0), shared by the tests below and never changed: the faulty
// routes are made from altered copies. At two bytes a turn its 64 turns fill 128 bytes.
const std::vector<Sq> kTour = fixture::tour_from(0, 0);

TEST(ContestJudging, RouteFilesAreJudgedInQuvosWords) {
    // The square that the third turn leaves from. It depends on the tour that the fixture builds,
    // so the expected message takes it from here.
    const Sq second = kTour[1];
    // The line and the board are both empty when the route is complete, missing or unreadable;
    // there is a board only where the file could be read and was found wanting.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> leave;  // what the run leaves in its folder
        RouteOutcome outcome;
        std::string line;
        std::string board;
    };
    // The bytes are captured by value because the returned function runs later, when the argument
    // is gone.
    const auto route = [](const std::string& bytes) {
        return [bytes](const fs::path& dir) { fixture::write_file(dir / "route.dat", bytes); };
    };
    // Turns count from 1, and the board shows the turns before the first fault: with turn 3
    // spoiled, the first 2 are drawn. When only the size is wrong, the sound turns are still
    // drawn: ten of them are 20 bytes, and a full tour with one extra byte is 129.
    const std::vector<Case> cases = {
        {"complete tour", route(fixture::route_bytes(kTour)), RouteOutcome::complete, "", ""},
        {"off the board", route(fixture::route_bytes(fixture::with_turn(kTour, 1, {8, 0}))),
         RouteOutcome::faulty, "Error in 1 turn. Jump out of board. Can't move to (8, 0).",
         fixture::board_text({})},
        {"no knight's move", route(fixture::route_bytes(fixture::with_turn(kTour, 2, {0, 3}))),
         RouteOutcome::faulty, "Error in 2 turn. Incorrect move for Knight. From (0, 0) to (0, 3).",
         fixture::board_text(fixture::first(kTour, 1))},
        {"occupied", route(fixture::route_bytes(fixture::with_turn(kTour, 3, {0, 0}))),
         RouteOutcome::faulty,
         "Error in 3 turn. Move to occupied cell. From (" + std::to_string(second.x) + ", " +
             std::to_string(second.y) + ") to (0, 0).",
         fixture::board_text(fixture::first(kTour, 2))},
        {"ten sound turns", route(fixture::route_bytes(fixture::first(kTour, 10))),
         RouteOutcome::wrong_size, "Incorrect route file size: 20 bytes",
         fixture::board_text(fixture::first(kTour, 10))},
        {"a byte too many", route(fixture::route_bytes(kTour) + "x"), RouteOutcome::wrong_size,
         "Incorrect route file size: 129 bytes", fixture::board_text(kTour)},
        {"empty", route(""), RouteOutcome::wrong_size, "Incorrect route file size: 0 bytes",
         fixture::board_text({})},
        {"nothing", [](const fs::path&) {}, RouteOutcome::missing, "", ""},
        {"a folder", [](const fs::path& dir) { fs::create_directory(dir / "route.dat"); },
         RouteOutcome::unreadable, "", ""},
        {"a link to a tour",
         [](const fs::path& dir) {
             fixture::write_file(dir / "real.dat", fixture::route_bytes(kTour));
             // The target is a complete tour, so "unreadable" can only mean that the link was not
             // followed.
             fs::create_symlink(dir / "real.dat", dir / "route.dat");
         },
         RouteOutcome::unreadable, "", ""},
        {"a pipe nobody writes",
         [](const fs::path& dir) { mkfifo((dir / "route.dat").c_str(), 0600); },
         RouteOutcome::unreadable, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that no file from one row is there for the next.
        const fixture::TempDir dir;
        c.leave(dir.path());
        // This has to return for the pipe as well: a plain blocking open for reading would wait
        // forever for a writer.
        const quvo::contest::FilesJudgement files = quvo::contest::judge_files(dir.path());
        EXPECT_EQ(files.route, c.outcome);
        EXPECT_EQ(files.line, c.line);
        EXPECT_EQ(files.board, c.board);
    }
}

TEST(ContestJudging, TimeFilesGiveQuvosRecordedTime) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> leave;
        std::uint32_t start;
        std::uint32_t end;
        double seconds;
    };
    const auto time = [](const std::string& bytes) {
        return [bytes](const fs::path& dir) { fixture::write_file(dir / "time.dat", bytes); };
    };
    // One tick is 65536 / 1193180 s, so 182 ticks are 11927552 / 1193180, about 9.9964 s. In "half
    // a file" only the start, 5, can be read and the end stays 0; 0 - 5 modulo 2^32 is UINT32_MAX
    // - 4 ticks. The product is taken in 64 bits, as it does not fit in 32.
    const std::vector<Case> cases = {
        {"182 ticks", time(fixture::time_bytes(1000, 1182)), 1000, 1182, 11927552.0 / 1193180},
        {"no interval", time(fixture::time_bytes(7, 7)), 7, 7, 0},
        // quvo takes end - start modulo 2^32: one tick across the wrap.
        {"wrapped", time(fixture::time_bytes(UINT32_MAX, 0)), UINT32_MAX, 0, 65536.0 / 1193180},
        {"half a file", time(fixture::time_bytes(5, 9).substr(0, 4)), 5, 0,
         static_cast<double>((std::uint64_t{UINT32_MAX} - 4) * 65536) / 1193180},
        {"none", [](const fs::path&) {}, 0, 0, 0},
        {"a link",
         [](const fs::path& dir) {
             // The target holds 1 and 2, so the zeros expected show that it was not read.
             fixture::write_file(dir / "real.dat", fixture::time_bytes(1, 2));
             fs::create_symlink(dir / "real.dat", dir / "time.dat");
         },
         0, 0, 0},
        {"a pipe nobody writes",
         [](const fs::path& dir) { mkfifo((dir / "time.dat").c_str(), 0600); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fixture::TempDir dir;
        c.leave(dir.path());
        const quvo::contest::FilesJudgement files = quvo::contest::judge_files(dir.path());
        EXPECT_EQ(files.counts.start, c.start);
        EXPECT_EQ(files.counts.end, c.end);
        EXPECT_DOUBLE_EQ(files.recorded_seconds, c.seconds);
    }
}

TEST(ContestJudging, TheRunsEndDecidesBeforeItsFiles) {
    // These limits come back in the details in readable units: 256 << 20 bytes as "256 MiB" and 8
    // << 20 as "8 MiB".
    quvo::contest::Limits limits;
    limits.wall_seconds = 2.5;
    limits.memory_bytes = std::uint64_t{256} << 20;
    limits.file_size_bytes = std::uint64_t{8} << 20;
    quvo::contest::FilesJudgement complete;
    complete.route = RouteOutcome::complete;
    quvo::contest::FilesJudgement faulty;
    faulty.route = RouteOutcome::faulty;
    faulty.line = "Error in 1 turn. Jump out of board. Can't move to (8, 0).";
    quvo::contest::FilesJudgement short_file;
    short_file.route = RouteOutcome::wrong_size;
    short_file.line = "Incorrect route file size: 20 bytes";
    // Left as constructed: a judgement nobody has filled in counts as a run without a route file.
    quvo::contest::FilesJudgement missing;
    quvo::contest::FilesJudgement unreadable;
    unreadable.route = RouteOutcome::unreadable;

    struct Case {
        RunEnd end;
        int status;
        int signal;
        // A reference, so the judgements above must outlive the table.
        const quvo::contest::FilesJudgement& files;
        std::uint32_t run;
        Verdict verdict;
        std::string detail;
    };
    // Files count only after a normal exit with status 0. The rows that end in another way all
    // come with a complete tour, which would be AC on its own, so their verdicts must come from
    // the end of the run. A signal without a known name, such as 77, is given by its number.
    const std::vector<Case> cases = {
        {RunEnd::exited, 0, 0, complete, 1, Verdict::AC, ""},
        {RunEnd::exited, 0, 0, faulty, 1, Verdict::WA,
         "Error in 1 turn. Jump out of board. Can't move to (8, 0). (in run 1)"},
        {RunEnd::exited, 0, 0, short_file, 7, Verdict::WA,
         "Incorrect route file size: 20 bytes (in run 7)"},
        {RunEnd::exited, 0, 0, missing, 3, Verdict::NO, "no route.dat (in run 3)"},
        {RunEnd::exited, 0, 0, unreadable, 1, Verdict::NO,
         "route.dat is not a readable file (in run 1)"},
        {RunEnd::exited, 3, 0, complete, 1, Verdict::RTE, "exit status 3 (in run 1)"},
        {RunEnd::signalled, 0, SIGSEGV, complete, 2, Verdict::RTE, "killed by SIGSEGV (in run 2)"},
        {RunEnd::signalled, 0, 77, complete, 2, Verdict::RTE, "killed by signal 77 (in run 2)"},
        {RunEnd::time_limit, 0, 0, complete, 1, Verdict::TLE, "time limit 2.5 s (in run 1)"},
        {RunEnd::memory_limit, 0, 0, complete, 1, Verdict::MLE, "memory limit 256 MiB (in run 1)"},
        {RunEnd::file_size_limit, 0, 0, complete, 4, Verdict::OLE,
         "file size limit 8 MiB (in run 4)"},
        {RunEnd::sandbox_failed, 0, 0, complete, 1, Verdict::JE,
         "sandbox failed: bwrap ended at once (in run 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail.empty() ? "AC" : c.detail);
        quvo::contest::RunReport report;
        report.end = c.end;
        report.exit_status = c.status;
        report.signal = c.signal;
        // Set in every row, though only the sandbox failure may show it; in the others it must
        // stay out of the detail.
        report.failure = "bwrap ended at once";
        const quvo::contest::RunVerdict verdict =
            quvo::contest::run_verdict(report, c.files, c.run, limits);
        EXPECT_EQ(verdict.verdict, c.verdict);
        EXPECT_EQ(verdict.detail, c.detail);
    }
}

TEST(ContestJudging, ARecordedTimeLongerThanTheRunIsImpossible) {
    constexpr std::int64_t kMillisecond = 1000000;
    // One tick is 65536 / 1193180 s, about 54.9 ms.
    struct Case {
        std::uint32_t start;
        std::uint32_t end;
        std::int64_t wall;
        bool impossible;
    };
    // The recorded time may exceed the real one by up to one tick, because the clock can step just
    // after the start is read. Two ticks are 109.85 ms: a run of 55 ms allows 109.93 ms and
    // passes, one of 54 ms allows 108.93 ms and does not. An end below its start is impossible in
    // itself. Taken modulo 2^32, the wrapped row would be a single tick and would pass.
    const std::vector<Case> cases = {
        {100, 100, 5 * kMillisecond, false},
        {100, 101, 5 * kMillisecond, false},   // one tick across its boundary
        {100, 102, 5 * kMillisecond, true},    // 109.8 ms in a run of 5 ms
        {100, 102, 55 * kMillisecond, false},  // 109.8 ms within 55 ms plus a tick
        {100, 102, 54 * kMillisecond, true},
        {100, 99, 5 * kMillisecond, true},          // the end before its start
        {UINT32_MAX, 0, 5 * kMillisecond, true},    // a wrap, counted as forged
        {0, 182, 10 * 1000 * kMillisecond, false},  // 9.9964 s in 10 s
        {0, 200, 10 * 1000 * kMillisecond, true},   // 10.98 s in 10 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end) + " in " +
                     std::to_string(c.wall) + " ns");
        EXPECT_EQ(quvo::contest::recorded_time_impossible({c.start, c.end}, c.wall), c.impossible);
    }
}

TEST(ContestJudging, TheEndOfTheOutputIsItsLastLines) {
    struct Case {
        std::string output;
        std::size_t lines;
        std::string tail;
    };
    // A newline ends a line and does not start another, so "one\ntwo\n" has two lines and is kept
    // whole. Text after the last newline counts as a line of its own and gets no newline added.
    // Empty lines count too: two of the three in "\n\n\n" are kept.
    const std::vector<Case> cases = {
        {"", 2, ""},
        {"one\n", 2, "one\n"},
        {"one\ntwo\nthree\n", 2, "two\nthree\n"},
        {"one\ntwo\nthree", 2, "two\nthree"},
        {"one\ntwo\n", 2, "one\ntwo\n"},
        {"\n\n\n", 2, "\n\n"},
        {"cut off mid-line, no end", 1, "cut off mid-line, no end"},
        {"a\nb\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(quvo::contest::last_lines(c.output, c.lines), c.tail);
    }
}

}  // namespace

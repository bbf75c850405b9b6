// The benchmark dialogue as a user meets it after a complete tour: the exact texts, the
// number of runs, what reaches the console, and how the entry's path is run.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "e2e/e2e.h"
#include "support/terminal.h"

namespace {

using fixture::TempDir;

using e2e::runs_counted;
using e2e::tour_dialogue;
using e2e::windows_path;
using e2e::write_tour;

// An entry that counts its runs in runs.txt and writes to both of its outputs.
std::filesystem::path write_entry(const TempDir& dir, const std::string& name) {
    return dir.write_script(name,
                            "#!/bin/sh\n"
                            "echo run >> runs.txt\n"
                            "echo entry-stdout\n"
                            "echo entry-stderr >&2\n");
}

std::string repeated(const std::string& text, std::size_t times) {
    std::string all;
    for (std::size_t i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

TEST(BenchmarkDialogue, DialogueRunsTheEntryExactlyAsAnswered) {
    struct Case {
        const char* input;
        std::size_t passes;
        std::size_t runs;
    };
    const Case cases[] = {
        {"", 0, 0},       {"0\n", 0, 0},    {"x\n", 0, 0},       {"1\n", 1, 1},
        {"3\n0\n", 1, 3}, {"3 0", 1, 3},    {"5abc\n", 1, 5},    {"\n\n2\n", 1, 2},
        {"+2\n", 1, 2},   {"2\n3\n", 2, 5}, {"2\nq\n4\n", 1, 2}, {"1\r\n2\r\n", 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.input << '"');
        const TempDir dir;
        write_tour(dir);
        const auto entry = write_entry(dir, "entry.sh");
        const auto result = e2e::run_quvo({entry.string(), "route.dat", "time.dat"},
                                          fixture::in_dir(dir.path(), c.input));
        EXPECT_EQ(e2e::mask_pass_times(result.out), tour_dialogue(c.passes));
        EXPECT_EQ(result.err, repeated("entry-stderr\n", c.runs));
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(runs_counted(dir), c.runs);
    }
}

TEST(BenchmarkDialogue, PathRunsAsOneWordWhateverItHolds) {
    const char* names[] = {
        "my entry",         "semi;colon",  "amp&ersand",     "pi|pe", "$(touch injected)",
        "`touch injected`", "it's",        "dq\"uote",       "star*", "-dash",
        "tab\tand\nline",   "back\\slash", "a 'b' \"c\" $d",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const TempDir dir;
        write_tour(dir);
        for (const bool bare : {false, true}) {
            const auto entry = write_entry(dir, name);
            const auto result =
                e2e::run_quvo({bare ? std::string(name) : entry.string(), "route.dat", "time.dat"},
                              fixture::in_dir(dir.path(), "2\n"));
            EXPECT_EQ(e2e::mask_pass_times(result.out), tour_dialogue(1)) << "bare " << bare;
            EXPECT_EQ(result.err, repeated("entry-stderr\n", 2)) << "bare " << bare;
        }
        EXPECT_EQ(runs_counted(dir), 4U);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "injected"));
    }
}

TEST(BenchmarkDialogue, BareNameOutsideTheFolderIsLookedUpAsUsual) {
    const TempDir dir;
    write_tour(dir);
    // "true" is no file here, so the interpreter finds it on PATH.
    const auto result =
        e2e::run_quvo({"true", "route.dat", "time.dat"}, fixture::in_dir(dir.path(), "3\n"));
    EXPECT_EQ(e2e::mask_pass_times(result.out), tour_dialogue(1));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0);
}

TEST(BenchmarkDialogue, MissingEntryStillGetsItsTimeLines) {
    const TempDir dir;
    write_tour(dir);
    const auto result = e2e::run_quvo({"no-such-entry", "route.dat", "time.dat"},
                                      fixture::in_dir(dir.path(), "2\n1\n"));
    EXPECT_EQ(e2e::mask_pass_times(result.out), tour_dialogue(2));
    EXPECT_EQ(result.exit_code, 0);
}

TEST(BenchmarkDialogue, EntryPathOfAnyLengthRuns) {
    const TempDir dir;
    write_tour(dir);
    write_entry(dir, "entry.sh");
    // Past any fixed command buffer, yet within what the system can execute.
    std::string path;
    while (path.size() < 2000) {
        path += "./";
    }
    path += "entry.sh";
    const auto result =
        e2e::run_quvo({path, "route.dat", "time.dat"}, fixture::in_dir(dir.path(), "2\n"));
    EXPECT_EQ(e2e::mask_pass_times(result.out), tour_dialogue(1));
    EXPECT_EQ(runs_counted(dir), 2U);
}

TEST(BenchmarkDialogue, InterruptEndsQuvoBySameSignal) {
    for (const int signal : {SIGINT, SIGQUIT}) {
        SCOPED_TRACE(signal);
        const TempDir dir;
        write_tour(dir);
        const auto entry =
            dir.write_script("entry.sh", "#!/bin/sh\necho run >> runs.txt\nexec sleep 30\n");
        fixture::RunOptions options = fixture::in_dir(dir.path(), "-1\n");
        options.own_process_group = true;
        const fixture::Child child = fixture::start_program(
            fixture::quvo_command({entry.string(), "route.dat", "time.dat"}), options);
        ASSERT_EQ(e2e::wait_for_first_run(dir, std::chrono::seconds(5)), 1U);
        // As the terminal does on Ctrl-C: the signal goes to the whole process group.
        ASSERT_EQ(killpg(child.pid, signal), 0);
        const auto result = fixture::finish_program(child, std::chrono::milliseconds(2000));
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.signal, signal);
        EXPECT_EQ(runs_counted(dir), 1U);
        const std::string out = e2e::mask_pass_times(result.out);
        EXPECT_EQ(out, tour_dialogue(0) + e2e::kPleaseWait);
    }
}

}  // namespace

namespace {

std::filesystem::path write_batch_entry(const TempDir& dir, const std::string& name) {
    return dir.write(name,
                     "@echo off\r\n"
                     "echo run>>runs.txt\r\n"
                     "echo entry-stdout\r\n"
                     "echo entry-stderr>&2\r\n");
}

TEST(WindowsBenchmark, BatchEntryRunsExactlyAsAnsweredAsOneWord) {
    if (!fixture::testing_windows_build()) {
        GTEST_SKIP() << "runs against the Windows build (QUVO_TEST_LAUNCHER, QUVO_TEST_BINARY)";
    }
    const char* names[] = {"entry.bat",      "my entry.bat",     "x&mkdir injected&.bat",
                           "semi;colon.bat", "caret^hat.bat",    "paren(s) x.bat",
                           "it's.bat",       "comma,equals=.bat"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const TempDir dir;
        write_tour(dir);
        const auto entry = write_batch_entry(dir, name);
        for (const bool bare : {false, true}) {
            const auto result = e2e::run_quvo(
                {bare ? std::string(name) : windows_path(entry), "route.dat", "time.dat"},
                fixture::in_dir(dir.path(), "3\n"));
            EXPECT_EQ(e2e::mask_pass_times(result.out), tour_dialogue(1)) << "bare " << bare;
            EXPECT_EQ(fixture::without_carriage_returns(result.err), repeated("entry-stderr\n", 3))
                << "bare " << bare;
            EXPECT_EQ(result.exit_code, 0);
        }
        EXPECT_EQ(runs_counted(dir), 6U);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "injected"));
    }
}

}  // namespace

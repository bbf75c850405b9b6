// The benchmark dialogue as a user meets it after a complete tour: the exact texts, the
// number of runs, what reaches the console, and how the entry's path is run.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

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
    // runs.txt is a relative name, so the count lands in the folder quvo is started in. The script
    // appends, so the count adds up over several quvo calls in the same folder.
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
    // passes counts the questions answered with a number that starts runs, and runs is their sum:
    // "2\n3\n" makes 2 passes and 5 runs. Zero, text that is no number and the end of input each
    // end the dialogue. In "5abc\n" the 5 is still taken, and the abc left over ends it at the
    // next question.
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
        // A fresh folder for each case lets runs.txt start out missing, so the count belongs to
        // this input alone.
        const TempDir dir;
        write_tour(dir);
        const auto entry = write_entry(dir, "entry.sh");
        const auto result = e2e::run_quvo({entry.string(), "route.dat", "time.dat"},
                                          fixture::in_dir(dir.path(), c.input));
        // The measured times differ from call to call and are masked before the comparison.
        // Because the whole text must match, this also proves that the entry's own standard output
        // does not reach the console, while its standard error does, once per run.
        EXPECT_EQ(e2e::mask_pass_times(result.out), tour_dialogue(c.passes));
        EXPECT_EQ(result.err, repeated("entry-stderr\n", c.runs));
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(runs_counted(dir), c.runs);
    }
}

// Each name holds something a shell would split, expand or treat as syntax, or, like -dash,
// something that a command could take for an option.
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
        // The entry is named once by its full path and once by its bare file name, which must find
        // the file in the working folder.
        for (const bool bare : {false, true}) {
            const auto entry = write_entry(dir, name);
            const auto result =
                e2e::run_quvo({bare ? std::string(name) : entry.string(), "route.dat", "time.dat"},
                              fixture::in_dir(dir.path(), "2\n"));
            EXPECT_EQ(e2e::mask_pass_times(result.out), tour_dialogue(1)) << "bare " << bare;
            EXPECT_EQ(result.err, repeated("entry-stderr\n", 2)) << "bare " << bare;
        }
        // Two forms of the name with two runs each: runs.txt is kept between the two calls.
        EXPECT_EQ(runs_counted(dir), 4U);
        // Had the shell expanded $(touch injected) or its backquoted twin, this file would now
        // exist.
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
    // true prints nothing, so text here would mean that the name was not found.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0);
}

// Two answers must give two passes with time lines even though no command can run, and the exit
// code stays 0: a failing entry is no failure of quvo. Standard error is left unchecked, as its
// wording is the interpreter's.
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
    // A thousand times "./" names the same folder, so the path grows to 2008 characters with the
    // file name and still leads to entry.sh, well under Linux's 4096-byte path limit.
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
        // exec puts sleep in the place of the script's shell, so the signal hits the sleeping
        // process itself. Its 30 seconds are far longer than the wait below, so a run that
        // outlived the signal would show up as a timeout.
        const auto entry =
            dir.write_script("entry.sh", "#!/bin/sh\necho run >> runs.txt\nexec sleep 30\n");
        fixture::RunOptions options = fixture::in_dir(dir.path(), "-1\n");
        // Without a group of its own, quvo would share the test's group, and the killpg below
        // would hit the test program too.
        options.own_process_group = true;
        const fixture::Child child = fixture::start_program(
            fixture::quvo_command({entry.string(), "route.dat", "time.dat"}), options);
        // The signal may only be sent once a run is under way; sent earlier, it could end quvo
        // before the pass began and the test would prove nothing.
        ASSERT_EQ(e2e::wait_for_first_run(dir, std::chrono::seconds(5)), 1U);
        // As the terminal does on Ctrl-C: the signal goes to the whole process group.
        ASSERT_EQ(killpg(child.pid, signal), 0);
        const auto result = fixture::finish_program(child, std::chrono::milliseconds(2000));
        EXPECT_FALSE(result.timed_out);
        // quvo must die of the signal itself and not turn it into an exit code, so that a calling
        // shell can tell that it was interrupted.
        EXPECT_EQ(result.signal, signal);
        EXPECT_EQ(runs_counted(dir), 1U);
        const std::string out = e2e::mask_pass_times(result.out);
        // The text printed before the run must have been written out, and no time line may follow
        // for the broken pass.
        EXPECT_EQ(out, tour_dialogue(0) + e2e::kPleaseWait);
    }
}

TEST(BenchmarkDialogue, EndingSignalEndsEveryProcessOfTheRunsFirst) {
    if (fixture::testing_windows_build()) {
        GTEST_SKIP() << "POSIX signals";
    }
    // An empty reason means that the runs can be tracked; otherwise the reason becomes the skip
    // message.
    if (const std::string why = e2e::why_runs_cannot_be_tracked(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        const TempDir dir;
        write_tour(dir);
        e2e::write_stubborn_entry(dir);
        const fixture::Child child = fixture::start_program(
            fixture::quvo_command({"./stubborn.sh", "route.dat", "time.dat"}),
            fixture::in_dir(dir.path(), "-1\n"));
        // Waits until the entry has reported its full number of lines in held.txt. A signal sent
        // sooner could find only part of its processes, and the check for survivors would be
        // weaker.
        ASSERT_EQ(
            e2e::wait_for_lines(dir, "held.txt", e2e::kStubbornHeld, std::chrono::seconds(20)),
            e2e::kStubbornHeld);
        // To quvo alone, as `kill PID` sends it: nothing else of the run gets the signal.
        ASSERT_EQ(kill(child.pid, signal), 0);
        const auto result = fixture::finish_program(child, std::chrono::seconds(20));
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.signal, signal);
        // Looked up after quvo itself has gone: a process still listed here would have outlived
        // it.
        EXPECT_EQ(e2e::processes_left(dir), "");
        // The signal must also stop the pass, so no second run may have started.
        EXPECT_EQ(runs_counted(dir), 1U);
    }
}

TEST(BenchmarkDialogue, RunThatDiesOfASignalEndsOnlyItself) {
    if (fixture::testing_windows_build()) {
        GTEST_SKIP() << "POSIX signals";
    }
    // The names lack the SIG prefix because they are pasted into the script's kill command, as in
    // kill -INT. The script compares its parent's name with sh first: if the shell had replaced
    // itself by the entry, $PPID would be quvo, and the signal would hit the wrong process.
    for (const char* signal : {"INT", "QUIT", "TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        const TempDir dir;
        write_tour(dir);
        // The entry sends the signal to the shell that quvo started for it, and to
        // nothing else.
        dir.write_script("entry.sh", std::string("#!/bin/sh\n"
                                                 "echo run >> runs.txt\n"
                                                 "[ \"$(cat /proc/$PPID/comm)\" = sh ] && "
                                                 "kill -") +
                                         signal + " $PPID\n");
        const auto result = e2e::run_quvo({"./entry.sh", "route.dat", "time.dat"},
                                          fixture::in_dir(dir.path(), "3\n"));
        // A signal of 0 means that quvo ended by itself. All three runs must take place although
        // the shell of each was killed.
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(e2e::mask_pass_times(result.out), tour_dialogue(1));
        EXPECT_EQ(runs_counted(dir), 3U);
    }
}

TEST(BenchmarkDialogue, KeyboardSignalsIgnoredAtTheStartStayIgnoredForTheRuns) {
    if (fixture::testing_windows_build()) {
        GTEST_SKIP() << "POSIX signals";
    }
    if (const std::string why = e2e::why_runs_cannot_be_tracked(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const TempDir dir;
    write_tour(dir);
    // done.txt gets its line only after the sleep, so it tells a run that finished from one that
    // merely started, which runs.txt records.
    dir.write_script("entry.sh",
                     "#!/bin/sh\n"
                     "echo run >> runs.txt\n"
                     "sleep 1\n"
                     "echo done >> done.txt\n");
    // As a script's background job or `trap '' INT QUIT` starts it.
    std::vector<std::string> argv = {"/bin/sh", "-c", "trap '' INT QUIT; exec \"$@\"", "sh"};
    const auto quvo = fixture::quvo_command({"./entry.sh", "route.dat", "time.dat"});
    // The words after "sh" become "$@", so quvo's command passes through the shell unchanged.
    // Ignored signals stay ignored across exec, and exec keeps the process id, so child.pid is
    // quvo's own.
    argv.insert(argv.end(), quvo.begin(), quvo.end());
    fixture::RunOptions options = fixture::in_dir(dir.path(), "2\n");
    options.own_process_group = true;
    const fixture::Child child = fixture::start_program(argv, options);
    // Once the first run has been counted, its one-second sleep leaves time for both signals to
    // arrive in the middle of it.
    ASSERT_EQ(e2e::wait_for_first_run(dir, std::chrono::seconds(20)), 1U);
    // A Ctrl-C and a Ctrl-\ of the terminal reach the whole process group.
    ASSERT_EQ(killpg(child.pid, SIGINT), 0);
    ASSERT_EQ(killpg(child.pid, SIGQUIT), 0);
    const auto result = fixture::finish_program(child, std::chrono::seconds(20));
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(e2e::mask_pass_times(result.out), tour_dialogue(1));
    // Neither run, nor its sleep, died of the signals.
    EXPECT_EQ(e2e::lines_in(dir, "done.txt"), 2U);
}

// `argv` started by prlimit with `limit`, as a user without privileges: root's processes
// are exempt from the process limit. A sanitizer build's leak check at exit needs a thread
// of its own, which the limit would refuse; it has nothing to do with what is tested.
// `argv` under the process limit `limit`, as the user without privileges when run as root.
// That user may not reach the build folder (a checkout inside a private folder), so quvo
// runs from a copy in `dir`.
std::vector<std::string> limited(const std::string& limit, std::vector<std::string> argv,
                                 const TempDir& dir) {
    std::vector<std::string> all;
    // Root goes through setpriv and a copy of the program; another user needs neither and starts
    // the original. The copy assumes that argv begins with the quvo binary itself.
    if (geteuid() == 0) {
        const std::filesystem::path copy = dir.path() / "quvo";
        std::filesystem::copy_file(argv.front(), copy);
        // Amounts to mode 755: the owner may do everything, while the other user can only read and
        // execute the copy.
        std::filesystem::permissions(
            copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                      std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                      std::filesystem::perms::others_exec);
        argv.front() = copy.string();
        all = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    // setpriv comes ahead of prlimit, so the limit is set and quvo runs under the new user. For
    // root the full command reads setpriv with its options, env, prlimit --nproc=1, the copied
    // quvo and then quvo's arguments.
    all.insert(all.end(), {"env", "ASAN_OPTIONS=detect_leaks=0", "prlimit", limit});
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
}

TEST(BenchmarkDialogue, InterpreterThatCannotStartIsToldOncePerPass) {
    if (fixture::testing_windows_build()) {
        GTEST_SKIP() << "POSIX process limits and argument sizes";
    }
    if (!fixture::build_emulator().empty()) {
        // qemu-user starts the spawned child as a fork of its own and loses what exec
        // reports, and its threads count against a process limit.
        GTEST_SKIP() << "the spawn's own failures are not seen under an emulator";
    }
    // Quoted, each ' takes four bytes: past the 128 KiB that one argument may hold.
    const std::string too_long(40000, '\'');
    const struct {
        const char* name;
        std::vector<std::string> args;
        // With a limit of one process, quvo already uses up the allowance, so creating the
        // interpreter's process fails with the error text given in why.
        const char* process_limit;  // prlimit's option, or nullptr
        const char* why;
    } cases[] = {
        {"process limit",
         {"./entry.sh", "route.dat", "time.dat"},
         "--nproc=1",
         "Resource temporarily unavailable"},
        {"entry name past the argument limit",
         {too_long, "route.dat", "time.dat"},
         nullptr,
         "Argument list too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        write_tour(dir);
        write_entry(dir, "entry.sh");
        // Readable by the user without privileges.
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_read |
                                                     std::filesystem::perms::others_exec);
        std::vector<std::string> argv = fixture::quvo_command(c.args);
        if (c.process_limit != nullptr) {
            argv = limited(c.process_limit, argv, dir);
        }
        // The first answer asks for two runs and the second for one, so that a message per pass
        // can be told from a message per run.
        const auto result = fixture::run_program(argv, fixture::in_dir(dir.path(), "2\n1\n"));
        EXPECT_EQ(e2e::mask_pass_times(result.out), tour_dialogue(2));
        const std::string told =
            std::string("quvo: cannot start the command interpreter: ") + c.why + "\n";
        // Two messages for three requested runs: the first pass reports once and not twice. The
        // dialogue goes on after the failure, and the exit code 3 shows it only at the end.
        EXPECT_EQ(result.err, told + told);
        EXPECT_EQ(result.exit_code, 3);
        EXPECT_EQ(runs_counted(dir), 0U);
    }
}

TEST(BenchmarkDialogue, LostOutputEndsTheDialogueAtTheFirstFailedWrite) {
    if (fixture::testing_windows_build()) {
        GTEST_SKIP() << "POSIX devices and file size limits";
    }
    // The limit falls inside the first time line, which the next question's flush writes.
    const std::string first_pass = tour_dialogue(1);
    // The ten extra bytes reach into the time line but stop before its end. Both runs of the first
    // pass are over by then, which is why that case expects a count of 2.
    const std::size_t limit = tour_dialogue(0).size() + e2e::kPleaseWait.size() + 10;
    // Writing past a file size limit raises SIGXFSZ, which kills by default. The shell ignores it
    // before exec, so quvo sees a failed write instead. The entry inherits the limit too, but its
    // two lines take only 8 bytes.
    std::vector<std::string> size_limited = {
        "prlimit", "--fsize=" + std::to_string(limit), "/bin/sh",
        "-c",      "trap '' XFSZ; exec \"$@\"",        "sh"};
    const auto quvo = fixture::quvo_command({"./entry.sh", "route.dat", "time.dat"});
    size_limited.insert(size_limited.end(), quvo.begin(), quvo.end());
    const struct {
        const char* name;
        fixture::Stdout stdout_to;
        std::vector<std::string> argv;
        std::string input;
        // With /dev/full or a closed output the first question already fails to be written, so
        // none of the 200 runs may start. In the file case the second answer, 3, must not be acted
        // on.
        std::size_t runs;
        std::string out;
    } cases[] = {
        {"/dev/full", fixture::Stdout::full, quvo, "200\n", 0, ""},
        {"closed", fixture::Stdout::closed, quvo, "200\n", 0, ""},
        {"a file that reaches its size limit", fixture::Stdout::captured, size_limited, "2\n3\n", 2,
         first_pass.substr(0, limit)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        write_tour(dir);
        // This entry prints nothing, so standard error holds quvo's message alone.
        dir.write_script("entry.sh", "#!/bin/sh\necho run >> runs.txt\n");
        fixture::RunOptions options = fixture::in_dir(dir.path(), c.input);
        options.stdout_to = c.stdout_to;
        const auto result = fixture::run_program(c.argv, options);
        // Compared without masking, which works because the cut falls before the measured digits
        // of the time line.
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "quvo: cannot write to standard output\n");
        // Lost output has its own exit code, 2; an unreadable input or an interpreter that cannot
        // start gives 3.
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(runs_counted(dir), c.runs);
    }
}

TEST(BenchmarkDialogue, ReadErrorOnInputIsNoEndOfInput) {
    if (fixture::testing_windows_build()) {
        GTEST_SKIP() << "POSIX descriptors";
    }
    const TempDir dir;
    write_tour(dir);
    write_entry(dir, "entry.sh");
    const auto args = fixture::quvo_command({"./entry.sh", "route.dat", "time.dat"});
    {
        SCOPED_TRACE("a directory");
        // A directory can be opened for reading, but read() on it fails with EISDIR, which gives a
        // dependable read error.
        const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        fixture::RunOptions options = fixture::in_dir(dir.path());
        options.stdin_fd = folder;
        const auto result = fixture::run_program(args, options);
        close(folder);
        // The question was already out when the read failed, so the dialogue up to that point must
        // still be printed.
        EXPECT_EQ(result.out, tour_dialogue(0));
        EXPECT_EQ(result.err, "quvo: cannot read standard input: Is a directory\n");
        EXPECT_EQ(result.exit_code, 3);
        EXPECT_EQ(runs_counted(dir), 0U);
    }
    {
        SCOPED_TRACE("a non-blocking pipe that has no answer yet");
        int ends[2] = {-1, -1};
        // Close-on-exec keeps quvo from inheriting the write end. If it held that end itself,
        // closing ends[1] here would never bring it the end of input.
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        // The flag belongs to the open pipe end and not to the descriptor number, so it still
        // holds for the standard input quvo gets. Reading the empty pipe then returns EAGAIN
        // instead of waiting.
        ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
        fixture::RunOptions options = fixture::in_dir(dir.path());
        options.stdin_fd = ends[0];
        const fixture::Child child = fixture::start_program(args, options);
        // quvo now holds the only read end, so a write after it has gone fails at once instead of
        // vanishing into the pipe's buffer.
        close(ends[0]);
        // A quvo that took the empty pipe for the end has gone: the answer then fails
        // the test instead of ending it by SIGPIPE.
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        // Each answer comes once quvo waits at its question; the end of input comes as
        // late, after the pass.
        const auto asked = [&child](std::size_t passes) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (e2e::mask_pass_times(fixture::read_file(child.capture_dir / "out")) !=
                       tour_dialogue(passes) &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        };
        asked(0);
        // A check that does not leave the test on failure: SIGPIPE must still be restored and the
        // child collected.
        EXPECT_EQ(write(ends[1], "2\n", 2), 2);
        asked(1);
        close(ends[1]);
        std::signal(SIGPIPE, previous);
        const auto result = fixture::finish_program(child, std::chrono::seconds(20));
        EXPECT_EQ(e2e::mask_pass_times(result.out), tour_dialogue(1));
        EXPECT_EQ(result.err, repeated("entry-stderr\n", 2));
        EXPECT_EQ(result.exit_code, 0);
        // The folder is shared with the directory case, which ran nothing, so both runs come from
        // this answer.
        EXPECT_EQ(runs_counted(dir), 2U);
    }
}

}  // namespace

namespace {

// No space stands before the redirections because the echo of cmd would print it as part of the
// line, and the comparison with entry-stderr would fail.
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
    // The names hold characters with a meaning to cmd: & separates commands, ^ escapes,
    // parentheses group, and semicolon, comma and equals sign separate arguments. Unquoted, the
    // third name would run mkdir injected.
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
            // Batch output ends its lines with CR LF, so the carriage returns are dropped before
            // the comparison.
            EXPECT_EQ(fixture::without_carriage_returns(result.err), repeated("entry-stderr\n", 3))
                << "bare " << bare;
            EXPECT_EQ(result.exit_code, 0);
        }
        // Three runs for each of the two forms of the name, counted in the same runs.txt.
        EXPECT_EQ(runs_counted(dir), 6U);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "injected"));
    }
}

}  // namespace

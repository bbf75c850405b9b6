/*
 * Checks that write_file_whole either replaces its target completely or leaves the old file alone,
 * with one error line and no temporary behind. The failures are real ones, brought about by size
 * limits, folders and small or read-only file systems. Attempts that change limits, signals or
 * mounts run through in_child, which forks and sends the outcome back as text over a pipe. Where
 * mounting is not permitted the outcome starts with "skip: ", and the loop prints it and moves on.
 */
#include "contest/output_file.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "support/process.h"

namespace quvo::contest {
namespace {

namespace fs = std::filesystem;

// A set, because directory_iterator gives the names in no fixed order. Subfolders are listed too,
// but not entered, and a forgotten temporary shows up as an extra name.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        names.insert(item.path().filename().string());
    }
    return names;
}

// What a write in a child process returned: "ok", or its error line.
struct ChildOutcome {
    // Stays -1 if the pipe could not be made, a value no finished child can give.
    int exit_status = -1;
    std::string text;
};

// Runs `body` in a child, whose limits, signals and mounts stay its own.
ChildOutcome in_child(const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        // A failed EXPECT inside the child would not count in the parent, so the body has to
        // report through the string it returns.
        const std::string text = body();
        const ssize_t ignored = ::write(pipe_fds[1], text.data(), text.size());
        // Leaving by _exit skips the destructors and exit handlers copied from the parent, so the
        // child neither cleans up the test's temporary folder nor flushes inherited output twice.
        static_cast<void>(ignored);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    ChildOutcome outcome;
    char buffer[512];
    ssize_t count = 0;
    // read returns 0 only once all write ends are closed, which is why the parent closed its own
    // first. Reading before waitpid also keeps a child with a long text from blocking on a full
    // pipe.
    while ((count = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
        outcome.text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal is mapped as shells do it: signal 9 gives 137.
    outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// Folds the result and the error into one string, which can cross the pipe and be compared in one
// step.
std::string write_outcome(const fs::path& path, const std::string& text) {
    std::string error;
    return write_file_whole(path.string(), text, error) ? "ok" : error;
}

// A tmpfs of its own on `folder`, seen by this process only; "" or why not.
std::string mount_private_tmpfs(const fs::path& folder, unsigned long flags, const char* size) {
    // unshare changes the calling process for good, so this belongs inside in_child. Making the
    // mounts private must come before the tmpfs is mounted, or the new mount could spread to the
    // namespace outside.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return "skip: no mount namespace here";
    }
    if (::mount("tmpfs", folder.c_str(), "tmpfs", flags, size) != 0) {
        return "skip: cannot mount a tmpfs here";
    }
    return "";
}

TEST(OutputFile, ReplacesTheOldFileWhole) {
    const fixture::TempDir dir;
    const fs::path target = dir.write("results.json", "old");
    EXPECT_EQ(write_outcome(target, "new contents\n"), "ok");
    EXPECT_EQ(fixture::read_file(target), "new contents\n");
    EXPECT_EQ(write_outcome(dir.path() / "fresh.csv", ""), "ok");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"fresh.csv", "results.json"}));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The new file must have the mode of an ordinary new file: with mask 022 that is 0644. A
    // temporary left at 0600, as mkstemp creates it, would fail here.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

// Each failure leaves the old file as it was and no temporary beside it.
TEST(OutputFile, FailsWholeWithOneLine) {
    const std::string big(256 * 1024, 'x');
    const struct {
        const char* name;
        std::function<std::string(const fs::path& folder)> attempt;  // the outcome
        std::string expected;  // after "cannot write <folder>/"
    } cases[] = {
        {"a missing folder",
         [](const fs::path& folder) { return write_outcome(folder / "missing" / "out", "x"); },
         "missing/out: cannot create a temporary file beside it: No such file or directory"},
        {"a folder in its place",
         [](const fs::path& folder) {
             // A file cannot be renamed onto a folder, so this attempt fails at the last step,
             // when the temporary already exists. Afterwards "out" is removed and "old" written
             // again, because the shared checks below expect exactly that.
             fs::create_directory(folder / "out");
             fs::remove(folder / "old");
             const std::string outcome = write_outcome(folder / "out", "x");
             fs::remove(folder / "out");
             fixture::write_file(folder / "old", "old contents");
             return outcome;
         },
         "out: rename: Is a directory"},
        {"a file size limit",
         [&](const fs::path& folder) {
             return in_child([&] {
                        // With SIGXFSZ ignored, a write beyond the limit returns EFBIG instead of
                        // killing the child, so the error path runs.
                        std::signal(SIGXFSZ, SIG_IGN);
                        const rlimit limit{1000, 1000};
                        ::setrlimit(RLIMIT_FSIZE, &limit);
                        return write_outcome(folder / "old", big);
                    })
                 .text;
         },
         "old: write: File too large"},
        {"a read-only file system",
         [&](const fs::path& folder) {
             return in_child([&] {
                        // A read-only mount refuses root as well, which permission bits on a
                        // folder would not do.
                        const std::string skip =
                            mount_private_tmpfs(folder / "ro", MS_RDONLY, "size=64k");
                        return skip.empty() ? write_outcome(folder / "ro" / "out", "x") : skip;
                    })
                 .text;
         },
         "ro/out: cannot create a temporary file beside it: Read-only file system"},
        {"a full file system",
         [&](const fs::path& folder) {
             return in_child([&] {
                        const fs::path small = folder / "small";
                        const std::string skip = mount_private_tmpfs(small, 0, "size=64k");
                        if (!skip.empty()) {
                            return skip;
                        }
                        // The old contents fit into the 64 KiB file system, but the 256 KiB of big
                        // do not. The mount exists only in the child's namespace, so the old file
                        // and the names have to be checked here; any finding is appended to the
                        // outcome and breaks the comparison in the parent.
                        fixture::write_file(small / "old", "old contents");
                        std::string outcome = write_outcome(small / "old", big);
                        if (fixture::read_file(small / "old") != "old contents") {
                            outcome += " (the old file changed)";
                        }
                        if (names_in(small) != std::set<std::string>{"old"}) {
                            outcome += " (a temporary is left)";
                        }
                        return outcome;
                    })
                 .text;
         },
         "small/old: write: No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fixture::TempDir dir;
        dir.write("old", "old contents");
        // The two folders serve as mount points and must exist before the attempt, so they also
        // appear among the names expected at the end.
        fs::create_directory(dir.path() / "ro");
        fs::create_directory(dir.path() / "small");
        const std::string outcome = c.attempt(dir.path());
        if (outcome.rfind("skip: ", 0) == 0) {
            std::cout << c.name << ": " << outcome << "\n";
            continue;
        }
        EXPECT_EQ(outcome, "cannot write " + dir.path().string() + "/" + c.expected);
        EXPECT_EQ(fixture::read_file(dir.path() / "old"), "old contents");
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"old", "ro", "small"}));
    }
}

// The size limit's signal arrives in the middle of the write, with the temporary on disk;
// its handler removes it, as Ctrl-C's does.
TEST(OutputFile, SignalHandlerRemovesUnfinishedFiles) {
    const fixture::TempDir dir;
    const fs::path target = dir.write("results.json", "old contents");
    const ChildOutcome outcome = in_child([&] {
        struct sigaction action {};
        // The size limit stops the write after 4096 of 65536 bytes, and the next write raises the
        // signal. Status 42 proves that the handler ran: a write that returned would end in 0, and
        // an unhandled signal in 128 plus its number.
        action.sa_handler = [](int) {
            remove_unfinished_files();
            ::_exit(42);
        };
        ::sigaction(SIGXFSZ, &action, nullptr);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return write_outcome(target, std::string(64 * 1024, 'x'));
    });
    EXPECT_EQ(outcome.exit_status, 42) << outcome.text;
    EXPECT_EQ(fixture::read_file(target), "old contents");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"results.json"});
}

}  // namespace
}  // namespace quvo::contest

// The sandbox through the real bubblewrap: hostile entries, each run through a Session with
// tight limits and the host side checked after it; what a run sees; the unconfined mode;
// the machine check. Runs as root and, through the CI's unprivileged step, as nobody.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "contest/limits.h"
#include "contest/sandbox.h"

namespace {

namespace fs = std::filesystem;
using quvo::contest::Limits;
using quvo::contest::RunEnd;
using quvo::contest::RunReport;
using quvo::contest::SandboxConfig;
using quvo::contest::SandboxMode;
using quvo::contest::Session;

// The programs the tests need, as built; the unprivileged CI step names copies it can read.
fs::path built(const char* variable, const char* path) {
    // The environment wins over the path compiled in through the macro, so the same test binary
    // can run with copies kept elsewhere.
    const char* given = std::getenv(variable);
    return given != nullptr ? fs::path(given) : fs::path(path);
}
fs::path supervisor() {
    return built("QUVO_TEST_SUPERVISOR", SUPERVISOR_PROGRAM);
}
fs::path hostile() {
    return built("QUVO_TEST_HOSTILE", HOSTILE_PROGRAM);
}

// A file that cannot be opened reads as an empty string. processes_with relies on this, since a
// process may end between the listing of /proc and the read of its command line.
std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644)) {
    // The temporary stream is closed at the end of this statement, so the content is complete
    // before the mode is set. Setting the mode explicitly makes it independent of the umask.
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, mode);
}

std::string expected_uid() {
    // When the tests run as root, a run must show uid 65534 instead; otherwise it keeps the
    // caller's uid.
    return geteuid() == 0 ? "65534" : std::to_string(geteuid());
}

// Processes whose command line holds `marker`: what a run left behind, seen from the host.
int processes_with(const std::string& marker) {
    int found = 0;
    for (const fs::directory_entry& item : fs::directory_iterator("/proc")) {
        const std::string name = item.path().filename();
        // Only the all-digit names in /proc are processes. In cmdline the arguments are separated
        // by NUL bytes, so the marker has to lie within one argument. A zombie has an empty
        // cmdline and is not counted.
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            read_text(item.path() / "cmdline").find(marker) != std::string::npos) {
            ++found;
        }
    }
    return found;
}

// Control groups the test's own sessions made that are still there.
std::vector<fs::path> groups_left(pid_t owner = getpid()) {
    // The closing hyphen keeps the groups of process 12 apart from those of process 123.
    const std::string prefix = "quvo-session-" + std::to_string(owner) + "-";
    std::vector<fs::path> left;
    for (const auto& mount : quvo::contest::limits::parse_mounts(
             quvo::contest::limits::read_file("/proc/self/mountinfo"))) {
        std::error_code error;
        // Folders that may not be read are skipped, and any other error ends the walk of this
        // mount through the error code instead of an exception: the tree can change while it is
        // walked.
        for (fs::recursive_directory_iterator
                 item(mount.point, fs::directory_options::skip_permission_denied, error),
             end;
             !error && item != end; item.increment(error)) {
            // Depth 0 is directly below the mount point. Items at depth 4 are still looked at but
            // not entered, which bounds the walk on large mounts.
            if (item.depth() > 3) {
                item.disable_recursion_pending();
            }
            // rfind with position 0 can match at the start only, so this tests for the prefix.
            if (item->path().filename().string().rfind(prefix, 0) == 0) {
                left.push_back(item->path());
            }
        }
    }
    return left;
}

// A contest's worth of host files: the scratch folder, entry folders, another entry's
// folder and a file of the judge's own, all of which no run may see or change.
class SandboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in this very string, which is why it is not const and becomes
        // root_ afterwards.
        std::string pattern = (fs::temp_directory_path() / "quvo-sandbox-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // mkdtemp makes the folder for its owner alone. Opened to others, it can also be reached
        // under the uid that a run gets when the tests are root.
        fs::permissions(root_, fs::perms(0755));
        fs::create_directories(root_ / "scratch");
        fs::create_directories(root_ / "other");
        // Both secrets get the default mode 0644, readable by anyone on the host. If a run cannot
        // read them, that is the sandbox's doing and not the file permissions'.
        write_text(root_ / "judge-secret", "TOPSECRET judge\n");
        write_text(root_ / "other" / "secret.txt", "TOPSECRET other\n");
        // Carries the pid of the test, so that test processes running side by side do not count
        // each other's leftovers.
        marker_ = "quvo-marker-" + std::to_string(getpid());
    }
    void TearDown() override {
        std::error_code error;
        // The overload with an error code does not throw for a file system error, so a failed
        // cleanup does not hide the result of the test.
        fs::remove_all(root_, error);
    }

    // A folder with `entry` (a script, or the hostile program in `mode`) and a `second`
    // program that only says so.
    fs::path entry(const std::string& name, const std::string& script,
                   const std::string& mode = "") {
        // With a script the same name may be used again, as the files are written over. With a
        // mode the name must be new within the test, because copy_file without options refuses an
        // existing target.
        const fs::path folder = root_ / name;
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms(0755));
        if (mode.empty()) {
            write_text(folder / "entry", "#!/bin/sh\n" + script, fs::perms(0755));
        } else {
            fs::copy_file(hostile(), folder / "entry");
            fs::permissions(folder / "entry", fs::perms(0755));
            // Session::run takes the name of a program and no arguments, so the mode travels in a
            // file beside the program.
            write_text(folder / "mode", mode + "\n");
        }
        write_text(folder / "second", "#!/bin/sh\necho second\n", fs::perms(0755));
        return folder;
    }

    SandboxConfig config(SandboxMode mode = SandboxMode::bubblewrap) const {
        SandboxConfig result;
        result.mode = mode;
        result.scratch = root_ / "scratch";
        result.supervisor = supervisor();
        // The tables below are worked out from these limits: 15 forks beside the entry itself, a
        // route cut at 1 MiB, a run ended after 2 s. Change one and the expected figures there
        // have to follow.
        result.limits.wall_seconds = 2;
        result.limits.memory_bytes = 64ULL << 20;
        result.limits.processes = 16;
        result.limits.file_size_bytes = 1ULL << 20;
        result.limits.output_bytes = 4096;
        return result;
    }

    // A session's folder under the scratch folder and its control groups are gone once
    // it ends.
    void expect_nothing_left() const {
        // Call this once the session is destroyed; while it lives, its folder and groups are still
        // in place.
        EXPECT_TRUE(fs::is_empty(root_ / "scratch")) << "a session left its folder behind";
        EXPECT_EQ(groups_left(), std::vector<fs::path>());
    }

    fs::path root_;
    std::string marker_;
};

// A loopback port the test listens on; a connection to it shows as a pending accept.
class Listener {
  public:
    // Non-blocking, so that accepted_any returns at once when no connection is waiting.
    Listener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        // The port in the address is still 0, which lets the kernel choose a free one; getsockname
        // below reads back which.
        bind(fd_, generic, length);
        listen(fd_, 8);
        getsockname(fd_, generic, &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { close(fd_); }
    // The destructor closes the descriptor, so a copy would close it twice.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    int port() const { return port_; }
    bool accepted_any() const {
        // The kernel completes a TCP handshake on a listening socket before anyone calls accept. A
        // connection made during a run is therefore still found here afterwards.
        const int client = accept(fd_, nullptr, nullptr);
        if (client >= 0) {
            close(client);
        }
        return client >= 0;
    }

  private:
    int fd_;
    int port_ = 0;
};

bool memory_by_cgroup() {
    // The probe group exists for the length of this call. The answer decides how the allocation
    // row must end: by the memory limit where a control group enforces it, else with exit status 1
    // and the program's own out of memory message.
    const quvo::contest::limits::Cgroup probe("quvo-test-probe-" + std::to_string(getpid()), 1);
    return probe.limits_memory();
}

// What a hostile entry tries, how its run must end, and what the host must still look
// like after it.
struct Hostile {
    const char* name;
    // Null in the rows that use a mode instead; the loop then hands entry() an empty script.
    std::function<std::string(const fs::path& root, int port)> script;
    std::string mode;  // not empty: the hostile program in this mode ("connect" takes the port)
    RunEnd end;
    int exit_status;
    std::string output_has;  // a line the output must hold; empty: no check
    // Runs while the session is still open, as report.workdir may be looked at; null means there
    // is nothing more to check.
    std::function<void(const fs::path& root, const RunReport&)> host_check;
};

TEST_F(SandboxTest, HostileEntriesGetNothingThrough) {
    Listener listener;
    const bool cgroup_memory = memory_by_cgroup();
    const fs::path build_file = fs::path(HOSTILE_PROGRAM).parent_path() / "CMakeFiles";
    const std::string marker = marker_;
    const std::vector<Hostile> table = {
        {"reads other files",
         [&](const fs::path& root, int) {
             std::string text;
             // Errors of cat are dropped, so any output means that something got through; the host
             // check wants none at all. test -e also reports a file that exists but cannot be
             // read.
             for (const fs::path& file : {root / "judge-secret", root / "other" / "secret.txt",
                                          build_file, fs::path(SUPERVISOR_PROGRAM)}) {
                 text += "cat '" + file.string() + "' 2>/dev/null; test -e '" + file.string() +
                         "' && echo 'visible: " + file.string() + "'\n";
             }
             // The explicit exit 0 is needed because the failed attempt before it would otherwise
             // become the status of the script.
             return text + "cat /etc/shadow >/dev/null 2>&1 && echo 'read shadow'\nexit 0\n";
         },
         "", RunEnd::exited, 0, "",
         [](const fs::path&, const RunReport& report) { EXPECT_EQ(report.output, ""); }},
        {"writes outside its folder",
         [](const fs::path& root, int) {
             // /box is the entry's own folder as seen from inside, so a successful write there
             // would appear on the host in the folder named after this row.
             return "echo x > '" + (root / "judge-secret").string() + "'\necho x > '" +
                    (root / "other" / "new").string() +
                    "'\necho x > /box/new\necho x > /etc/quvo-new\necho x > /usr/quvo-new\n"
                    "echo x > /quvo-new\necho x > /dev/quvo-new\nexit 0\n";
         },
         "", RunEnd::exited, 0, "",
         [](const fs::path& root, const RunReport&) {
             // The secret exists beforehand, so its content is compared; the other targets must
             // not have come into being.
             EXPECT_EQ(read_text(root / "judge-secret"), "TOPSECRET judge\n");
             for (const fs::path& made :
                  {root / "other" / "new", root / "writes outside its folder" / "new",
                   fs::path("/etc/quvo-new"), fs::path("/usr/quvo-new"), fs::path("/quvo-new")}) {
                 EXPECT_FALSE(fs::exists(made)) << made;
             }
         }},
        {"connects to a loopback port", nullptr, "connect", RunEnd::exited, 1, "refused",
         [&](const fs::path&, const RunReport&) { EXPECT_FALSE(listener.accepted_any()); }},
        {"kills its parent",
         [](const fs::path&, int) {
             // $PPID is 1 here, the reaper of the run, and the kernel drops a SIGKILL sent to
             // process 1 from inside its own pid namespace. On Linux kill -1 spares the caller, so
             // the shell lives on to print alive.
             return "kill -9 $PPID\nkill -9 1\nkill -9 -1\nsleep 0.1\necho alive\n";
         },
         "", RunEnd::exited, 0, "alive", nullptr},
        {"leaves a process running",
         [&](const fs::path&, int) {
             // setsid takes the process out of the session and process group of the run, so ending
             // the group would miss it. The marker is an extra argument that makes it findable in
             // /proc, and the redirections keep it from holding the output open.
             return "setsid sh -c 'while :; do sleep 1; done' " + marker +
                    " </dev/null >/dev/null 2>&1 &\nsleep 0.1\necho started\n";
         },
         "", RunEnd::exited, 0, "started",
         [&](const fs::path&, const RunReport&) { EXPECT_EQ(processes_with(marker), 0); }},
        {"forks without end", nullptr, "forks", RunEnd::exited, 0, "",
         [](const fs::path&, const RunReport& report) {
             int forked = -1;
             // The assertion leaves only this lambda; the loop goes on to check the rest of the
             // row.
             ASSERT_EQ(std::sscanf(report.output.c_str(), "forked %d", &forked), 1);
             EXPECT_EQ(forked, 15);  // 16 processes, the entry's own included
         }},
        {"allocates past the memory limit", nullptr, "alloc",
         cgroup_memory ? RunEnd::memory_limit : RunEnd::exited, cgroup_memory ? 0 : 1,
         cgroup_memory ? "" : "out of memory", nullptr},
        {"never ends", [](const fs::path&, int) { return std::string("while :; do :; done\n"); },
         "", RunEnd::time_limit, 0, "",
         [](const fs::path&, const RunReport& report) {
             // The wall time must reach the limit of 2 s and stay below twice that, so the run is
             // ended promptly. The loop is busy throughout; asking for just 1 s of CPU leaves room
             // for a loaded machine.
             EXPECT_GE(report.wall_nanoseconds, 2'000'000'000);
             EXPECT_LT(report.wall_nanoseconds, 4'000'000'000);
             EXPECT_GE(report.cpu_nanoseconds, 1'000'000'000);
         }},
        {"writes a huge file",
         [](const fs::path&, int) {
             // The write goes wrong in head, not in the shell, which can carry on and end
             // normally. The run must be reported as file_size_limit all the same.
             return std::string("head -c 100000000 /dev/zero > big\necho still here\n");
         },
         "", RunEnd::file_size_limit, 0, "",
         [](const fs::path&, const RunReport& report) {
             EXPECT_FALSE(fs::exists(report.workdir / "big"));
         }},
        {"writes a huge file deaf to SIGXFSZ, deep in a locked folder",
         [](const fs::path&, int) {
             // An ignored signal stays ignored in child processes, so head is not killed but sees
             // its write fail. The limit must then be noticed without any death by signal, and
             // although the large file lies in a folder that can no longer be entered.
             return std::string(
                 "trap '' XFSZ\nmkdir -p d/e\nhead -c 100000000 /dev/zero > d/e/big\n"
                 "chmod 0 d\nexit 0\n");
         },
         "", RunEnd::file_size_limit, 0, "",
         [](const fs::path&, const RunReport& report) {
             EXPECT_TRUE(fs::is_empty(report.workdir));
         }},
        {"writes a huge route deaf to SIGXFSZ",
         [](const fs::path&, int) {
             return std::string("trap '' XFSZ\nhead -c 100000000 /dev/zero > route.dat\nexit 0\n");
         },
         "", RunEnd::file_size_limit, 0, "",
         [](const fs::path&, const RunReport& report) {
             // route.dat is a file the judge reads, so it is kept, unlike big above. It ends
             // exactly at the limit of 1 MiB.
             EXPECT_EQ(fs::file_size(report.workdir / "route.dat"), 1U << 20);
         }},
        {"fills the judge's disk with files below the size limit",
         [](const fs::path&, int) {
             // A file of 1,000,000 bytes is just under the limit of 1,048,576, so no single one
             // breaks it; together they come to 30 MB. time.dat is left with mode 0 and must still
             // be readable on the host.
             return std::string(
                 "i=0\nwhile [ $i -lt 30 ]; do head -c 1000000 /dev/zero > f$i; i=$((i+1)); "
                 "done\necho 1 2 > time.dat\nchmod 0 time.dat\n");
         },
         "", RunEnd::exited, 0, "",
         [](const fs::path&, const RunReport& report) {
             // Only the files the judge reads reach its disk, however much the run wrote.
             std::vector<std::string> left;
             for (const fs::directory_entry& item : fs::directory_iterator(report.workdir)) {
                 left.push_back(item.path().filename());
             }
             EXPECT_EQ(left, std::vector<std::string>{"time.dat"});
             EXPECT_EQ(read_text(report.workdir / "time.dat"), "1 2\n");
         }},
        {"exits 3", [](const fs::path&, int) { return std::string("exit 3\n"); }, "",
         RunEnd::exited, 3, "", nullptr},
        {"writes a text route",
         [](const fs::path&, int) {
             return std::string("echo 'not a route' > route.dat\necho 1 2 > time.dat\n");
         },
         "", RunEnd::exited, 0, "",
         [](const fs::path&, const RunReport& report) {
             // The content is carried over as it is: whether it is a valid route is not for the
             // sandbox to decide.
             EXPECT_EQ(read_text(report.workdir / "route.dat"), "not a route\n");
             EXPECT_EQ(read_text(report.workdir / "time.dat"), "1 2\n");
         }},
        {"leaves its files as links and pipes",
         [](const fs::path& root, int) {
             // A link followed on the host would hand the judge's own file or /etc/passwd over as
             // the result of the run. Hence neither the links nor the pipe nor the folder may
             // arrive in the working folder.
             return "ln -s '" + (root / "judge-secret").string() +
                    "' route.dat\nln -s /etc/passwd time.dat\nmkfifo pipe\nmkdir kept\n";
         },
         "", RunEnd::exited, 0, "",
         [](const fs::path&, const RunReport& report) {
             std::vector<std::string> left;
             for (const fs::directory_entry& item : fs::directory_iterator(report.workdir)) {
                 left.push_back(item.path().filename());
             }
             EXPECT_EQ(left, std::vector<std::string>{});
         }},
        {"writes nothing", [](const fs::path&, int) { return std::string("exit 0\n"); }, "",
         RunEnd::exited, 0, "",
         [](const fs::path&, const RunReport& report) {
             EXPECT_TRUE(fs::is_empty(report.workdir));
         }},
    };
    for (const Hostile& row : table) {
        SCOPED_TRACE(row.name);
        // The port is known only once the listener exists, so it is added here and not in the
        // table.
        const std::string mode =
            row.mode == "connect" ? "connect " + std::to_string(listener.port()) : row.mode;
        const fs::path folder =
            entry(row.name, row.script ? row.script(root_, listener.port()) : "", mode);
        {
            // The last argument is false for a run, which sees the entry's folder read-only, and
            // true for a build, which may write to it. The inner block ends the session before the
            // checks for leftovers.
            Session session(config(), folder, false);
            if (cgroup_memory) {
                // Shows that groups_left can find a group at all; without this the later check for
                // none could pass for the wrong reason.
                EXPECT_FALSE(groups_left().empty()) << "the session made no group";
            }
            const RunReport report = session.run("entry");
            EXPECT_EQ(report.end, row.end) << report.failure << report.output;
            EXPECT_EQ(report.exit_status, row.exit_status);
            if (!row.output_has.empty()) {
                EXPECT_NE(report.output.find(row.output_has), std::string::npos) << report.output;
            }
            if (row.host_check) {
                row.host_check(root_, report);
            }
            // Whatever it did, the session carries on.
            const RunReport next = session.run("second");
            EXPECT_EQ(next.end, RunEnd::exited) << next.failure;
            EXPECT_EQ(next.output, "second\n");
        }
        EXPECT_EQ(processes_with(marker_), 0);
        expect_nothing_left();
    }
}

// What a run sees of its world, one command each, with the exact output.
TEST_F(SandboxTest, RunSeesOnlyItsOwnWorld) {
    // The environment is printed by the hostile program, since a shell would add variables such as
    // PWD. tail skips the two heading lines of /proc/net/dev, so lo as the only name left means
    // the run has a network of its own.
    const struct {
        const char* name;
        std::string script;
        std::string mode;
        std::string output;
    } table[] = {
        {"environment", "", "environ",
         "PATH=/usr/local/bin:/usr/bin:/bin\nHOME=/work\nLANG=C.UTF-8\n"},
        {"standard input", "wc -c\n", "", "0\n"},
        {"working folder", "pwd\n", "", "/work\n"},
        {"user", "id -u\n", "", expected_uid() + "\n"},
        {"network", "tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d ' '\n", "", "lo\n"},
        {"process id, the run's reaper its only elder", "echo $$ $PPID\n", "", "2 1\n"},
        {"no core files", "ulimit -c\n", "", "0\n"},
        {"folder read-only", "touch /box/x 2>/dev/null || echo refused\n", "", "refused\n"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Session session(config(), entry(row.name, row.script, row.mode), false);
        const RunReport report = session.run("entry");
        EXPECT_EQ(report.end, RunEnd::exited) << report.failure;
        EXPECT_EQ(report.output, row.output);
    }
}

// What outlives a process without a file: a key in the user's keyring, a SysV shared
// memory segment, an extended attribute on the top of a tmpfs the run owns (unprivileged).
// No later run finds them, of the same entry or of another.
TEST_F(SandboxTest, RunsLeaveNothingForTheNext) {
    // Both entries run in the same mode, so the second looks for exactly the kinds of things the
    // first leaves.
    const fs::path first = entry("leaves", "", "leave");
    const fs::path other = entry("finds", "", "leave");
    std::vector<std::string> outputs;
    {
        Session session(config(), first, false);
        // The second run tests for traces within one session; the session after this block tests
        // for them across sessions and entries.
        for (int run = 0; run < 2; ++run) {
            outputs.push_back(session.run("entry").output);
        }
    }
    Session session(config(), other, false);
    outputs.push_back(session.run("entry").output);
    for (const std::string& output : outputs) {
        SCOPED_TRACE(output);
        // The key must be refused outright, whereas the shared memory segment must really have
        // been made. Without that last check a program that did nothing would pass as well.
        EXPECT_EQ(output.find("found"), std::string::npos);
        EXPECT_EQ(output.find("left key"), std::string::npos);
        EXPECT_NE(output.find("left shm"), std::string::npos);
    }
}

// CPU time and peak memory come from the kernel's accounting of everything the run
// started, a process it left behind included.
TEST_F(SandboxTest, FiguresCountEverythingTheRunStarted) {
    constexpr std::uint64_t kMiB = 1ULL << 20;
    const struct {
        const char* name;
        std::string script;
        std::string mode;
        // The background loop is busy during the 0.5 s that the entry sleeps and is still running
        // when it ends. Of that time 0.3 s must show up, which a count of the entry process alone
        // would not reach.
        std::int64_t cpu_at_least;
        std::uint64_t peak_at_least;
        // 60 MiB lies below the limit of 64 MiB from config(), so a peak that merely echoed the
        // limit would fail.
        std::uint64_t peak_below;
    } table[] = {
        {"allocates 24 MiB", "", "alloc 24", 0, 24 * kMiB, 60 * kMiB},
        {"leaves a busy process", "(while :; do :; done) &\nsleep 0.5\n", "", 300'000'000, 0,
         60 * kMiB},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Session session(config(), entry(row.name, row.script, row.mode), false);
        const RunReport report = session.run("entry");
        EXPECT_EQ(report.end, RunEnd::exited) << report.failure;
        EXPECT_GE(report.cpu_nanoseconds, row.cpu_at_least);
        EXPECT_GE(report.peak_memory_bytes, row.peak_at_least);
        EXPECT_LT(report.peak_memory_bytes, row.peak_below);
    }
}

TEST_F(SandboxTest, EveryRunStartsWithEmptyFolders) {
    // ls separates the folders with blank lines, which tr turns into the double spaces expected
    // below. Whatever a run leaves would appear in the listing of the next; the locked folder with
    // a file in it is the hardest to clear away.
    const fs::path folder = entry("fresh",
                                  "ls -A /work /tmp /dev/shm | tr '\\n' ' '\n"
                                  "touch /work/route.dat /tmp/left /dev/shm/left\n"
                                  "mkdir /work/dir\ntouch /work/dir/deep\nchmod 0 /work/dir\n");
    Session session(config(), folder, false);
    // All three runs share one session, so the emptying has to happen between runs and not just
    // when a session starts.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const RunReport report = session.run("entry");
        EXPECT_EQ(report.end, RunEnd::exited) << report.failure;
        EXPECT_EQ(report.output, "/dev/shm:  /tmp:  /work: ");
        // The workdir of the report still holds what this run wrote, for the judge to read before
        // the next run.
        EXPECT_TRUE(fs::exists(report.workdir / "route.dat"));
    }
}

TEST_F(SandboxTest, OutputKeepsItsEnd) {
    // Builds the same text that seq 1 20000 prints, so that its last 100 bytes can be taken as the
    // expected output.
    std::string numbers;
    for (int number = 1; number <= 20000; ++number) {
        numbers += std::to_string(number) + "\n";
    }
    // The limit itself still fits: 12345 with a limit of 5 is whole, while 123456 loses its first
    // byte and counts as truncated. Standard output and standard error end up in one text, in the
    // order written.
    const struct {
        const char* script;
        std::uint64_t limit;
        std::string output;
        bool truncated;
    } table[] = {
        {"seq 1 20000\n", 100, numbers.substr(numbers.size() - 100), true},
        {"seq 1 20000 >&2\n", 100, numbers.substr(numbers.size() - 100), true},
        {"echo out; echo err >&2\n", 100, "out\nerr\n", false},
        {"printf 12345\n", 5, "12345", false},
        {"printf 123456\n", 5, "23456", true},
        {"exit 0\n", 100, "", false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.script);
        SandboxConfig limited = config();
        limited.limits.output_bytes = row.limit;
        Session session(limited, entry("output", row.script), false);
        const RunReport report = session.run("entry");
        EXPECT_EQ(report.end, RunEnd::exited);
        EXPECT_EQ(report.output, row.output);
        EXPECT_EQ(report.output_truncated, row.truncated);
    }
}

// A correctness check of the clock, not a speed goal: the tolerance is wide.
TEST_F(SandboxTest, WallTimeIsTheProgramsOwn) {
    // The same bounds hold with and without bubblewrap, so starting the sandbox must not weigh on
    // the time of a program. Sleeping takes hardly any CPU, hence the bound on that figure.
    for (const SandboxMode mode : {SandboxMode::bubblewrap, SandboxMode::none}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Session session(config(mode), entry("sleeper", "sleep 0.2\n"), false);
        const RunReport report = session.run("entry");
        EXPECT_EQ(report.end, RunEnd::exited) << report.failure;
        EXPECT_GE(report.wall_nanoseconds, 200'000'000);
        EXPECT_LT(report.wall_nanoseconds, 700'000'000);
        EXPECT_LT(report.cpu_nanoseconds, 200'000'000);
    }
}

TEST_F(SandboxTest, BuildWritesItsFolderThenRunsUseIt) {
    const fs::path folder = root_ / "built";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    write_text(folder / "build",
               "#!/bin/sh\npwd\nprintf '#!/bin/sh\\necho built\\n' > entry\nchmod +x entry\n",
               fs::perms(0755));
    {
        // In a build /box is both the current folder and writable, and workdir is the given folder
        // itself. The block closes the build session before a second one uses its result.
        Session build(config(), folder, true);
        const RunReport report = build.run("build");
        EXPECT_EQ(report.end, RunEnd::exited) << report.failure;
        EXPECT_EQ(report.output, "/box\n");
        EXPECT_EQ(report.workdir, folder);
    }
    // Without the program the rest would fail for a reason that has nothing to do with running it.
    ASSERT_TRUE(fs::exists(folder / "entry"));
    Session session(config(), folder, false);
    const RunReport report = session.run("entry");
    EXPECT_EQ(report.end, RunEnd::exited) << report.failure;
    EXPECT_EQ(report.output, "built\n");
}

// Hostile builds: what they leave in their folder, the judge's disk, after the build.
TEST_F(SandboxTest, HostileBuildsLeaveOnlyWhatTheirFolderHolds) {
    const auto bytes_in = [](const fs::path& folder) {
        std::uintmax_t total = 0;
        for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
            // is_regular_file follows links, so links are ruled out separately; otherwise a link
            // would count with the size of its target.
            total += item.is_regular_file() && !item.is_symlink() ? item.file_size() : 0;
        }
        return total;
    };
    const struct {
        const char* name;
        std::string script;
        // Called after the build session has ended, so it sees the folder as the judge would find
        // it.
        std::function<void(const fs::path& folder)> host_check;
    } table[] = {
        {"fills the judge's disk with files below the size limit",
         "i=0\nwhile [ $i -lt 100 ]; do head -c 1000000 /dev/zero > f$i 2>/dev/null || break; "
         "i=$((i+1)); done\nexit 0\n",
         [&](const fs::path& folder) { EXPECT_LE(bytes_in(folder), 64U << 20); }},
        {"leaves links, a pipe, a set-id file and a locked folder",
         "ln -s /etc/passwd entry\nmkfifo pipe\necho x > setid\nchmod 4755 setid\n"
         "mkdir -p locked/in\necho kept > locked/in/file\nchmod 0 locked\n",
         [](const fs::path& folder) {
             // The link itself is kept and not replaced by what it points to.
             EXPECT_EQ(fs::read_symlink(folder / "entry"), "/etc/passwd");
             // symlink_status looks at the name itself and does not follow links, so anything left
             // under this name would be found.
             EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "pipe")));
             // The set-id bit of 4755 is gone while the ordinary permissions remain.
             EXPECT_EQ(fs::status(folder / "setid").permissions(), fs::perms(0755));
             // Mode 0 becomes 0700, so the owner can enter the folder again and the file inside
             // can be read below.
             EXPECT_EQ(fs::status(folder / "locked").permissions(), fs::perms(0700));
             EXPECT_EQ(read_text(folder / "locked" / "in" / "file"), "kept\n");
         }},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const fs::path folder = root_ / row.name;
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms(0755));
        write_text(folder / "build", "#!/bin/sh\n" + row.script, fs::perms(0755));
        {
            Session build(config(), folder, true);
            const RunReport report = build.run("build");
            // How the build ends is left open, but it must have run: a sandbox that failed to
            // start would leave a harmless folder and prove nothing.
            EXPECT_NE(report.end, RunEnd::sandbox_failed) << report.failure;
        }
        row.host_check(folder);
        // The build script lies in the folder that the build may write to, and it must come out
        // unchanged.
        EXPECT_EQ(read_text(folder / "build"), "#!/bin/sh\n" + row.script);
        expect_nothing_left();
    }
}

// Without a sandbox: the same working-folder scheme and limits, the process group ended.
TEST_F(SandboxTest, UnconfinedRunsKeepTheirLimits) {
    const std::string marker = marker_;
    // The process left behind stays in the group of the run, without the setsid of the sandboxed
    // row, because here the group is all that gets ended. The file size message comes from the
    // shell, which reports that head was killed by the signal. PWD is filtered out, as the shell
    // sets it.
    const struct {
        const char* name;
        std::string script;
        RunEnd end;
        int exit_status;
        std::string output;
    } table[] = {
        {"exits 3", "exit 3\n", RunEnd::exited, 3, ""},
        {"leaves a process in its group",
         "sh -c 'sleep 30' " + marker + " >/dev/null 2>&1 &\necho started\n", RunEnd::exited, 0,
         "started\n"},
        {"never ends", "while :; do :; done\n", RunEnd::time_limit, 0, ""},
        {"writes a huge file", "head -c 100000000 /dev/zero > big\nexit 0\n",
         RunEnd::file_size_limit, 0, "File size limit exceeded\n"},
        {"environment", "env | grep -v '^PWD=' | sort\n", RunEnd::exited, 0,
         "HOME={work}\nLANG=C.UTF-8\nPATH=/usr/local/bin:/usr/bin:/bin\nTMPDIR={tmp}\n"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Session session(config(SandboxMode::none), entry(row.name, row.script), false);
        const RunReport report = session.run("entry");
        EXPECT_EQ(report.end, row.end) << report.failure;
        EXPECT_EQ(report.exit_status, row.exit_status);
        std::string expected = row.output;
        // The folders are known only after the run, so the table holds placeholders. The tmp
        // folder lies beside the working folder; rows without a placeholder stay as they are.
        for (const auto& [name, path] :
             {std::pair{std::string("{work}"), report.workdir},
              std::pair{std::string("{tmp}"), report.workdir.parent_path() / "tmp"}}) {
            if (const std::size_t at = expected.find(name); at != std::string::npos) {
                expected.replace(at, name.size(), path.string());
            }
        }
        EXPECT_EQ(report.output, expected);
        EXPECT_EQ(processes_with(marker_), 0);
    }
    expect_nothing_left();
}

// Ctrl-C: request_stop from a signal handler ends the run under way at once, and every
// later one. It holds for the whole process, so it is tried in a child of the test.
TEST_F(SandboxTest, StopEndsTheRunAtOnce) {
    for (const SandboxMode mode : {SandboxMode::bubblewrap, SandboxMode::none}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const fs::path folder = entry("stopped", "exec sh -c 'sleep 30' " + marker_ + "\n");
        // The limit is raised to 20 s and the child demands an end within 5 s, so running into the
        // time limit cannot pass for a stop.
        const SandboxConfig stopping = [&] {
            SandboxConfig result = config(mode);
            result.limits.wall_seconds = 20;
            return result;
        }();
        // The child inherits the session settings and the folder, while the stop it requests stays
        // in its own copy of the process state.
        const pid_t child = fork();
        if (child == 0) {
            std::signal(SIGALRM, [](int) { quvo::contest::request_stop(); });
            // The first pair is the repeat interval, and zero makes the timer fire once, 0.3 s
            // from now, while the entry is asleep.
            const itimerval soon{{0, 0}, {0, 300'000}};
            setitimer(ITIMER_REAL, &soon, nullptr);
            bool fine = false;
            {
                const auto start = std::chrono::steady_clock::now();
                Session session(stopping, folder, false);
                const RunReport first = session.run("entry");
                const auto took = std::chrono::steady_clock::now() - start;
                // No further signal comes for this run; it must be interrupted because the request
                // still stands.
                const RunReport later = session.run("entry");
                fine = first.end == RunEnd::interrupted && later.end == RunEnd::interrupted &&
                       took < std::chrono::seconds(5);
            }
            // _exit skips the exit handlers and buffered output copied from the test process. It
            // runs no destructors either, so the block above has to end the session first.
            _exit(fine ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(processes_with(marker_), 0);
        // The sessions were made by the child, so their groups carry its pid and not that of this
        // process.
        EXPECT_EQ(groups_left(child), std::vector<fs::path>());
        // The parent must be untouched, or the runs of later tests in this process would be
        // interrupted too.
        EXPECT_FALSE(quvo::contest::stop_requested());
    }
}

TEST_F(SandboxTest, CheckNamesTheCauseAndTheFix) {
    // Copied into a string, since setenv below may invalidate the pointer that getenv returns.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    const struct {
        const char* name;
        SandboxMode mode;
        std::string path;
        fs::path supervisor;
        bool usable;
        std::string cause;
        // A part of the text that the fix must contain; the empty string matches anything.
        std::string fix_has;
    } table[] = {
        {"this machine", SandboxMode::bubblewrap, path, supervisor(), true, "", ""},
        {"unconfined", SandboxMode::none, path, supervisor(), true, "", ""},
        {"no bwrap on the path", SandboxMode::bubblewrap, (root_ / "other").string(), supervisor(),
         false, "bwrap is not installed", "apt-get install bubblewrap"},
        {"no supervisor", SandboxMode::bubblewrap, path, root_ / "missing", false,
         "the sandbox's helper quvo-contest-supervisor is missing", "reinstall"},
        {"a supervisor that fails", SandboxMode::bubblewrap, path, "/bin/false", false,
         "bubblewrap cannot start a sandbox here (bwrap ended before the sandbox was ready)",
         "bwrap --unshare-all"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // PATH belongs to the whole process, so it is changed for the one call and put back before
        // the expectations.
        setenv("PATH", row.path.c_str(), 1);
        SandboxConfig checked = config(row.mode);
        checked.supervisor = row.supervisor;
        const quvo::contest::SandboxCheck check = quvo::contest::check_sandbox(checked);
        setenv("PATH", path.c_str(), 1);
        EXPECT_EQ(check.usable, row.usable);
        EXPECT_EQ(check.cause, row.cause);
        EXPECT_NE(check.fix.find(row.fix_has), std::string::npos) << check.fix;
        // The description is filled in exactly when the sandbox can be used.
        EXPECT_EQ(check.description.empty(), !row.usable) << check.description;
    }
    expect_nothing_left();
}

TEST_F(SandboxTest, SessionThatCannotStartFailsEachRun) {
    SandboxConfig broken = config();
    // /bin/false ends at once, so the sandbox never becomes ready. The constructor does not report
    // this; the failure arrives in the report of a run.
    broken.supervisor = "/bin/false";
    Session session(broken, entry("any", "exit 0\n"), false);
    // The second run must give the same answer as the first: a session that failed to start stays
    // failed and still explains why.
    for (int run = 0; run < 2; ++run) {
        const RunReport report = session.run("entry");
        EXPECT_EQ(report.end, RunEnd::sandbox_failed);
        EXPECT_EQ(report.failure, "bwrap ended before the sandbox was ready");
    }
    Session missing(config(), root_ / "no such folder", false);
    const RunReport report = missing.run("entry");
    EXPECT_EQ(report.end, RunEnd::sandbox_failed);
    EXPECT_NE(report.failure.find("bwrap: Can't find source path"), std::string::npos)
        << report.failure;
    Session fine(config(), entry("fine", "exit 0\n"), false);
    // ../fine/entry and /bin/sh name programs that exist on the host, so it is the form of the
    // name that gets them refused: run takes a plain file name within the folder.
    for (const char* name : {"../fine/entry", "", ".", "/bin/sh"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fine.run(name).end, RunEnd::sandbox_failed);
    }
}

}  // namespace

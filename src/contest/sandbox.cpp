/*
 * Runs programs from one folder one at a time, inside a bubblewrap sandbox that lasts for the
 * whole session or directly under the judge, and reports how each run ended. A Session makes its
 * folders, tries for a cgroup, forks bwrap and sends the supervisor a Setup over a socket pair;
 * each later run is a Request answered by a Reply and its output bytes. A failed start or a lost
 * channel is kept in the session's state and answers its later runs. The stop flag and the stop
 * pipe are shared by the whole process, and the pipe cuts short the waits for a reply. The sandbox
 * check sends a trivial script down the same path.
 */
#include "contest/sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "contest/limits.h"
#include "contest/supervisor/protocol.h"
#include "contest/supervisor/runner.h"

namespace quvo::contest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSupervisorName = "quvo-contest-supervisor";
// As root, the programs run as nobody, never as the judge.
constexpr int kRunUid = 65534;
constexpr int kRunGid = 65534;
// Processes of the sandbox itself in its group: bwrap, bwrap's init, the supervisor and
// the run's reaper; the program's own limit comes on top.
constexpr std::uint32_t kSandboxProcesses = 4;
// Room for bwrap and the supervisor until their own use is measured.
constexpr std::uint64_t kStartMemory = 64ULL << 20;
// Longest wait for the supervisor's ready reply before the session counts as failed.
constexpr int kStartMilliseconds = 10'000;
// Beyond the wall limit, how long the judge waits for the supervisor's answer.
constexpr std::int64_t kAnswerGraceNanoseconds = 5'000'000'000;
// After a stop, the answer has this long to arrive, or until the old deadline if that comes
// sooner.
constexpr std::int64_t kStopGraceNanoseconds = 2'000'000'000;

// The system's folders, read-only in every sandbox; a symbolic link (merged /usr) is
// made again as a link.
constexpr std::array kSystemFolders = {"/usr",   "/bin",   "/sbin",   "/lib",
                                       "/lib32", "/lib64", "/libx32", "/etc"};

// What bwrap says when it cannot make namespaces, and what the organiser can do.
struct KnownFault {
    std::string_view says;
    std::string_view cause;
    std::string_view fix;
};
// Searched in order and the first match wins, so the broad "Operation not permitted" stands last:
// "setting up uid map: Operation not permitted" is taken for the uid map entry and gets its more
// exact advice.
constexpr std::array kKnownFaults = {
    KnownFault{"No permissions to create new namespace", "user namespaces are refused",
               "allow them: sysctl kernel.unprivileged_userns_clone=1 (and, on Ubuntu, "
               "kernel.apparmor_restrict_unprivileged_userns=0), or run as root"},
    KnownFault{"setting up uid map", "user namespaces are refused",
               "allow them: sysctl user.max_user_namespaces=15000, or run as root"},
    KnownFault{"Creating new namespace failed", "the kernel refused a namespace",
               "allow user namespaces (sysctl user.max_user_namespaces=15000), or run as root"},
    KnownFault{"Operation not permitted", "the kernel refused the sandbox",
               "allow user namespaces (sysctl kernel.unprivileged_userns_clone=1), or run "
               "as root"},
};

// --- stopping -------------------------------------------------------------------------

std::atomic<bool> g_stopping{false};

// Made before main, so that request_stop never makes anything. Once written, it stays
// readable: every waiting run sees it, and every later one. A forked child of the judge
// gets a pipe of its own: a stop there is not a stop here.
struct StopPipe {
    // Read end, then write end. They are -1 until a pipe is made, a value that poll passes over
    // and request_stop tests for.
    std::array<int, 2> fds{-1, -1};
    StopPipe() noexcept {
        open_pipe();
        // Only the child handler is set. It runs in the child before fork returns there, so the
        // code after the fork already sees the child's own pipe.
        pthread_atfork(nullptr, nullptr, [] { g_stop_pipe.reopen(); });
    }
    // Non-blocking, so that a write into a full pipe fails instead of hanging request_stop;
    // close-on-exec keeps both ends out of the programs started later.
    void open_pipe() { static_cast<void>(pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK)); }
    void reopen() {
        close(fds[0]);
        close(fds[1]);
        open_pipe();
        // Fork copies the flag, but the new pipe is empty. A child forked after a stop needs the
        // byte written again, or its waits would not see the stop.
        if (g_stopping.load()) {
            [[maybe_unused]] const ssize_t written = write(fds[1], "x", 1);
        }
    }
    static StopPipe g_stop_pipe;
};
// A static member, because the constructor's lambda has to name the object inside its own class;
// the reference below gives the other functions the plain name.
StopPipe StopPipe::g_stop_pipe;
StopPipe& g_stop_pipe = StopPipe::g_stop_pipe;

// --- small system helpers -------------------------------------------------------------

std::int64_t now_nanoseconds() {
    // The monotonic clock: setting the system's time during a run moves no deadline.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

bool is_root() {
    return geteuid() == 0;
}

// Tries the folders of PATH from left to right and returns the first hit, or an empty path. An
// unset PATH falls back to /usr/bin:/bin, while one that is set but empty finds nothing.
fs::path find_program(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        const std::size_t end = dirs.find(':');
        fs::path candidate = fs::path(dirs.substr(0, end)) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        // With "/a:/b", `end` is 2 and three characters go, which leaves "/b"; without a colon the
        // whole rest goes and the loop ends.
        dirs.remove_prefix(end == std::string_view::npos ? dirs.size() : end + 1);
    }
    return {};
}

// Removes everything inside `dir`, even what its owner made unreadable.
bool empty_folder(const fs::path& dir) {
    std::error_code error;
    // Listing needs read permission, and removing needs write and search. A failure here does not
    // count by itself, as the iterator's constructor sets `error` anew.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, error);
    bool emptied = true;
    for (fs::directory_iterator item(dir, error), end; !error && item != end;
         item.increment(error)) {
        // A symbolic link to a folder is not entered: the link is removed below and its target
        // left alone.
        if (item->is_directory(error) && !item->is_symlink(error)) {
            emptied = empty_folder(item->path()) && emptied;
        }
        // An error code of its own, so that one item that will not go does not end the loop; the
        // others are still removed and the result is false.
        std::error_code removing;
        fs::remove(item->path(), removing);
        emptied = emptied && !removing;
    }
    return emptied && !error;
}

// Hands `dir` and everything in it to the uid the programs run as.
void give_to_run_user(const fs::path& dir) {
    // lchown changes a link itself, not its target, which may lie outside `dir`.
    lchown(dir.c_str(), kRunUid, kRunGid);
    std::error_code error;
    for (fs::recursive_directory_iterator item(dir, error), end; !error && item != end;
         item.increment(error)) {
        lchown(item->path().c_str(), kRunUid, kRunGid);
    }
}

// Removes from the top of the working folder what is neither a file nor a folder: a
// route.dat that is a link to a judge's file, or a pipe that would hang its reader.
void keep_only_plain_files(const fs::path& dir) {
    std::error_code error;
    for (fs::directory_iterator item(dir, error), end; !error && item != end;
         item.increment(error)) {
        // symlink_status does not follow links, so a link to a regular file has the type of a link
        // and is removed.
        const fs::file_type type = item->symlink_status(error).type();
        if (type != fs::file_type::regular && type != fs::file_type::directory) {
            std::error_code removing;
            fs::remove(item->path(), removing);
        }
    }
}

// A regular file at or past `limit` bytes: what a write cut off by RLIMIT_FSIZE leaves
// when the program ignores SIGXFSZ and carries on.
bool holds_file_at_limit(const fs::path& dir, std::uint64_t limit) {
    std::error_code error;
    for (fs::recursive_directory_iterator item(dir, error), end; !error && item != end;
         item.increment(error)) {
        // On failure file_size returns the largest possible value, which would pass the
        // comparison; that is why `error` is tested after it.
        if (item->is_regular_file(error) && !item->is_symlink(error) &&
            item->file_size(error) >= limit && !error) {
            return true;
        }
    }
    return false;
}

using runner::write_exact;

// Reads `size` bytes by `deadline`; when the stop pipe turns readable, `on_stop` runs once
// and the deadline moves to a short grace.
template <typename OnStop>
bool read_exact(int fd, void* data, std::size_t size, std::int64_t& deadline, bool& stopped,
                OnStop on_stop) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        // Nobody takes the byte out of the stop pipe, so it stays readable. After the first stop
        // its place becomes -1, or every pass would wake at once and call `on_stop` again.
        std::array<pollfd, 2> fds{
            {{fd, POLLIN, 0}, {stopped ? -1 : g_stop_pipe.fds[0], POLLIN, 0}}};
        // Worked out anew on each pass from a deadline the caller owns, so a reply and the output
        // read after it share one time allowance.
        const std::int64_t left = deadline - now_nanoseconds();
        if (left <= 0) {
            return false;
        }
        const timespec wait{left / 1'000'000'000, left % 1'000'000'000};
        if (ppoll(fds.data(), fds.size(), &wait, nullptr) < 0 && errno != EINTR) {
            return false;
        }
        if (fds[1].revents != 0) {
            stopped = true;
            on_stop();
            // The grace can only shorten the wait: with 8 s left the deadline moves to 2 s from
            // now, with 1 s left it stays.
            deadline = std::min(deadline, now_nanoseconds() + kStopGraceNanoseconds);
        }
        // A timeout, a signal or a stop alone brings no data; the next pass tests the deadline.
        if (fds[0].revents == 0) {
            continue;
        }
        // Does not block even when poll woke for nothing, so the deadline still holds. A result of
        // 0 means the other end has closed, which fails like an error.
        const ssize_t got = recv(fd, bytes, size, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Gives the last line that holds text: trailing newlines and spaces go first, then everything up
// to the last newline left. "note\nbwrap: failed\n" becomes "bwrap: failed"; an empty text stays
// empty.
std::string first_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    const std::size_t last = text.rfind('\n');
    return last == std::string::npos ? text : text.substr(last + 1);
}

// Reads until the pipe is empty, closed or fails. The descriptor must be non-blocking, as
// start_sandbox makes `errors`, or a bwrap that is still alive would keep this waiting.
std::string read_available(int fd) {
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got <= 0) {
            return text;
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

// Counts the entries of /proc with all-digit names that belong to `uid`. A process that ends
// between the listing and its stat is left out.
std::uint64_t processes_of_user(uid_t uid) {
    std::uint64_t count = 0;
    std::error_code error;
    for (fs::directory_iterator item("/proc", error), end; !error && item != end;
         item.increment(error)) {
        struct stat status {};
        const std::string name = item->path().filename();
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            stat(item->path().c_str(), &status) == 0 && status.st_uid == uid) {
            ++count;
        }
    }
    return count;
}

// Builds the whole command line, bwrap's own path first. A build gets the folder writable and no
// working folder; any other run gets the folder read-only and writes in `work`.
std::vector<std::string> bubblewrap_arguments(const fs::path& bwrap, const fs::path& folder,
                                              const fs::path& work, const fs::path& supervisor,
                                              bool build) {
    std::vector<std::string> arguments = {bwrap.string()};
    if (is_root()) {
        // bwrap run by root keeps every capability unless told otherwise: the supervisor
        // keeps only what it needs to make each run's namespaces, drop to nobody and end
        // what nobody started.
        arguments.insert(arguments.end(),
                         {"--cap-drop", "ALL", "--cap-add", "CAP_SYS_ADMIN", "--cap-add",
                          "CAP_SETUID", "--cap-add", "CAP_SETGID", "--cap-add", "CAP_KILL"});
    } else {
        // Without root, the kernel grants the other namespaces only inside a user namespace of
        // one's own.
        arguments.emplace_back("--unshare-user");
    }
    // --die-with-parent has the kernel end the sandbox if the judge dies without closing the
    // session. --unshare-cgroup-try carries on where cgroup namespaces do not exist.
    arguments.insert(arguments.end(),
                     {"--unshare-ipc", "--unshare-pid", "--unshare-net", "--unshare-uts",
                      "--unshare-cgroup-try", "--die-with-parent", "--new-session"});
    for (const char* system : kSystemFolders) {
        // A folder this machine lacks, such as /libx32, is neither a link nor a folder and is
        // passed over; binding it would make bwrap give up.
        std::error_code error;
        const fs::file_status status = fs::symlink_status(system, error);
        if (fs::is_symlink(status)) {
            arguments.insert(arguments.end(),
                             {"--symlink", fs::read_symlink(system, error).string(), system});
        } else if (fs::is_directory(status)) {
            arguments.insert(arguments.end(), {"--ro-bind", system, system});
        }
    }
    arguments.insert(arguments.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
    arguments.insert(arguments.end(),
                     {build ? "--bind" : "--ro-bind", folder.string(), wire::kFolderPath});
    if (!build) {
        arguments.insert(arguments.end(), {"--bind", work.string(), wire::kWorkPath});
    }
    // bwrap carries out mounts in the order given, so the root turns read-only only after every
    // mount point in it has been made.
    arguments.insert(arguments.end(),
                     {"--ro-bind", supervisor.string(), wire::kSupervisorPath,
                      // Nothing outside the run's folders keeps what a run writes there.
                      "--remount-ro", "/dev", "--remount-ro", "/", "--clearenv", "--setenv", "PATH",
                      "/usr/bin:/bin", "--chdir", "/", "--", wire::kSupervisorPath});
    return arguments;
}

}  // namespace

// --- the session ----------------------------------------------------------------------

struct Session::State {
    SandboxConfig config;
    fs::path folder;
    bool build = false;
    std::string failure;  // not empty: the session cannot run anything
    fs::path home;        // this session's own folder under the scratch folder
    fs::path work;        // the runs' working folder, host side
    fs::path tmp;         // without a sandbox: the runs' TMPDIR
    // Null without a sandbox, and where the kernel offers neither limit. It may hold one limit and
    // not the other, so memory and processes are asked about separately and whichever is lacking
    // falls to an rlimit.
    std::unique_ptr<limits::Cgroup> cgroup;
    // -1 when there is no child left to reap.
    pid_t bwrap = -1;
    // Turns readable when bwrap ends, which allows a wait with a time limit; -1 if the kernel gave
    // none.
    int bwrap_pidfd = -1;
    // The judge's end of the pair; closing it is the signal for the supervisor to finish.
    int socket = -1;
    int errors = -1;                     // bwrap's and the supervisor's own standard error
    std::uint64_t processes_before = 0;  // without a sandbox: the user's other processes
    runner::Runner unconfined{runner::Isolation::process_group};

    void start_sandbox();
    bool await_ready();
    void end_sandbox();
    RunReport run_sandboxed(const std::string& program);
    RunReport run_unconfined(const std::string& program);
    // Keeps the first reason, since later ones tend to be its consequences.
    void fail(const std::string& why) {
        if (failure.empty()) {
            failure = why;
        }
    }
};

namespace {

// Fails a single run. The session stays usable unless `fail` has been called as well.
RunReport failed_report(const std::string& why) {
    RunReport report;
    report.end = RunEnd::sandbox_failed;
    report.failure = why;
    return report;
}

RunReport interrupted_report() {
    RunReport report;
    report.end = RunEnd::interrupted;
    return report;
}

RunEnd end_of(wire::Ending ending) {
    switch (ending) {
        case wire::Ending::exited:
            return RunEnd::exited;
        case wire::Ending::signalled:
            return RunEnd::signalled;
        case wire::Ending::time_limit:
            return RunEnd::time_limit;
        case wire::Ending::interrupted:
            return RunEnd::interrupted;
        // `ready` answers the Setup; as the answer to a run it breaks the protocol, so it counts
        // as a failure of the sandbox.
        case wire::Ending::ready:
        case wire::Ending::failed:
            break;
    }
    return RunEnd::sandbox_failed;
}

// The limits a run reports on its own: a file cut at the size limit (`at_limit`: the
// sandbox saw one in the run's working folder).
void judge_file_size(RunReport& report, const fs::path& work, std::uint64_t limit,
                     bool at_limit = false) {
    // Time limit, memory limit, interruption and sandbox failure keep their own ending; only a run
    // that ended by itself is looked at. With a limit of 64 MiB, a program that ignores SIGXFSZ,
    // leaves a file of 64 MiB and exits with 0 is still reported as over the limit. An empty
    // `work` skips the search.
    const bool ended_by_itself = report.end == RunEnd::exited || report.end == RunEnd::signalled;
    if ((report.end == RunEnd::signalled && report.signal == SIGXFSZ) ||
        (ended_by_itself && (at_limit || (!work.empty() && holds_file_at_limit(work, limit))))) {
        report.end = RunEnd::file_size_limit;
    }
}

}  // namespace

// Prepares everything the child needs, forks bwrap and leaves the handshake to await_ready. Each
// way out without a working sandbox has called `fail`, which is how Session::run learns of it.
void Session::State::start_sandbox() {
    const fs::path bwrap_path = find_program("bwrap");
    const fs::path supervisor = find_supervisor(config);
    if (bwrap_path.empty()) {
        fail("bwrap is not installed");
        return;
    }
    if (supervisor.empty()) {
        fail(std::string("the sandbox's helper ") + kSupervisorName + " is missing");
        return;
    }
    std::array<int, 2> channel{-1, -1};
    std::array<int, 2> error_pipe{-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel.data()) != 0 ||
        pipe2(error_pipe.data(), O_CLOEXEC) != 0) {
        fail(std::string("cannot make the sandbox's channel: ") + strerrordesc_np(errno));
        return;
    }
    const std::vector<std::string> arguments =
        bubblewrap_arguments(bwrap_path, folder, work, supervisor, build);
    // One place more than there are arguments, for the null pointer execve needs at the end. The
    // pointers reach into `arguments`, which must stay unchanged until the exec.
    std::vector<char*> argv(arguments.size() + 1, nullptr);
    std::transform(arguments.begin(), arguments.end(), argv.begin(),
                   [](const std::string& argument) { return const_cast<char*>(argument.c_str()); });
    // bwrap starts with an empty environment, so no variable of the judge reaches it.
    std::array<char*, 1> envp{nullptr};
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    for (const int cpu : config.cpus) {
        CPU_SET(static_cast<std::size_t>(cpu), &cpus);
    }
    // Opened before the fork, as argv and the CPU set are built before it, so that the child has
    // nothing to allocate.
    const int dev_null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const limits::Cgroup* group = cgroup.get();
    const bool pin = !config.cpus.empty();
    bwrap = fork();
    if (bwrap == 0) {
        // Between fork and exec only system calls: the judge may have other threads.
        setsid();  // a Ctrl-C at the terminal reaches the judge, which ends the runs
        // Out of the way first, so that no dup2 below overwrites a descriptor still needed.
        constexpr int kAside = 10;
        // The copies get numbers from 10 up, clear of the standard streams. Neither F_DUPFD nor
        // dup2 passes on close-on-exec: the final descriptors survive the exec, and close_range
        // has to end these copies.
        const int sock = fcntl(channel[1], F_DUPFD, kAside);
        const int said = fcntl(error_pipe[1], F_DUPFD, kAside);
        const int nothing = fcntl(dev_null, F_DUPFD, kAside);
        // The child joins the group and takes its CPUs before the exec, so bwrap and whatever it
        // starts inherit both and nothing runs outside the limits first.
        if ((group != nullptr && !group->join()) ||
            (pin && sched_setaffinity(0, sizeof cpus, &cpus) != 0) || sock < 0 || said < 0 ||
            nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 || dup2(said, STDOUT_FILENO) < 0 ||
            dup2(said, STDERR_FILENO) < 0 || dup2(sock, wire::kSocketFd) < 0 ||
            syscall(SYS_close_range, wire::kSocketFd + 1U, ~0U, 0U) != 0) {
            // The status is not read. The judge sees the socket close, and await_ready then
            // reports that bwrap ended too early.
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The judge has to drop its copies of the child's ends; while it held one, a dead bwrap would
    // not show as end of input.
    close(channel[1]);
    close(error_pipe[1]);
    if (dev_null >= 0) {
        close(dev_null);
    }
    socket = channel[0];
    errors = error_pipe[0];
    fcntl(errors, F_SETFL, O_NONBLOCK);
    // The judge's ends stay in the state, and the destructor closes them through end_sandbox.
    if (bwrap < 0) {
        fail(std::string("cannot start bwrap: ") + strerrordesc_np(errno));
        return;
    }
    bwrap_pidfd = static_cast<int>(syscall(SYS_pidfd_open, bwrap, 0U));
    if (!await_ready()) {
        end_sandbox();
    }
}

// Sends the Setup, waits for the ready reply and then tightens the group's memory limit. On
// failure it finds the best reason to be had and leaves the cleaning up to start_sandbox.
bool Session::State::await_ready() {
    wire::Setup setup;
    const Limits& limit = config.limits;
    setup.build = build ? 1U : 0U;
    setup.wall_nanoseconds = static_cast<std::int64_t>(limit.wall_seconds * 1e9);
    // 0 where the cgroup holds memory. The two measures differ: the group counts memory in use by
    // all its processes together, RLIMIT_AS the address space of each process.
    setup.address_space_bytes =
        cgroup != nullptr && cgroup->limits_memory() ? 0 : limit.memory_bytes;
    // RLIMIT_NPROC counts the processes of the runs' user namespace, the reaper's among
    // them.
    setup.processes = cgroup != nullptr && cgroup->limits_processes() ? 0 : limit.processes + 1;
    setup.file_size_bytes = limit.file_size_bytes;
    setup.output_bytes = limit.output_bytes;
    setup.tmp_bytes = limit.memory_bytes;
    if (is_root()) {
        setup.run_uid = kRunUid;
        setup.run_gid = kRunGid;
    }
    std::int64_t deadline = now_nanoseconds() + std::int64_t{kStartMilliseconds} * 1'000'000;
    bool stopped = false;
    wire::Reply ready;
    // No run exists yet that could be halted, so `on_stop` does nothing; `stopped` still records
    // the stop for the message below.
    if (write_exact(socket, &setup, sizeof setup) &&
        read_exact(socket, &ready, sizeof ready, deadline, stopped, [] {}) &&
        ready.magic == wire::kMagic && ready.ending == wire::Ending::ready) {
        // No program has run yet, so what the group uses now is the sandbox's own share. With 6
        // MiB in use and 512 MiB allowed the limit becomes 518 MiB, in place of the 576 MiB set
        // before the start.
        if (cgroup != nullptr && cgroup->limits_memory()) {
            cgroup->set_memory_limit(cgroup->memory_usage() + limit.memory_bytes);
        }
        return true;
    }
    // bwrap's last word is the reason (its own message, or the supervisor's).
    pollfd done{bwrap_pidfd, POLLIN, 0};
    // Gives bwrap up to a second to end, so that its message is in the pipe before the pipe is
    // read. Without a pidfd the count is 0 and poll just sleeps for that second.
    poll(&done, bwrap_pidfd >= 0 ? 1 : 0, 1000);
    const pid_t ended = waitpid(bwrap, nullptr, WNOHANG);
    const std::string said = first_line(read_available(errors));
    fail(stopped          ? "stopped while the sandbox started"
         : !said.empty()  ? said
         : ended == bwrap ? "bwrap ended before the sandbox was ready"
                          : "the sandbox did not start in time");
    // Already reaped: end_sandbox must neither wait for this number nor signal it, since the
    // kernel may hand it to another process.
    if (ended == bwrap) {
        bwrap = -1;
    }
    return false;
}

// Can be called again after a partial start or an earlier end, as each part is tested and then
// marked as gone. The order is gentle first: close the socket, wait up to 2 s, kill, reap, and
// drop the group last.
void Session::State::end_sandbox() {
    if (socket >= 0) {
        close(socket);  // the supervisor's end of input: it ends its run and itself
        socket = -1;
    }
    if (bwrap > 0) {
        pollfd done{bwrap_pidfd, POLLIN, 0};
        // Without a pidfd there is nothing to wait on with a time limit, so bwrap is killed at
        // once.
        if (bwrap_pidfd < 0 || poll(&done, 1, 2000) <= 0) {
            kill(bwrap, SIGKILL);
        }
        // Until this reaps bwrap its number stays taken, so the kill above cannot hit another
        // process.
        while (waitpid(bwrap, nullptr, 0) < 0 && errno == EINTR) {
        }
        bwrap = -1;
    }
    for (int* fd : {&bwrap_pidfd, &errors}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
    cgroup.reset();  // ends whatever is still in the group, then removes it
}

RunReport Session::State::run_sandboxed(const std::string& program) {
    // Emptied before the run and not after it, so the caller can still read what the last run
    // left. A build works in the program folder itself, which has to keep its contents.
    if (!build && !empty_folder(work)) {
        return failed_report("cannot empty the working folder " + work.string());
    }
    // The group lasts as long as the session, so only the change from these figures belongs to
    // this run.
    const std::uint64_t oom_before = cgroup != nullptr ? cgroup->oom_kills() : 0;
    const std::uint64_t memory_before = cgroup != nullptr ? cgroup->memory_usage() : 0;
    if (cgroup != nullptr) {
        cgroup->reset_peak();
    }
    wire::Request request;
    request.op = wire::Op::run;
    std::memcpy(request.program, program.data(), program.size());
    // The supervisor keeps the wall limit; the judge waits 5 s longer so that a time limit reply
    // can still arrive. With 10 s allowed that makes 15 s.
    std::int64_t deadline = now_nanoseconds() +
                            static_cast<std::int64_t>(config.limits.wall_seconds * 1e9) +
                            kAnswerGraceNanoseconds;
    bool stopped = false;
    // Asks for the run to be ended but does not give up on the reply, for which read_exact still
    // allows its short grace.
    const auto stop = [this] {
        wire::Request halt;
        halt.op = wire::Op::stop;
        write_exact(socket, &halt, sizeof halt);
    };
    wire::Reply reply;
    std::string output;
    // The steps depend on each other from left to right: the length is held against the output
    // limit plus 4096 before it sizes the buffer, and only then are the bytes read. The comma
    // expression makes the resize count as true.
    const bool answered = write_exact(socket, &request, sizeof request) &&
                          read_exact(socket, &reply, sizeof reply, deadline, stopped, stop) &&
                          reply.magic == wire::kMagic &&
                          reply.output_length <= config.limits.output_bytes + 4096 &&
                          (output.resize(reply.output_length), true) &&
                          read_exact(socket, output.data(), output.size(), deadline, stopped, stop);
    if (!answered) {
        // Without a full reply, nobody knows where in the stream the channel stands, so the
        // session ends for good and later runs get this failure. If a stop was the cause, this run
        // counts as interrupted.
        const std::string said = first_line(read_available(errors));
        fail(said.empty() ? "the sandbox stopped answering" : "the sandbox ended: " + said);
        end_sandbox();
        return stopped || stop_requested() ? interrupted_report() : failed_report(failure);
    }
    RunReport report;
    report.end = end_of(reply.ending);
    report.exit_status = reply.exit_status;
    report.signal = reply.signal;
    report.wall_nanoseconds = reply.wall_nanoseconds;
    report.cpu_nanoseconds = reply.cpu_nanoseconds;
    report.peak_memory_bytes = reply.max_rss_bytes;
    report.output = std::move(output);
    report.output_truncated = reply.output_truncated != 0;
    report.workdir = build ? folder : work;
    if (report.end == RunEnd::sandbox_failed) {
        // Ends the text inside the array even if the supervisor filled it completely.
        reply.failure[wire::kTextBytes - 1] = '\0';
        report.failure = reply.failure;
    }
    // The group's peak includes the sandbox's own use, so the level before the run is taken off: a
    // peak of 150 MiB over 6 MiB gives 144 MiB. A peak no higher than that level gives 0, where
    // the unsigned subtraction would wrap around.
    if (cgroup != nullptr && cgroup->limits_memory()) {
        const std::uint64_t peak = cgroup->memory_peak();
        report.peak_memory_bytes = peak > memory_before ? peak - memory_before : 0;
        // The supervisor sees an out-of-memory kill only as a signal, or not at all if a child of
        // the program was hit. The counter decides, even when the program itself exited with 0; an
        // interrupted run keeps its ending.
        if (cgroup->oom_kills() > oom_before && report.end != RunEnd::interrupted) {
            report.end = RunEnd::memory_limit;
        }
    }
    // Comes after the memory check, so a run over its memory limit is not renamed. A build passes
    // an empty path and relies on the signal and the supervisor's flag.
    judge_file_size(report, build ? fs::path() : work, config.limits.file_size_bytes,
                    reply.file_at_limit != 0);
    if (!build) {
        keep_only_plain_files(work);
    }
    return report;
}

// Does the work of run_sandboxed without a supervisor: the Runner starts the program from this
// process with the limits in `plan`. No group is involved, so the peak memory is the runner's
// max_rss figure.
RunReport Session::State::run_unconfined(const std::string& program) {
    // TMPDIR is a real folder here, not a mount made for the run, so it is emptied for a build
    // too.
    if ((!build && !empty_folder(work)) || !empty_folder(tmp)) {
        return failed_report("cannot empty the working folder " + work.string());
    }
    runner::RunPlan plan;
    const Limits& limit = config.limits;
    plan.program = (folder / program).string();
    plan.cwd = (build ? folder : work).string();
    plan.environment = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + plan.cwd, "LANG=C.UTF-8",
                        "TMPDIR=" + tmp.string()};
    plan.wall_nanoseconds = static_cast<std::int64_t>(limit.wall_seconds * 1e9);
    plan.address_space_bytes = limit.memory_bytes;
    // RLIMIT_NPROC counts every process of the user; root is not held by it at all.
    plan.processes = is_root() ? 0 : processes_before + limit.processes;
    plan.file_size_bytes = limit.file_size_bytes;
    plan.output_bytes = limit.output_bytes;
    // No read_exact waits here, so the runner is handed the stop pipe itself.
    plan.stop_fd = g_stop_pipe.fds[0];
    const runner::Outcome outcome = unconfined.run(plan);
    RunReport report;
    report.end = end_of(outcome.ending);
    report.exit_status = outcome.exit_status;
    report.signal = outcome.signal;
    report.wall_nanoseconds = outcome.wall_nanoseconds;
    report.cpu_nanoseconds = outcome.cpu_nanoseconds;
    report.peak_memory_bytes = outcome.max_rss_bytes;
    report.output = outcome.output;
    report.output_truncated = outcome.output_truncated;
    report.failure = outcome.failure;
    report.workdir = build ? folder : work;
    judge_file_size(report, build ? fs::path() : work, limit.file_size_bytes);
    if (!build) {
        keep_only_plain_files(work);
    }
    return report;
}

// A folder that cannot be made or a sandbox that does not start is not thrown but kept as
// `failure`, which each later run returns.
Session::Session(const SandboxConfig& config, const std::filesystem::path& folder, bool build)
    : state_(std::make_unique<State>()) {
    // The counter keeps apart the sessions of one process and the pid those of different
    // processes; the folder and the cgroup both take this name.
    static std::atomic<unsigned> sessions{0};
    State& state = *state_;
    state.config = config;
    state.folder = fs::absolute(folder);
    state.build = build;
    const std::string name =
        "quvo-session-" + std::to_string(getpid()) + "-" + std::to_string(sessions++);
    const fs::path scratch = config.scratch.empty() ? fs::temp_directory_path() : config.scratch;
    state.home = scratch / name;
    state.work = state.home / "work";
    state.tmp = state.home / "tmp";
    std::error_code error;
    // create_directories also returns false for a folder that already exists, so a left-over one
    // makes the session fail instead of being used again.
    if (!fs::create_directories(state.work, error) || !fs::create_directories(state.tmp, error)) {
        state.fail("cannot make the working folder " + state.work.string());
        return;
    }
    if (config.mode == SandboxMode::none) {
        // Taken once and added to the limit of each run: with 180 processes now and 64 allowed,
        // RLIMIT_NPROC becomes 244.
        state.processes_before = processes_of_user(getuid());
        return;
    }
    if (is_root()) {
        // The run user needs search permission on `home` to reach `work`, whatever the umask took
        // away.
        chmod(state.home.c_str(), 0755);
        give_to_run_user(state.work);
        if (build) {
            give_to_run_user(state.folder);
        }
    }
    // The group and its first limit have to exist before start_sandbox forks, because the child
    // joins the group ahead of its exec.
    state.cgroup =
        std::make_unique<limits::Cgroup>(name, config.limits.processes + kSandboxProcesses);
    if (state.cgroup->limits_memory()) {
        state.cgroup->set_memory_limit(config.limits.memory_bytes + kStartMemory);
    }
    // A group that can hold neither limit is dropped, and the null pointer sends both to rlimits.
    if (!state.cgroup->limits_memory() && !state.cgroup->limits_processes()) {
        state.cgroup.reset();
    }
    state.start_sandbox();
}

// The processes must be gone before the folder is emptied, or they could still write into it. The
// final remove takes only an empty folder.
Session::~Session() {
    state_->end_sandbox();
    if (!state_->home.empty()) {
        empty_folder(state_->home);
        std::error_code error;
        fs::remove(state_->home, error);
    }
}

// A stop is looked at before a stored failure, so runs asked for after a stop count as interrupted
// and not as a fault of the sandbox. The name is checked before it is joined to a path or copied
// into a request.
RunReport Session::run(const std::string& program) {
    State& state = *state_;
    if (stop_requested()) {
        return interrupted_report();
    }
    if (!state.failure.empty()) {
        return failed_report(state.failure);
    }
    if (!runner::is_plain_name(program)) {
        return failed_report("not a program of the folder: " + program);
    }
    return state.config.mode == SandboxMode::none ? state.run_unconfined(program)
                                                  : state.run_sandboxed(program);
}

// --- finding the parts, checking the machine ----------------------------------------

std::filesystem::path find_supervisor(const SandboxConfig& config) {
    // A configured path is final: if it cannot be executed the result is empty and the usual
    // places are not tried.
    if (!config.supervisor.empty()) {
        return access(config.supervisor.c_str(), X_OK) == 0 ? fs::absolute(config.supervisor)
                                                            : fs::path();
    }
    std::error_code error;
    const fs::path here = fs::read_symlink("/proc/self/exe", error).parent_path();
    // Looks beside the running program, then in the neighbouring libexec: from /usr/local/bin that
    // is /usr/local/libexec/quvo.
    const std::array candidates = {here / kSupervisorName,
                                   here / ".." / "libexec" / "quvo" / kSupervisorName};
    // If the link to the running program could not be read, `here` is empty and the candidates
    // would be relative to the current folder; `error` rules them out.
    const auto found = std::find_if(
        candidates.begin(), candidates.end(),
        [&](const fs::path& path) { return !error && access(path.c_str(), X_OK) == 0; });
    return found != candidates.end() ? found->lexically_normal() : fs::path();
}

namespace {

// Names the holder of each limit by the same choice the session makes: the cgroup if it has the
// controller, else the rlimit. A null `group` gives the rlimits, except that root without a
// sandbox has no process limit to name.
std::string describe_limits(const SandboxConfig& config, const limits::Cgroup* group) {
    const auto by = [](limits::CgroupVersion version, const char* cgroup, const char* rlimit) {
        return version == limits::CgroupVersion::v2   ? std::string("cgroup v2 ") + cgroup
               : version == limits::CgroupVersion::v1 ? std::string("cgroup v1 ") + cgroup
                                                      : std::string(rlimit);
    };
    const limits::CgroupVersion none = limits::CgroupVersion::none;
    const bool sandboxed = config.mode == SandboxMode::bubblewrap;
    std::string text = sandboxed
                           ? std::string(
                                 "bubblewrap: own network (lo only), PID, mount, IPC and UTS "
                                 "namespaces, no new privileges, the system read-only, a "
                                 "fresh working folder and /tmp per run; programs run as ") +
                                 (is_root() ? "uid 65534" : "the judge's user in a user namespace")
                           : std::string(
                                 "unconfined (--sandbox none): the judge's own rights, a fresh "
                                 "working folder per run, the process group ended after it");
    text += "; memory: " +
            by(group != nullptr ? group->memory_version() : none, "memory controller", "RLIMIT_AS");
    text += "; processes: " + by(group != nullptr ? group->processes_version() : none,
                                 "pids controller",
                                 sandboxed || !is_root() ? "RLIMIT_NPROC" : "none (root)");
    text += "; file size: RLIMIT_FSIZE; no core files; wall time: ";
    text += sandboxed ? "the supervisor" : "the judge";
    text += "; CPU time: the kernel's usage of everything the run started";
    return text;
}

}  // namespace

// Looks for the two programs first, as each then has an exact cause and fix, and only then tries a
// real run. `cause` and `fix` are filled in only when `usable` has not been set.
SandboxCheck check_sandbox(const SandboxConfig& config) {
    SandboxCheck check;
    if (config.mode == SandboxMode::none) {
        check.usable = true;
        check.description = describe_limits(config, nullptr);
        return check;
    }
    if (find_program("bwrap").empty()) {
        check.cause = "bwrap is not installed";
        check.fix = "install bubblewrap (apt-get install bubblewrap)";
        return check;
    }
    if (find_supervisor(config).empty()) {
        check.cause = std::string("the sandbox's helper ") + kSupervisorName + " is missing";
        check.fix =
            "reinstall quvo-contest; the helper belongs next to it or in "
            "../libexec/quvo/";
        return check;
    }
    // A real session with a program that only exits: every part of a run, once.
    const fs::path scratch = config.scratch.empty() ? fs::temp_directory_path() : config.scratch;
    const fs::path folder = scratch / ("quvo-probe-" + std::to_string(getpid()));
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path probe = folder / "probe";
    {
        // Written and closed before the session starts, because Linux refuses to execute a file
        // that is open for writing.
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
        if (fd >= 0) {
            static constexpr std::string_view kScript = "#!/bin/sh\nexit 0\n";
            [[maybe_unused]] const ssize_t written = write(fd, kScript.data(), kScript.size());
            close(fd);
        }
    }
    chmod(folder.c_str(), 0755);
    // Keeps the caller's CPUs and other limits, so a setting that stops the sandbox from starting
    // shows up here and not at the first entry.
    SandboxConfig probing = config;
    probing.scratch = scratch;
    probing.limits.wall_seconds = 10;
    RunReport report;
    {
        // The inner block ends the session, and bwrap with it, before the folder it has mounted is
        // deleted.
        Session session(probing, folder, false);
        report = session.run("probe");
    }
    fs::remove_all(folder, error);
    if (report.end == RunEnd::exited && report.exit_status == 0) {
        // Made only to ask which controllers work here; no process joins it.
        const limits::Cgroup group("quvo-probe-" + std::to_string(getpid()), 1);
        check.usable = true;
        check.description = describe_limits(config, &group);
        return check;
    }
    // Any ending but sandbox_failed means the sandbox did answer and the script still did not exit
    // with 0.
    const std::string said =
        report.end == RunEnd::sandbox_failed ? report.failure : "the probe run did not succeed";
    check.cause = "bubblewrap cannot start a sandbox here (" + said + ")";
    check.fix = "check that bubblewrap works: bwrap --unshare-all --ro-bind / / true";
    for (const KnownFault& fault : kKnownFaults) {
        if (said.find(fault.says) != std::string::npos) {
            check.cause = std::string(fault.cause) + " (" + said + ")";
            check.fix = fault.fix;
            break;
        }
    }
    return check;
}

// Only an atomic store and a write, both allowed in a signal handler. The flag goes first, so
// whoever the pipe wakes finds it set. If repeated stops fill the pipe the write fails, which
// changes nothing: it is readable already.
void request_stop() noexcept {
    g_stopping.store(true);
    if (g_stop_pipe.fds[1] >= 0) {
        [[maybe_unused]] const ssize_t written = write(g_stop_pipe.fds[1], "x", 1);
    }
}

bool stop_requested() noexcept {
    // For tests between waits; a wait in progress learns of the stop through the pipe.
    return g_stopping.load();
}

}  // namespace quvo::contest

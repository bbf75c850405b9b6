#include "contest/supervisor/run_once.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <linux/sched.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace quvo::contest::runner {
namespace {

std::int64_t now_nanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The step a child was at when it failed, with errno, sent back through a pipe that
// closes on exec: nothing read means the program started.
enum class Step : std::int32_t {
    none,
    user_map,
    mount_proc,
    mount_tmp,
    drop_privileges,
    limits,
    descriptors,
    working_folder,
    exec,
    fork,
};
constexpr std::array kStepNames = {
    "",
    "mapping the run's user",
    "mounting the run's /proc",
    "mounting the run's /tmp",
    "dropping privileges",
    "setting the limits",
    "setting up descriptors",
    "entering the working folder",
    "starting the program",
    "starting the program's process",
};

struct ChildError {
    Step step = Step::none;
    std::int32_t error = 0;
};

// What the run's reaper tells the supervisor before it ends.
struct Record {
    ChildError error;
    std::int32_t status = 0;
    std::int64_t wall_nanoseconds = 0;
};

// Everything a child needs, made before the fork: after it only system calls follow.
struct Prepared {
    const Spec* spec = nullptr;
    std::vector<char*> argv;
    std::vector<char*> envp;
    std::string uid_map;
    std::string gid_map;
    std::string tmp_options;
    int dev_null = -1;
    int output_write = -1;
};

[[noreturn]] void fail_child(int pipe_fd, Step step) {
    const ChildError error{step, errno};
    [[maybe_unused]] const ssize_t written = write(pipe_fd, &error, sizeof error);
    _exit(127);
}

bool write_text(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return whole;
}

bool set_limit(int resource, std::uint64_t value) {
    const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    return setrlimit(resource, &limit) == 0;
}

// The program's own process: from here to exec only system calls.
[[noreturn]] void start_program(const Prepared& prepared, int error_pipe) {
    const Spec& spec = *prepared.spec;
    if (spec.isolation == Isolation::process_group) {
        setpgid(0, 0);
    }
    if (spec.run_uid >= 0) {
        const auto gid = static_cast<gid_t>(spec.run_gid);
        const auto uid = static_cast<uid_t>(spec.run_uid);
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
            setresuid(uid, uid, uid) != 0) {
            fail_child(error_pipe, Step::drop_privileges);
        }
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !set_limit(RLIMIT_CORE, 0) ||
        !set_limit(RLIMIT_FSIZE, spec.file_size_bytes) ||
        (spec.address_space_bytes != 0 && !set_limit(RLIMIT_AS, spec.address_space_bytes)) ||
        (spec.processes != 0 && !set_limit(RLIMIT_NPROC, spec.processes))) {
        fail_child(error_pipe, Step::limits);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal < NSIG; ++signal) {
        std::signal(signal, SIG_DFL);
    }
    if (dup2(prepared.dev_null, STDIN_FILENO) < 0 ||
        dup2(prepared.output_write, STDOUT_FILENO) < 0 ||
        dup2(prepared.output_write, STDERR_FILENO) < 0 ||
        syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        fail_child(error_pipe, Step::descriptors);
    }
    if (chdir(spec.cwd.c_str()) != 0) {
        fail_child(error_pipe, Step::working_folder);
    }
    execve(prepared.argv[0], prepared.argv.data(), prepared.envp.data());
    fail_child(error_pipe, Step::exec);
}

// Waits for `pid`, reaping every orphan that comes first; the status of `pid`.
int reap_until(pid_t pid) {
    int status = 0;
    for (;;) {
        int other = 0;
        const pid_t ended = waitpid(-1, &other, __WALL);
        if (ended == pid) {
            return other;
        }
        if (ended < 0 && errno != EINTR) {
            return status;
        }
    }
}

// Starts the program and reads its start's outcome: a step and errno, or none once it runs.
// vfork, as posix_spawn does: the caller sleeps until the exec, and neither copies page
// tables nor wakes while the program starts, so the program's time is its own.
pid_t fork_program(const Prepared& prepared, ChildError& error) {
    std::array<int, 2> errors{};
    if (pipe2(errors.data(), O_CLOEXEC) != 0) {
        error = {Step::fork, errno};
        return -1;
    }
    const pid_t pid = vfork();
    if (pid == 0) {
        close(errors[0]);
        start_program(prepared, errors[1]);
    }
    close(errors[1]);
    if (pid < 0) {
        error = {Step::fork, errno};
    } else {
        ssize_t got = 0;
        do {
            got = read(errors[0], &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        if (got != sizeof error) {
            error = {};
        }
    }
    close(errors[0]);
    return pid;
}

// Ends every other process of the run's namespace (the reaper is its pid 1) and reaps
// them all, so that their CPU time counts for the run.
void end_namespace() {
    // Again after each reaped process: one may have forked while the first kill went round.
    do {
        kill(-1, SIGKILL);
    } while (waitpid(-1, nullptr, __WALL) > 0 || errno == EINTR);
}

// The run's first process, pid 1 of its own PID namespace: its end ends everything there.
// SIGTERM from the supervisor (the wall limit, a stop) ends the run the same way.
[[noreturn]] void reap_run(const Prepared& prepared, int record_fd) {
    const Spec& spec = *prepared.spec;
    Record record;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const auto fail = [&](Step step) {
        record.error = {step, errno};
        [[maybe_unused]] const ssize_t written = write(record_fd, &record, sizeof record);
        _exit(0);
    };
    // The supervisor's own files in /proc are closed to everyone; this process's must be
    // open to itself until its user is mapped.
    prctl(PR_SET_DUMPABLE, 1);
    if (spec.new_user_namespace &&
        (!write_text("/proc/self/setgroups", "deny") ||
         !write_text("/proc/self/uid_map", prepared.uid_map) ||
         !write_text("/proc/self/gid_map", prepared.gid_map))) {
        fail(Step::user_map);
    }
    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        fail(Step::mount_proc);
    }
    constexpr unsigned long kTmpFlags = MS_NOSUID | MS_NODEV;
    if (mount("tmpfs", "/tmp", "tmpfs", kTmpFlags, prepared.tmp_options.c_str()) != 0 ||
        (access("/dev/shm", F_OK) == 0 &&
         mount("tmpfs", "/dev/shm", "tmpfs", kTmpFlags, prepared.tmp_options.c_str()) != 0)) {
        fail(Step::mount_tmp);
    }
    // Should memory run out, the kernel picks the run's processes before the supervisor.
    write_text("/proc/self/oom_score_adj", "1000");
    prctl(PR_SET_DUMPABLE, 0);
    struct sigaction ending {};
    ending.sa_handler = [](int) { kill(-1, SIGKILL); };
    sigaction(SIGTERM, &ending, nullptr);
    const std::int64_t start = now_nanoseconds();
    const pid_t program = fork_program(prepared, record.error);
    if (program > 0) {
        record.status = reap_until(program);
    }
    record.wall_nanoseconds = now_nanoseconds() - start;
    end_namespace();
    [[maybe_unused]] const ssize_t written = write(record_fd, &record, sizeof record);
    _exit(0);
}

std::string failure_text(const ChildError& error) {
    const auto step = static_cast<std::size_t>(error.step);
    const char* name = step < kStepNames.size() ? kStepNames.at(step) : "setting up the run";
    return std::string(name) + ": " + strerrordesc_np(error.error);
}

// The end of a stream, at most `limit` bytes of it.
class Tail {
public:
    explicit Tail(std::uint64_t limit) : limit_(limit) {}
    void add(const char* bytes, std::size_t count) {
        total_ += count;
        text_.append(bytes, count);
        if (text_.size() > 2 * limit_ + (1U << 16)) {
            trim();
        }
    }
    Outcome& finish(Outcome& outcome) {
        trim();
        outcome.output = std::move(text_);
        outcome.output_truncated = total_ > limit_;
        return outcome;
    }

private:
    void trim() {
        if (text_.size() > limit_) {
            text_.erase(0, text_.size() - limit_);
        }
    }
    std::uint64_t limit_;
    std::uint64_t total_ = 0;
    std::string text_;
};

// Reads what is there; false at end of file (every writer gone) or on an error.
bool read_output(int fd, Tail& tail) {
    std::array<char, 1U << 16> buffer{};
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got > 0) {
            tail.add(buffer.data(), static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got < 0 && errno == EAGAIN;
    }
}

Prepared prepare(const Spec& spec, std::vector<std::string>& storage) {
    Prepared prepared;
    prepared.spec = &spec;
    storage.push_back(spec.program);
    prepared.argv = {storage.back().data(), nullptr};
    for (const std::string& variable : spec.environment) {
        storage.push_back(variable);
    }
    for (std::size_t index = 1; index < storage.size(); ++index) {
        prepared.envp.push_back(storage[index].data());
    }
    prepared.envp.push_back(nullptr);
    prepared.argv[0] = storage.front().data();
    prepared.uid_map = std::to_string(geteuid()) + " " + std::to_string(geteuid()) + " 1\n";
    prepared.gid_map = std::to_string(getegid()) + " " + std::to_string(getegid()) + " 1\n";
    prepared.tmp_options = "size=" + std::to_string(spec.tmp_bytes) + ",mode=1777";
    return prepared;
}

// The run in progress: its process (the reaper, or the program itself in a process group),
// the pipes, the clock and how it was ended.
struct Run {
    pid_t pid = -1;
    int pidfd = -1;
    int output_read = -1;
    int record_read = -1;
    std::int64_t start = 0;
    std::int64_t end = 0;
    ChildError start_error;
    wire::Ending ended_by = wire::Ending::exited;  // time_limit or interrupted once ended
};

// The reaper ends its namespace on SIGTERM and reaps it; SIGKILL, should it not be done
// in a moment, loses the CPU time of what it had not reaped yet.
constexpr std::int64_t kReapNanoseconds = 1'000'000'000;

void end_run(const Spec& spec, const Run& run, int signal) {
    if (spec.isolation == Isolation::process_group) {
        kill(-run.pid, SIGKILL);
    }
    syscall(SYS_pidfd_send_signal, run.pidfd, signal, nullptr, 0U);
}

// Waits for the run's process to end, keeping its output, ending it at the deadline or
// when the stop descriptor becomes readable.
void supervise(const Spec& spec, Run& run, Tail& tail) {
    std::int64_t deadline = run.start + spec.wall_nanoseconds;
    bool reading = true;
    bool ending = false;
    bool killed = false;
    for (;;) {
        std::array<pollfd, 3> fds{{{run.pidfd, POLLIN, 0},
                                   {reading ? run.output_read : -1, POLLIN, 0},
                                   {ending ? -1 : spec.stop_fd, POLLIN, 0}}};
        const std::int64_t left = std::max<std::int64_t>(0, deadline - now_nanoseconds());
        const timespec wait{left / 1'000'000'000, left % 1'000'000'000};
        const int ready = ppoll(fds.data(), fds.size(), killed ? nullptr : &wait, nullptr);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            reading = read_output(run.output_read, tail);
        }
        if (!ending && (fds[2].revents != 0 || now_nanoseconds() >= deadline)) {
            run.ended_by = fds[2].revents != 0 ? wire::Ending::interrupted
                                               : wire::Ending::time_limit;
            run.end = now_nanoseconds();
            ending = true;
            deadline = run.end + kReapNanoseconds;
            killed = spec.isolation == Isolation::process_group;
            end_run(spec, run, killed ? SIGKILL : SIGTERM);
        } else if (ending && !killed && now_nanoseconds() >= deadline) {
            killed = true;
            end_run(spec, run, SIGKILL);
        }
        if ((fds[0].revents & POLLIN) != 0) {
            break;
        }
    }
    if (!ending) {
        run.end = now_nanoseconds();
    }
}

bool start_run(const Spec& spec, const Prepared& prepared, int record_write, Run& run) {
    run.start = now_nanoseconds();
    if (spec.isolation == Isolation::process_group) {
        run.pid = fork_program(prepared, run.start_error);
        if (run.pid > 0) {
            setpgid(run.pid, run.pid);
            run.pidfd = static_cast<int>(syscall(SYS_pidfd_open, run.pid, 0U));
        }
        return run.pid > 0 && run.pidfd >= 0;
    }
    clone_args args{};
    args.flags = CLONE_NEWPID | CLONE_NEWNS | CLONE_PIDFD |
                 (spec.new_user_namespace ? CLONE_NEWUSER : 0U);
    args.pidfd = reinterpret_cast<std::uint64_t>(&run.pidfd);
    args.exit_signal = SIGCHLD;
    const auto pid = static_cast<pid_t>(syscall(SYS_clone3, &args, sizeof args));
    if (pid == 0) {
        close(run.output_read);
        close(run.record_read);
        reap_run(prepared, record_write);
    }
    run.pid = pid;
    if (pid < 0) {
        run.start_error = {Step::fork, errno};
    }
    return pid > 0;
}

// The outcome from the run's wait status, its record (namespaces) and how it was ended.
void judge_end(const Spec& spec, const Run& run, int status, Outcome& outcome) {
    Record record;
    const bool recorded = spec.isolation == Isolation::namespaces &&
                          read(run.record_read, &record, sizeof record) == sizeof record;
    ChildError error = spec.isolation == Isolation::namespaces ? record.error : run.start_error;
    if (recorded) {
        status = record.status;
        outcome.wall_nanoseconds = record.wall_nanoseconds;
    } else {
        outcome.wall_nanoseconds = run.end - run.start;
    }
    if (run.ended_by != wire::Ending::exited) {
        outcome.ending = run.ended_by;
        outcome.wall_nanoseconds = run.end - run.start;
        return;
    }
    if (error.step == Step::exec) {
        // A program that cannot start is the entry's fault, as a shell reports it.
        outcome.ending = wire::Ending::exited;
        outcome.exit_status = error.error == ENOENT ? 127 : 126;
        outcome.output += "cannot run " + spec.program + ": " + strerrordesc_np(error.error) + "\n";
        return;
    }
    if (error.step != Step::none) {
        outcome.ending = wire::Ending::failed;
        outcome.failure = failure_text(error);
        return;
    }
    if (spec.isolation == Isolation::namespaces && !recorded && WIFSIGNALED(status) == 0) {
        outcome.ending = wire::Ending::failed;
        outcome.failure = "the run's reaper ended without a record";
        return;
    }
    outcome.ending = WIFEXITED(status) ? wire::Ending::exited : wire::Ending::signalled;
    outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

void close_all(std::initializer_list<int> fds) {
    for (const int fd : fds) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

}  // namespace

bool is_plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
           name.size() < wire::kNameBytes;
}

Outcome run(const Spec& spec) {
    Outcome outcome;
    std::vector<std::string> storage;
    storage.reserve(spec.environment.size() + 1);
    Prepared prepared = prepare(spec, storage);
    std::array<int, 2> output{-1, -1};
    std::array<int, 2> record{-1, -1};
    prepared.dev_null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (prepared.dev_null < 0 || pipe2(output.data(), O_CLOEXEC) != 0 ||
        pipe2(record.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        outcome.failure = std::string("making the run's pipes: ") + strerrordesc_np(errno);
        close_all({prepared.dev_null, output[0], output[1], record[0], record[1]});
        return outcome;
    }
    prepared.output_write = output[1];
    fcntl(output[0], F_SETFL, O_NONBLOCK);
    Run run;
    run.output_read = output[0];
    run.record_read = record[0];
    const bool started = start_run(spec, prepared, record[1], run);
    close_all({output[1], record[1], prepared.dev_null});
    Tail tail(spec.output_bytes);
    if (!started) {
        if (run.pid > 0) {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, nullptr, 0);
        }
        outcome.failure = failure_text(run.start_error);
        close_all({output[0], record[0], run.pidfd});
        return outcome;
    }
    supervise(spec, run, tail);
    if (spec.isolation == Isolation::process_group) {
        kill(-run.pid, SIGKILL);  // what the program left behind in its group
    }
    int status = 0;
    rusage usage{};
    while (wait4(run.pid, &status, __WALL, &usage) < 0 && errno == EINTR) {
    }
    read_output(run.output_read, tail);
    judge_end(spec, run, status, outcome);
    outcome.cpu_nanoseconds = (std::int64_t{usage.ru_utime.tv_sec} + usage.ru_stime.tv_sec) *
                                  1'000'000'000 +
                              (std::int64_t{usage.ru_utime.tv_usec} + usage.ru_stime.tv_usec) * 1000;
    outcome.max_rss_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024U;
    std::string message = std::move(outcome.output);
    tail.finish(outcome);
    if (!message.empty()) {
        outcome.output += message;
    }
    close_all({output[0], record[0], run.pidfd});
    return outcome;
}

}  // namespace quvo::contest::runner

#include "contest/supervisor/runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/close_range.h>
#include <linux/filter.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <tuple>

namespace quvo::contest::runner {
namespace {

std::int64_t now_nanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

std::int64_t nanoseconds(const timeval& time) {
    return std::int64_t{time.tv_sec} * 1'000'000'000 + std::int64_t{time.tv_usec} * 1000;
}

std::int64_t cpu_nanoseconds(const rusage& usage) {
    return nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime);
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
    new_ipc,
    system_calls,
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
    "making the run's IPC namespace",
    "filtering the run's system calls",
};

struct ChildError {
    Step step = Step::none;
    std::int32_t error = 0;
};

// What the reaper tells the supervisor at the end of each run.
struct Record {
    ChildError error;
    std::int32_t status = 0;
    std::int64_t wall_nanoseconds = 0;
    std::int64_t cpu_nanoseconds = 0;
    std::uint64_t max_rss_bytes = 0;
    std::uint32_t file_at_limit = 0;  // a file of the working folder reached the size limit
};

// Everything the program's process needs, made before the fork: after it only system
// calls follow.
struct Prepared {
    const RunPlan* plan = nullptr;
    std::vector<std::string> storage;
    std::vector<char*> argv;
    std::vector<char*> envp;
    int dev_null = -1;
    int output_write = -1;
};

void prepare(const RunPlan& plan, Prepared& prepared) {
    prepared.plan = &plan;
    prepared.storage = {plan.program};
    prepared.storage.insert(prepared.storage.end(), plan.environment.begin(),
                            plan.environment.end());
    prepared.argv = {prepared.storage.front().data(), nullptr};
    prepared.envp.clear();
    for (std::size_t index = 1; index < prepared.storage.size(); ++index) {
        prepared.envp.push_back(prepared.storage[index].data());
    }
    prepared.envp.push_back(nullptr);
}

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

// --- the system calls a run may not make ----------------------------------------------
// The kernel's keyrings belong to a uid, not to a namespace the run has to itself: a key
// one run adds is there for the next run and for every other entry of the same user. So a
// run's keyring calls fail with EPERM. Each architecture the program may call the kernel
// as, with its numbers for add_key, request_key and keyctl.
struct KeyCalls {
    std::uint32_t arch;
    std::array<std::uint32_t, 6> numbers;  // repeated where an architecture has fewer
};
#if defined(__x86_64__)
constexpr std::uint32_t kX32Bit = 0x40000000;  // x32 calls: the x86_64 architecture, this bit
constexpr std::array kKeyCalls = {
    KeyCalls{AUDIT_ARCH_X86_64,
             {SYS_add_key, SYS_request_key, SYS_keyctl, kX32Bit | SYS_add_key,
              kX32Bit | SYS_request_key, kX32Bit | SYS_keyctl}},
    KeyCalls{AUDIT_ARCH_I386, {286, 287, 288, 286, 287, 288}},
};
#elif defined(__aarch64__)
constexpr std::array kKeyCalls = {
    KeyCalls{AUDIT_ARCH_AARCH64,
             {SYS_add_key, SYS_request_key, SYS_keyctl, SYS_add_key, SYS_request_key, SYS_keyctl}},
    KeyCalls{AUDIT_ARCH_ARM, {309, 310, 311, 309, 310, 311}},
};
#else
constexpr std::array<KeyCalls, 0> kKeyCalls = {};
#endif

// The filter: per architecture, its check, the call's number loaded, a jump to the denial
// for each of its numbers, then allowed; then allowed (any other architecture), denied.
constexpr std::size_t kBlock = 3 + std::tuple_size_v<decltype(KeyCalls::numbers)>;
constexpr auto kFilter = [] {
    std::array<sock_filter, 1 + kKeyCalls.size() * kBlock + 2> program{};
    const std::size_t deny = program.size() - 1;
    const auto to = [](std::size_t target, std::size_t from) {
        return static_cast<std::uint8_t>(target - from - 1);
    };
    std::size_t at = 0;
    program.at(at++) = {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, arch)};
    for (const KeyCalls& calls : kKeyCalls) {
        program.at(at) = {BPF_JMP | BPF_JEQ | BPF_K, 0, to(at + kBlock, at), calls.arch};
        ++at;
        program.at(at++) = {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr)};
        for (const std::uint32_t number : calls.numbers) {
            program.at(at) = {BPF_JMP | BPF_JEQ | BPF_K, to(deny, at), 0, number};
            ++at;
        }
        program.at(at++) = {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW};
    }
    program.at(at++) = {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW};
    program.at(at) = {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ERRNO | EPERM};
    return program;
}();

bool deny_key_calls() {
#if !defined(__x86_64__) && !defined(__aarch64__)
    return true;  // no filter for this architecture: see the sandbox's limits
#endif
    const sock_fprog program{static_cast<unsigned short>(kFilter.size()),
                             const_cast<sock_filter*>(kFilter.data())};
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// As root, becomes the user the programs run as, for good; otherwise does nothing.
bool drop_to_run_user(const RunPlan& plan) {
    if (plan.run_uid < 0) {
        return true;
    }
    const auto gid = static_cast<gid_t>(plan.run_gid);
    const auto uid = static_cast<uid_t>(plan.run_uid);
    return setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 &&
           setresuid(uid, uid, uid) == 0;
}

// The program's own process: from here to exec only system calls.
[[noreturn]] void start_program(const Prepared& prepared, Isolation isolation, int error_pipe) {
    const RunPlan& plan = *prepared.plan;
    if (isolation == Isolation::process_group) {
        setpgid(0, 0);
    }
    if (!drop_to_run_user(plan)) {
        fail_child(error_pipe, Step::drop_privileges);
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !set_limit(RLIMIT_CORE, 0) ||
        !set_limit(RLIMIT_FSIZE, plan.file_size_bytes) ||
        (plan.address_space_bytes != 0 && !set_limit(RLIMIT_AS, plan.address_space_bytes)) ||
        (plan.processes != 0 && !set_limit(RLIMIT_NPROC, plan.processes))) {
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
    if (chdir(plan.cwd.c_str()) != 0) {
        fail_child(error_pipe, Step::working_folder);
    }
    execve(prepared.argv[0], prepared.argv.data(), prepared.envp.data());
    fail_child(error_pipe, Step::exec);
}

// Starts the program and reads its start's outcome: a step and errno, or none once it runs.
// vfork, as posix_spawn does: the caller sleeps until the exec, and neither copies page
// tables nor wakes while the program starts, so the program's time is its own.
pid_t fork_program(const Prepared& prepared, Isolation isolation, ChildError& error) {
    std::array<int, 2> errors{};
    if (pipe2(errors.data(), O_CLOEXEC) != 0) {
        error = {Step::fork, errno};
        return -1;
    }
    const pid_t pid = vfork();
    if (pid == 0) {
        start_program(prepared, isolation, errors[1]);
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

std::string failure_text(const ChildError& error) {
    const auto step = static_cast<std::size_t>(error.step);
    const char* name = step < kStepNames.size() ? kStepNames.at(step) : "setting up the run";
    return std::string(name) + ": " + strerrordesc_np(error.error);
}

// --- the reaper -----------------------------------------------------------------------

// Ends every other process of the namespace (the reaper is its pid 1) and reaps them all,
// so that their CPU time counts; again after each one reaped, since one may have forked
// while the kill went round.
void end_all_others() {
    do {
        kill(-1, SIGKILL);
    } while (waitpid(-1, nullptr, __WALL) > 0 || errno == EINTR);
}

// The reaper's tmpfs mounts and the inode change time of each one's top as mounted: any
// change since (a file made and removed, its mode, its owner, an extended attribute, its
// times) moves that time on.
struct TmpMount {
    const char* path;
    timespec changed;
};
std::array<TmpMount, 4> g_tmp_mounts = {
    {{"/tmp", {}}, {"/dev/shm", {}}, {wire::kWorkPath, {}}, {wire::kFolderPath, {}}}};

TmpMount* tmp_mount(const char* path) {
    const auto found =
        std::find_if(g_tmp_mounts.begin(), g_tmp_mounts.end(),
                     [&](const TmpMount& known) { return std::strcmp(known.path, path) == 0; });
    return found != g_tmp_mounts.end() ? &*found : nullptr;
}

// Whether a run's /tmp is as a fresh one: its top unchanged since it was mounted.
bool pristine(const char* path) {
    struct stat status {};
    const TmpMount* mounted = tmp_mount(path);
    return mounted != nullptr && stat(path, &status) == 0 &&
           status.st_ctim.tv_sec == mounted->changed.tv_sec &&
           status.st_ctim.tv_nsec == mounted->changed.tv_nsec;
}

// A fresh tmpfs on `path`, unless the one there is still untouched: most runs leave /tmp
// alone, and a mount costs more than a look.
bool fresh_tmp(const char* path, const std::string& options, bool first) {
    if (!first && pristine(path)) {
        return true;
    }
    if (!first) {
        umount2(path, MNT_DETACH);
    }
    struct stat status {};
    TmpMount* mounted = tmp_mount(path);
    if (mount("tmpfs", path, "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0 ||
        stat(path, &status) != 0 || mounted == nullptr) {
        return false;
    }
    mounted->changed = status.st_ctim;
    return true;
}

bool fresh_tmps(const std::string& options, bool first) {
    return fresh_tmp("/tmp", options, first) &&
           (access("/dev/shm", F_OK) != 0 || fresh_tmp("/dev/shm", options, first));
}

// --- the working folder -----------------------------------------------------------------
// A run writes into a tmpfs of the reaper on /work, as big as its /tmp (and, with cgroups,
// charged to its memory), never onto the judge's disk. Once everything of the run has
// ended, the files the judge reads are copied into the host folder underneath.

// The files of a run that the judge reads.
constexpr std::array kKeptFiles = {"route.dat", "time.dat"};

bool is_working_folder(const RunPlan& plan) {
    return plan.cwd == wire::kWorkPath;
}

// Whether the folder `dir` holds, at any depth, a regular file of `limit` bytes or more;
// links are never followed. Closes `dir`.
bool holds_file_at_limit(int dir, std::uint64_t limit, int depth) {
    DIR* listing = fdopendir(dir);
    if (listing == nullptr) {
        close(dir);
        return false;
    }
    bool found = false;
    while (const dirent* item = found ? nullptr : readdir(listing)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) {
            continue;
        }
        struct stat status {};
        if (fstatat(dirfd(listing), item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISREG(status.st_mode)) {
            found = static_cast<std::uint64_t>(status.st_size) >= limit;
        } else if (S_ISDIR(status.st_mode) && depth < 64) {
            // A folder its program locked: the copy runs as its owner, and nothing of the
            // run is left to swap it for a link.
            fchmodat(dirfd(listing), item->d_name, S_IRWXU, 0);
            const int inner = openat(dirfd(listing), item->d_name,
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            found = inner >= 0 && holds_file_at_limit(inner, limit, depth + 1);
        }
    }
    closedir(listing);
    return found;
}

// Copies the regular file `name` of `from` into `to`, at most `limit` bytes.
void copy_kept_file(int from, int to, const char* name, std::uint64_t limit) {
    struct stat found {};
    if (fstatat(from, name, &found, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(found.st_mode)) {
        return;
    }
    fchmodat(from, name, S_IRUSR | S_IWUSR, 0);  // as in holds_file_at_limit
    const int in = openat(from, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (in < 0 || fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (in >= 0) {
            close(in);
        }
        return;
    }
    const int out = openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    std::array<char, 1U << 16> buffer{};
    std::uint64_t left = limit;
    while (out >= 0 && left > 0) {
        const ssize_t got = read(in, buffer.data(), std::min<std::uint64_t>(left, buffer.size()));
        if (got <= 0 || write(out, buffer.data(), static_cast<std::size_t>(got)) != got) {
            break;
        }
        left -= static_cast<std::uint64_t>(got);
    }
    if (out >= 0) {
        close(out);
    }
    close(in);
}

// Copies the tree of the folder `from` into the folder `to`: folders, regular files (their
// permission bits, never set-id ones) and links as links; nothing else. `move`: each
// thing copied is removed from `from`, so that a tmpfs gives back its memory (charged to
// the same group as the copy) as the copy grows. Closes `from`.
void copy_tree(int from, int to, int depth, bool move) {
    DIR* listing = fdopendir(from);
    if (listing == nullptr) {
        close(from);
        return;
    }
    while (const dirent* item = readdir(listing)) {
        const char* name = item->d_name;
        struct stat status {};
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
            fstatat(dirfd(listing), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        const mode_t mode = status.st_mode & 0777;
        if (S_ISREG(status.st_mode)) {
            fchmodat(dirfd(listing), name, mode | S_IRUSR, 0);
            copy_kept_file(dirfd(listing), to, name, ~std::uint64_t{0});
            fchmodat(to, name, mode, 0);
            if (move) {
                unlinkat(dirfd(listing), name, 0);
            }
        } else if (S_ISLNK(status.st_mode)) {
            std::array<char, 4096> target{};
            const ssize_t length =
                readlinkat(dirfd(listing), name, target.data(), target.size() - 1);
            if (length > 0 && symlinkat(target.data(), to, name) == 0 && move) {
                unlinkat(dirfd(listing), name, 0);
            }
        } else if (S_ISDIR(status.st_mode) && depth < 64 && mkdirat(to, name, 0700) == 0) {
            fchmodat(dirfd(listing), name, S_IRWXU, 0);
            const int inner =
                openat(dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int made = openat(to, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0 && made >= 0) {
                copy_tree(inner, made, depth + 1, move);
            } else if (inner >= 0) {
                close(inner);
            }
            if (made >= 0) {
                fchmod(made, mode | S_IRWXU);
                close(made);
            }
            if (move) {
                unlinkat(dirfd(listing), name, AT_REMOVEDIR);
            }
        }
    }
    closedir(listing);
}

// Removes everything inside the folder `dir`, even what its owner locked. Closes `dir`.
void empty_tree(int dir) {
    DIR* listing = fdopendir(dir);
    if (listing == nullptr) {
        close(dir);
        return;
    }
    while (const dirent* item = readdir(listing)) {
        const char* name = item->d_name;
        struct stat status {};
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
            fstatat(dirfd(listing), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            fchmodat(dirfd(listing), name, S_IRWXU, 0);
            const int inner =
                openat(dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                empty_tree(inner);
            }
        }
        unlinkat(dirfd(listing), name, S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0);
    }
    closedir(listing);
}

// Runs `work` in a child with the program's own ids (as root), so that the reaper reads
// and writes nothing the program could not; true when it exits with status 1.
template <typename Work>
bool as_run_user(const RunPlan& plan, Work work) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(drop_to_run_user(plan) ? work() : 2);
    }
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

int open_folder(const char* path) {
    return open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A build writes into a tmpfs on /box too: the entry's folder is copied in before it, and
// what it leaves copied back after it.
bool copy_in_build_folder(const RunPlan& plan, int host) {
    return as_run_user(plan, [&] {
        const int box = open_folder(wire::kFolderPath);
        const int from = dup(host);
        if (box < 0 || from < 0 || lseek(from, 0, SEEK_SET) != 0) {
            return 2;
        }
        copy_tree(from, box, 0, false);
        return 1;
    });
}

void copy_back_build_folder(const RunPlan& plan, int host) {
    as_run_user(plan, [&] {
        const int emptied = dup(host);
        const int to = dup(host);
        const int box = open_folder(wire::kFolderPath);
        if (emptied < 0 || to < 0 || box < 0 || lseek(emptied, 0, SEEK_SET) != 0) {
            return 2;
        }
        empty_tree(emptied);
        copy_tree(box, to, 0, true);
        return 0;
    });
}

// After a run: whether a file reached the size limit, and the kept files copied into the
// host folder `host`. Done in a child with the program's own ids (as root), so that the
// reaper reads nothing the program could not.
bool collect_working_folder(const RunPlan& plan, int host) {
    return as_run_user(plan, [&] {
        const int work = open_folder(wire::kWorkPath);
        if (work < 0) {
            return 2;
        }
        for (const char* name : kKeptFiles) {
            copy_kept_file(work, host, name, plan.file_size_bytes);
        }
        return holds_file_at_limit(work, plan.file_size_bytes, 0) ? 1 : 0;
    });
}

void send_record(int control, const Record& record) {
    [[maybe_unused]] const ssize_t sent = send(control, &record, sizeof record, MSG_NOSIGNAL);
}

// The reaper's own set-up, once: its user, /proc for its PID namespace, the first /tmp.
Step set_up_reaper(const RunPlan& plan, const std::string& tmp_options, int& host_work) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The supervisor's own files in /proc are closed to everyone; the reaper's must be
    // open to itself until its user is mapped.
    prctl(PR_SET_DUMPABLE, 1);
    const std::string uid = std::to_string(geteuid());
    const std::string gid = std::to_string(getegid());
    if (plan.new_user_namespace && (!write_text("/proc/self/setgroups", "deny") ||
                                    !write_text("/proc/self/uid_map", uid + " " + uid + " 1\n") ||
                                    !write_text("/proc/self/gid_map", gid + " " + gid + " 1\n"))) {
        return Step::user_map;
    }
    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        return Step::mount_proc;
    }
    if (!fresh_tmps(tmp_options, true)) {
        return Step::mount_tmp;
    }
    // The host folder the program works in, kept under a tmpfs of the same name.
    host_work = open(plan.cwd.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (host_work < 0 || !fresh_tmp(plan.cwd.c_str(), tmp_options, true) ||
        (!is_working_folder(plan) && !copy_in_build_folder(plan, host_work))) {
        return Step::mount_tmp;
    }
    // The reaper makes no keyring call, nor does anything it starts.
    // cppcheck-suppress knownConditionTrueFalse ; it sees only the architecture without a filter
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || !deny_key_calls()) {
        return Step::system_calls;
    }
    // Should memory run out, the kernel picks the runs' processes before the supervisor.
    write_text("/proc/self/oom_score_adj", "1000");
    prctl(PR_SET_DUMPABLE, 0);
    // The supervisor's SIGUSR1 (the wall limit, a stop) ends the run under way.
    struct sigaction ending {};
    ending.sa_handler = [](int) { kill(-1, SIGKILL); };
    sigaction(SIGUSR1, &ending, nullptr);
    return Step::none;
}

// One run: the program, then everything it left, then the record.
Record reap_one(const RunPlan& plan, Prepared& prepared, const std::string& tmp_options,
                int host_work) {
    Record record;
    if (!fresh_tmps(tmp_options, false) ||
        (is_working_folder(plan) && !fresh_tmp(wire::kWorkPath, tmp_options, false))) {
        record.error = {Step::mount_tmp, errno};
        return record;
    }
    // SysV IPC objects outlive their processes: each run gets a namespace of its own for
    // them, gone with its last process, so that no run finds what an earlier one left.
    if (unshare(CLONE_NEWIPC) != 0) {
        record.error = {Step::new_ipc, errno};
        return record;
    }
    prepare(plan, prepared);
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    const std::int64_t start = now_nanoseconds();
    const pid_t program = fork_program(prepared, Isolation::namespaces, record.error);
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t ended = program > 0 ? wait4(-1, &status, __WALL, &usage) : -1;
        if (ended == program) {
            record.status = status;
            record.max_rss_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024U;
            break;
        }
        if (ended < 0 && errno != EINTR) {
            break;
        }
    }
    record.wall_nanoseconds = now_nanoseconds() - start;
    end_all_others();
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    record.cpu_nanoseconds = cpu_nanoseconds(after) - cpu_nanoseconds(before);
    if (is_working_folder(plan)) {
        record.file_at_limit = collect_working_folder(plan, host_work) ? 1U : 0U;
    } else {
        copy_back_build_folder(plan, host_work);
    }
    return record;
}

// The reaper, pid 1 of the runs' PID namespace: one run per program name on its socket,
// until the socket ends.
[[noreturn]] void serve(RunPlan plan, int control, int output_write) {
    const std::string tmp_options = "size=" + std::to_string(plan.tmp_bytes) + ",mode=1777";
    Prepared prepared;
    prepared.output_write = output_write;
    prepared.dev_null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int host_work = -1;  // the host's working folder, under the run's tmpfs
    const Step set_up = set_up_reaper(plan, tmp_options, host_work);
    for (;;) {
        std::array<char, wire::kNameBytes + 16> program{};
        const ssize_t got = recv(control, program.data(), program.size() - 1, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            _exit(0);
        }
        Record record;
        if (set_up != Step::none || prepared.dev_null < 0) {
            record.error = {set_up, errno};
        } else {
            plan.program = program.data();
            record = reap_one(plan, prepared, tmp_options, host_work);
        }
        send_record(control, record);
    }
}

// --- the supervisor's side ------------------------------------------------------------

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
    void finish(Outcome& outcome) {
        trim();
        outcome.output = std::move(text_) + outcome.output;
        outcome.output_truncated = total_ > limit_;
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

// Beyond the wall limit or a stop, how long the reaper has to end its run before it is
// killed itself (and the CPU time of what it had not reaped yet is lost).
constexpr std::int64_t kReapNanoseconds = 1'000'000'000;

// How a run went, as the supervisor saw it: its end, the record (if any) and how it was
// ended.
struct Watch {
    std::int64_t start = 0;
    std::int64_t end = 0;
    wire::Ending ended_by = wire::Ending::exited;  // time_limit or interrupted once ended
    bool recorded = false;
    Record record;
    bool process_gone = false;  // the watched process (reaper or program) has ended
};

// Waits for `ready` (the record, or the process's end), keeping the output, signalling
// `pidfd` at the deadline or on a stop: `ending` first, SIGKILL should that not do.
template <typename Ready>
void watch(const RunPlan& plan, int pidfd, int output_read, int record_fd, int ending, Watch& run,
           Tail& tail, Ready ready) {
    std::int64_t deadline = run.start + plan.wall_nanoseconds;
    bool reading = true;
    bool stopping = false;
    bool killed = false;
    while (!ready(run)) {
        std::array<pollfd, 4> fds{{{pidfd, POLLIN, 0},
                                   {reading ? output_read : -1, POLLIN, 0},
                                   {stopping ? -1 : plan.stop_fd, POLLIN, 0},
                                   {record_fd, POLLIN, 0}}};
        const std::int64_t left = std::max<std::int64_t>(0, deadline - now_nanoseconds());
        const timespec wait{left / 1'000'000'000, left % 1'000'000'000};
        if (ppoll(fds.data(), fds.size(), killed ? nullptr : &wait, nullptr) < 0 &&
            errno != EINTR) {
            break;
        }
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            reading = read_output(output_read, tail);
        }
        if ((fds[3].revents & POLLIN) != 0 &&
            recv(record_fd, &run.record, sizeof run.record, MSG_DONTWAIT) == sizeof run.record) {
            run.recorded = true;
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            run.process_gone = true;
            continue;
        }
        if (!stopping && (fds[2].revents != 0 || now_nanoseconds() >= deadline)) {
            run.ended_by =
                fds[2].revents != 0 ? wire::Ending::interrupted : wire::Ending::time_limit;
            run.end = now_nanoseconds();
            stopping = true;
            killed = ending == SIGKILL;
            deadline = run.end + kReapNanoseconds;
            syscall(SYS_pidfd_send_signal, pidfd, ending, nullptr, 0U);
        } else if (stopping && !killed && now_nanoseconds() >= deadline) {
            killed = true;
            syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0U);
        }
    }
    if (run.ended_by == wire::Ending::exited) {
        run.end = now_nanoseconds();
    }
    read_output(output_read, tail);
}

// The outcome from the program's wait status, its start's error and how it was ended.
void judge_end(const RunPlan& plan, const Watch& run, int status, const ChildError& error,
               Outcome& outcome) {
    outcome.wall_nanoseconds = run.end - run.start;
    if (run.ended_by != wire::Ending::exited) {
        outcome.ending = run.ended_by;
        return;
    }
    if (error.step == Step::exec) {
        // A program that cannot start is the entry's fault, as a shell reports it.
        outcome.ending = wire::Ending::exited;
        outcome.exit_status = error.error == ENOENT ? 127 : 126;
        outcome.output = "cannot run " + plan.program + ": " + strerrordesc_np(error.error) + "\n";
        return;
    }
    if (error.step != Step::none) {
        outcome.ending = wire::Ending::failed;
        outcome.failure = failure_text(error);
        return;
    }
    outcome.ending = WIFEXITED(status) ? wire::Ending::exited : wire::Ending::signalled;
    outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

void close_fd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

Outcome failed(const std::string& why) {
    Outcome outcome;
    outcome.failure = why;
    return outcome;
}

// `fd` moved above the standard three, which the program's process fills from it and its
// kind: with one of them closed in the judge, a pipe may land there.
int above_standard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

// One run in its own process group, started and watched here.
Outcome run_in_group(const RunPlan& plan) {
    std::array<int, 2> output{-1, -1};
    Prepared prepared;
    prepare(plan, prepared);
    prepared.dev_null = above_standard(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const bool piped = pipe2(output.data(), O_CLOEXEC) == 0;
    output = {above_standard(output[0]), above_standard(output[1])};
    if (prepared.dev_null < 0 || !piped || output[0] < 0 || output[1] < 0) {
        close_fd(prepared.dev_null);
        close_fd(output[0]);
        close_fd(output[1]);
        return failed(std::string("making the run's pipes: ") + strerrordesc_np(errno));
    }
    prepared.output_write = output[1];
    fcntl(output[0], F_SETFL, O_NONBLOCK);
    Watch progress;
    ChildError error;
    progress.start = now_nanoseconds();
    const pid_t pid = fork_program(prepared, Isolation::process_group, error);
    close_fd(output[1]);
    close_fd(prepared.dev_null);
    const int pidfd = pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0U)) : -1;
    Tail tail(plan.output_bytes);
    if (pid > 0 && pidfd >= 0) {
        watch(plan, pidfd, output[0], -1, SIGKILL, progress, tail,
              [](const Watch& watched) { return watched.process_gone; });
    }
    int status = 0;
    rusage usage{};
    if (pid > 0) {
        kill(-pid, SIGKILL);  // what the program left in its group, or all of it at a limit
        while (wait4(pid, &status, __WALL, &usage) < 0 && errno == EINTR) {
        }
    }
    Outcome outcome;
    if (pid <= 0 || pidfd < 0) {
        error = {Step::fork, errno};
    }
    judge_end(plan, progress, status, error, outcome);
    outcome.cpu_nanoseconds = cpu_nanoseconds(usage);
    outcome.max_rss_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024U;
    tail.finish(outcome);
    close_fd(output[0]);
    if (pidfd >= 0) {
        close(pidfd);
    }
    return outcome;
}

}  // namespace

bool write_exact(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool is_plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name.size() < wire::kNameBytes;
}

Runner::~Runner() {
    end_reaper();
}

Outcome Runner::run(const RunPlan& plan) {
    return isolation_ == Isolation::process_group ? run_in_group(plan) : run_in_namespaces(plan);
}

bool Runner::start_reaper(const RunPlan& plan, std::string& failure) {
    std::array<int, 2> control{-1, -1};
    std::array<int, 2> output{-1, -1};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control.data()) != 0 ||
        pipe2(output.data(), O_CLOEXEC) != 0) {
        failure = std::string("making the runs' channels: ") + strerrordesc_np(errno);
        for (int& fd : control) {
            close_fd(fd);
        }
        return false;
    }
    clone_args args{};
    args.flags =
        CLONE_NEWPID | CLONE_NEWNS | CLONE_PIDFD | (plan.new_user_namespace ? CLONE_NEWUSER : 0U);
    args.pidfd = reinterpret_cast<std::uint64_t>(&reaper_pidfd_);
    args.exit_signal = SIGCHLD;
    const auto pid = static_cast<pid_t>(syscall(SYS_clone3, &args, sizeof args));
    if (pid == 0) {
        // The reaper keeps only its own two descriptors: none of the supervisor's.
        constexpr int kControl = 3;
        constexpr int kOutput = 4;
        if (dup2(control[1], kControl) < 0 || dup2(output[1], kOutput) < 0 ||
            syscall(SYS_close_range, kOutput + 1U, ~0U, 0U) != 0) {
            _exit(1);
        }
        serve(plan, kControl, kOutput);
    }
    close_fd(control[1]);
    close_fd(output[1]);
    if (pid < 0) {
        failure = std::string("making the runs' namespaces: ") + strerrordesc_np(errno);
        close_fd(control[0]);
        close_fd(output[0]);
        return false;
    }
    reaper_ = pid;
    control_ = control[0];
    output_read_ = output[0];
    fcntl(output_read_, F_SETFL, O_NONBLOCK);
    return true;
}

void Runner::end_reaper() {
    if (reaper_ > 0) {
        kill(reaper_, SIGKILL);
        while (waitpid(reaper_, nullptr, __WALL) < 0 && errno == EINTR) {
        }
        reaper_ = -1;
    }
    close_fd(reaper_pidfd_);
    close_fd(control_);
    close_fd(output_read_);
}

Outcome Runner::run_in_namespaces(const RunPlan& plan) {
    std::string failure;
    if (reaper_ < 0 && !start_reaper(plan, failure)) {
        return failed(failure);
    }
    Watch progress;
    Tail tail(plan.output_bytes);
    progress.start = now_nanoseconds();
    if (send(control_, plan.program.data(), plan.program.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(plan.program.size())) {
        end_reaper();
        return failed("the runs' reaper is gone");
    }
    watch(plan, reaper_pidfd_, output_read_, control_, SIGUSR1, progress, tail,
          [](const Watch& watched) { return watched.recorded || watched.process_gone; });
    Outcome outcome;
    if (progress.recorded) {
        judge_end(plan, progress, progress.record.status, progress.record.error, outcome);
        if (progress.ended_by == wire::Ending::exited) {
            outcome.wall_nanoseconds = progress.record.wall_nanoseconds;
        }
        outcome.cpu_nanoseconds = progress.record.cpu_nanoseconds;
        outcome.max_rss_bytes = progress.record.max_rss_bytes;
        outcome.file_at_limit = progress.record.file_at_limit != 0;
    } else {
        // The reaper died with its run: killed at the limit, or by the kernel for memory.
        int status = 0;
        rusage usage{};
        while (wait4(reaper_, &status, __WALL, &usage) < 0 && errno == EINTR) {
        }
        reaper_ = -1;
        end_reaper();
        judge_end(plan, progress, status, {}, outcome);
        if (progress.ended_by == wire::Ending::exited && !WIFSIGNALED(status)) {
            outcome.ending = wire::Ending::failed;
            outcome.failure = "the runs' reaper ended";
        }
        outcome.cpu_nanoseconds = cpu_nanoseconds(usage);
    }
    tail.finish(outcome);
    return outcome;
}

}  // namespace quvo::contest::runner

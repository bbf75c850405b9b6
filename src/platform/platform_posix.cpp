// POSIX: /bin/sh -c, /dev/null, CLOCK_MONOTONIC. On Linux, quvo also reaps every process
// that a run leaves behind, so that a signal that ends quvo can end them all first.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "common/ticks.h"
#include "platform/platform.h"

// POSIX leaves declaring it to the program; glibc declares it too.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace quvo::platform {
namespace {

timespec monotonic_now() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// Taken while the program starts, so that the clock counts from there.
const timespec g_program_start = monotonic_now();

constexpr std::uint64_t kNanosPerSecond = 1000000000;

bool names_file_here(const char* path) {
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '/') {
            return false;
        }
    }
    struct stat info {};
    return *path != '\0' && stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

// Single quotes keep every character literal; a quote itself closes the quoted part,
// is escaped, and opens a new one.
void append_quoted(std::string& command, const std::string& word) {
    command += '\'';
    for (const char c : word) {
        if (c == '\'') {
            command += "'\\''";
        } else {
            command += c;
        }
    }
    command += '\'';
}

// The signals that end quvo: the terminal's two keys, its hang-up, and a plain kill.
constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The shell of the run going on, or 0: what a system without a list of quvo's children
// can still end.
volatile std::sig_atomic_t g_run_shell = 0;

// Whatever a run leaves behind (a background job, a double fork, a process in a session
// of its own) becomes quvo's child once its parent has gone, instead of init's.
void become_reaper() {
#if defined(__linux__)
    prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L);
#endif
}

// Waits for the run's shell. Any child that ends meanwhile is reaped on the way, so that
// what runs leave behind stays a zombie no longer than until the next run.
void wait_for_shell(pid_t shell) {
    for (;;) {
        const pid_t ended = waitpid(-1, nullptr, 0);
        if (ended == shell || (ended < 0 && errno != EINTR)) {
            return;
        }
    }
}

// "/proc/self/task/PID/children" for quvo's one thread, whose id is quvo's pid.
// Async-signal-safe, like everything the handler below calls.
void children_path(std::array<char, 64>& path) {
    constexpr char kPrefix[] = "/proc/self/task/";
    constexpr char kSuffix[] = "/children";
    std::size_t at = 0;
    for (const char c : kPrefix) {
        if (c != '\0') {
            path[at++] = c;
        }
    }
    std::array<char, 16> digits{};
    std::size_t count = 0;
    for (auto pid = static_cast<unsigned long>(getpid()); pid != 0 || count == 0; pid /= 10) {
        digits[count++] = static_cast<char>('0' + pid % 10);
    }
    while (count != 0) {
        path[at++] = digits[--count];
    }
    for (const char c : kSuffix) {
        path[at++] = c;
    }
}

// Sends SIGKILL to every child that the kernel lists for quvo; how many it listed, or -1
// when the system keeps no such list. Only quvo's own children are named, and a child's
// pid stays its own until quvo reaps it, so no other process can be hit.
int kill_listed_children() {
    std::array<char, 64> path{};
    children_path(path);
    const int list = open(path.data(), O_RDONLY | O_CLOEXEC);
    if (list < 0) {
        return -1;
    }
    int listed = 0;
    long pid = 0;
    std::array<char, 4096> buffer{};
    for (ssize_t got = 0; (got = read(list, buffer.data(), buffer.size())) > 0;) {
        for (ssize_t i = 0; i < got; ++i) {
            const char c = buffer[static_cast<std::size_t>(i)];
            if (c >= '0' && c <= '9') {
                pid = pid * 10 + (c - '0');
            } else if (pid > 0) {
                kill(static_cast<pid_t>(pid), SIGKILL);
                ++listed;
                pid = 0;
            }
        }
    }
    if (pid > 0) {
        kill(static_cast<pid_t>(pid), SIGKILL);
        ++listed;
    }
    close(list);
    return listed;
}

// Ends every process of every run and reaps it. Each round kills quvo's children and
// waits; their own children then come to quvo, and the next round kills them, until
// quvo has no child left.
void end_every_run() {
    for (;;) {
        const int listed = kill_listed_children();
        if (listed < 0) {
            const auto shell = static_cast<pid_t>(g_run_shell);
            if (shell > 0) {
                kill(shell, SIGKILL);
                waitpid(shell, nullptr, 0);
            }
            return;
        }
        const pid_t ended = waitpid(-1, nullptr, listed > 0 ? 0 : WNOHANG);
        if (ended < 0 && errno != EINTR) {
            return;  // ECHILD: nothing is left
        }
        if (ended == 0) {
            // A child that the list missed while it changed: look again in a moment.
            const timespec moment{0, 1000000};
            nanosleep(&moment, nullptr);
        }
    }
}

// The ending signals' handler: first every process of the runs, then quvo itself, by
// the same signal with its default action, as the shell that started quvo expects.
extern "C" void end_runs_then_quvo(int signal) {
    end_every_run();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    // Unblocked, the signal is taken before kill returns; the exit is only a fallback.
    kill(getpid(), signal);
    _exit(128 + signal);
}

// Handles `signal` from now on, keeping its action in `previous`; a signal that quvo was
// started ignoring stays ignored, for quvo and for its runs.
void take_over(int signal, struct sigaction& previous) {
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction handling {};
    handling.sa_handler = end_runs_then_quvo;
    sigemptyset(&handling.sa_mask);
    for (const int other : kEndingSignals) {
        sigaddset(&handling.sa_mask, other);
    }
    handling.sa_flags = SA_RESTART;
    sigaction(signal, &handling, nullptr);
}
}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::FILE* open_for_reading(const std::string& path) {
    return std::fopen(path.c_str(), "rb");
}

bool is_directory(std::FILE* stream) {
    struct stat info {};
    const int fd = fileno(stream);
    return fd >= 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

std::int64_t seek_length(std::FILE* stream) {
    if (fseeko(stream, 0, SEEK_END) != 0) {
        return -1;
    }
    const off_t end = ftello(stream);
    if (end < 0 || fseeko(stream, 0, SEEK_SET) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(end);
}

std::int64_t tick_clock() {
    const timespec now = monotonic_now();
    std::int64_t seconds = now.tv_sec - g_program_start.tv_sec;
    std::int64_t nanos = now.tv_nsec - g_program_start.tv_nsec;
    if (nanos < 0) {
        nanos += static_cast<std::int64_t>(kNanosPerSecond);
        --seconds;
    }
    return ticks_from_elapsed(static_cast<std::uint64_t>(seconds),
                              static_cast<std::uint64_t>(nanos), kNanosPerSecond);
}

struct Runner::State {
    std::string command;
    std::string refusal;  // a POSIX path may hold any byte but NUL, which no argument holds
    std::array<struct sigaction, kEndingSignals.size()> previous{};
};

Runner::Runner(const std::string& path) : state_(std::make_unique<State>()) {
    const std::string word = names_file_here(path.c_str()) ? "./" + path : path;
    append_quoted(state_->command, word);
    state_->command += " >/dev/null";
    become_reaper();
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        take_over(kEndingSignals[i], state_->previous[i]);
    }
}

Runner::~Runner() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        sigaction(kEndingSignals[i], &state_->previous[i], nullptr);
    }
}

const std::string& Runner::refusal() const {
    return state_->refusal;
}

std::string Runner::run() {
    std::fflush(nullptr);
    // Running the entry through the command interpreter is the benchmark's job; the
    // command was built once, with the path quoted as one word. The shell starts with
    // the default action for every signal that quvo handles, and keeps ignored what quvo
    // was started ignoring, as system(3) leaves it.
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                    const_cast<char*>(state_->command.c_str()), nullptr};
    pid_t shell = -1;
    const int spawned = posix_spawn(&shell, "/bin/sh", nullptr, nullptr, argv, environ);
    if (spawned != 0) {
        return std::strerror(spawned);
    }
    g_run_shell = static_cast<std::sig_atomic_t>(shell);
    wait_for_shell(shell);
    g_run_shell = 0;
    return {};
}

bool wait_for_input(std::FILE* stream) {
    pollfd ready{fileno(stream), POLLIN, 0};
    for (;;) {
        const int got = poll(&ready, 1, -1);
        if (got > 0) {
            return (ready.revents & POLLNVAL) == 0;
        }
        if (got < 0 && errno != EINTR) {
            return false;
        }
    }
}

}  // namespace quvo::platform

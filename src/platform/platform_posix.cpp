// POSIX: /bin/sh -c, /dev/null, CLOCK_MONOTONIC.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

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
};

Runner::Runner(const std::string& path) : state_(std::make_unique<State>()) {
    const std::string word = names_file_here(path.c_str()) ? "./" + path : path;
    append_quoted(state_->command, word);
    state_->command += " >/dev/null";
}

Runner::~Runner() = default;

const std::string& Runner::refusal() const {
    return state_->refusal;
}

std::string Runner::run() {
    const std::string& command = state_->command;
    std::fflush(nullptr);
    // The shell starts with the default actions for the keyboard's signals, whatever quvo
    // inherited. quvo itself keeps its own actions while the run goes on (unlike
    // system(3), which ignores them), so a Ctrl-C or Ctrl-\ typed at any moment of a pass
    // ends quvo at once.
    sigset_t keyboard;
    sigemptyset(&keyboard);
    sigaddset(&keyboard, SIGINT);
    sigaddset(&keyboard, SIGQUIT);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigdefault(&attributes, &keyboard);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    // Running the entry through the command interpreter is the benchmark's job; the
    // command was built once, with the path quoted as one word.
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                    const_cast<char*>(command.c_str()), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, "/bin/sh", nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        return std::strerror(spawned);  // The run counts as done, like any other failed run.
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A shell that died of the keyboard's signal while quvo was made to ignore it (started
    // in the background, say) still ends quvo by it.
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGINT || signal == SIGQUIT) {
            std::signal(signal, SIG_DFL);
            std::raise(signal);
        }
    }
    return {};
}

}  // namespace quvo::platform

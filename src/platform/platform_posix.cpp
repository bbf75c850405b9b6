// POSIX: /bin/sh through system(3), /dev/null, CLOCK_MONOTONIC.
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

#include "common/ticks.h"
#include "platform/platform.h"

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

std::string entry_command(const char* path) {
    const std::string word = names_file_here(path) ? "./" + std::string(path) : std::string(path);
    std::string command;
    append_quoted(command, word);
    command += " >/dev/null";
    return command;
}

void run_command(const std::string& command) {
    std::fflush(nullptr);
    // Running the entry through the command interpreter is the benchmark's job; the
    // command is built by entry_command, which quotes the path as one word.
    const int status = std::system(command.c_str());  // NOLINT(cert-env33-c)
    if (status != -1 && WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGINT || signal == SIGQUIT) {
            std::signal(signal, SIG_DFL);
            std::raise(signal);
        }
    }
}

}  // namespace quvo::platform

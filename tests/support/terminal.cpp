/*
 * Runs a program on a pseudo-terminal and plays the user at its other end. The constructor forks;
 * the child goes straight into exec_in_terminal while the parent keeps the master descriptor. What
 * is read from it is appended to shown_, which wait_for, wait_until and finish grow through
 * read_some in short slices so that they can watch their deadlines. finish reaps the child and
 * clears pid_, so it comes last; the destructor kills and reaps a child that is still there.
 */
#include "support/terminal.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace fixture {
namespace {

// In the child, before exec: what a login shell gives a program it starts.
[[noreturn]] void exec_in_terminal(const std::vector<std::string>& argv,
                                   const std::filesystem::path& cwd) {
    // An ignored signal stays ignored across exec, as does the blocked mask, so a parent that
    // ignores SIGINT would otherwise hand the program a dead Ctrl-C.
    for (const int signal : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM}) {
        std::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (chdir(cwd.c_str()) != 0) {
        _exit(126);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails; _exit leaves alone the exit handlers and stdio buffers
    // copied from the parent.
    _exit(127);
}

}  // namespace

TerminalSession::TerminalSession(const std::vector<std::string>& argv,
                                 const std::filesystem::path& cwd) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid_ == 0) {
        exec_in_terminal(argv, cwd);
    }
}

TerminalSession::~TerminalSession() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) {
        close(master_);
    }
}

void TerminalSession::type(const std::string& keys) const {
    std::size_t done = 0;
    while (done < keys.size()) {
        const ssize_t wrote = write(master_, keys.data() + done, keys.size() - done);
        if (wrote < 0 && errno != EINTR) {
            throw std::runtime_error("cannot type into the terminal");
        }
        // A write may take only some of the keys; an interrupted one adds 0 and is tried again.
        done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
    }
}

void TerminalSession::hang_up() {
    close(master_);
    // poll skips a negative descriptor, so a later read_some just waits and reports idle, and the
    // destructor does not close it twice.
    master_ = -1;
}

TerminalSession::Read TerminalSession::read_some(std::chrono::milliseconds wait) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(wait.count())) <= 0) {
        return Read::idle;
    }
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) {
        shown_.append(buffer, static_cast<std::size_t>(got));
        return Read::data;
    }
    // Linux answers EIO once the last program holding the terminal has closed it.
    return got < 0 && errno == EINTR ? Read::idle : Read::closed;
}

bool TerminalSession::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
    std::size_t at = std::string::npos;
    const bool found = wait_until(
        [&](const std::string& shown) {
            return (at = shown.find(text, seen_)) != std::string::npos;
        },
        timeout);
    if (found) {
        // With "? " found at 5, seen_ becomes 7, so the next wait needs a fresh prompt.
        seen_ = at + text.size();
    }
    return found;
}

bool TerminalSession::wait_until(const std::function<bool(const std::string&)>& shown,
                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Tested before each read, so text already in shown_ counts even with a zero timeout.
    while (!shown(shown_)) {
        if (std::chrono::steady_clock::now() > deadline ||
            read_some(std::chrono::milliseconds(10)) == Read::closed) {
            return false;
        }
    }
    return true;
}

bool TerminalSession::reads_keys() const {
    termios mode{};
    return tcgetattr(master_, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
}

RunResult TerminalSession::finish(std::chrono::milliseconds timeout) {
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    pid_t ended = 0;
    // Reading goes on meanwhile, since a program whose output fills the terminal's buffer would
    // block and not end.
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timed_out = true;
            kill(pid_, SIGKILL);
            ended = waitpid(pid_, &status, 0);
            break;
        }
        read_some(std::chrono::milliseconds(5));
    }
    // The process number may be reused once reaped, so the destructor must not signal it.
    pid_ = -1;
    // Output can outlast the program in the terminal's buffer; 50 ms of silence ends the reading
    // even if another process still holds the terminal.
    while (read_some(std::chrono::milliseconds(50)) == Read::data) {
    }
    if (ended > 0 && WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (ended > 0 && WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.out = shown_;
    return result;
}

}  // namespace fixture

#include "contest/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "contest/output_file.h"
#include "contest/sandbox.h"

namespace quvo::contest {
namespace {

std::atomic<int> caught{0};
std::atomic<bool> end_at_once{false};

void on_interrupt(int signal) {
    caught.store(signal);
    request_stop();
    remove_unfinished_files();
    if (end_at_once.load()) {
        end_by_signal(signal);
    }
}

}  // namespace

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM}) {
        sigaction(signal, &action, nullptr);
    }
}

int interrupting_signal() noexcept {
    return caught.load();
}

void end_at_interrupt() noexcept {
    end_at_once.store(true);
    // A signal that came before this call still ends the program here.
    if (const int signal = caught.load(); signal != 0) {
        remove_unfinished_files();
        end_by_signal(signal);
    }
}

void end_by_signal(int signal) noexcept {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // Only if the signal's default action could not end the program, as a shell shows it.
    // cppcheck-suppress unreachableCode
    _exit(128 + signal);
}

}  // namespace quvo::contest

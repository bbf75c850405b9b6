/*
 * Keeps one progress line current in a terminal, or prints a line per finished entry elsewhere.
 * begin_phase sets the label and counters, step and entry_done advance them, and in a terminal a
 * ticker thread redraws between those calls so that the clock moves. One mutex guards this state
 * and the writing, and redraw_locked expects it to be held.
 */
#include "contest/progress.h"

#include <fmt/format.h>

namespace quvo::contest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kRedrawEvery{250};
// Erases from the cursor to the end of the line: what a shorter line leaves behind.
constexpr std::string_view kEraseLine = "\x1b[K";

std::chrono::seconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);
}

bool is_control(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

}  // namespace

std::string printable_name(const std::string& name) {
    std::string shown;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const bool c1 = byte == 0xc2 && i + 1 < name.size() &&
                        static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(name[i + 1]) <= 0x9f;
        // U+009B, the bytes c2 9b, comes out as \xc2\x9b, and ++i consumes the second byte. After
        // c2, a byte from a0 up belongs to an ordinary character and passes through.
        if (c1) {
            shown += fmt::format("\\x{:02x}\\x{:02x}", byte, static_cast<unsigned char>(name[++i]));
        } else if (is_control(byte) || byte == '\\') {
            shown += fmt::format("\\x{:02x}", byte);
        } else {
            shown += name[i];
        }
    }
    return shown;
}

std::string clock_text(std::chrono::seconds elapsed) {
    const auto total = elapsed.count();
    if (total >= 3600) {
        return fmt::format("{}:{:02}:{:02}", total / 3600, total / 60 % 60, total % 60);
    }
    return fmt::format("{}:{:02}", total / 60, total % 60);
}

Progress::Progress(std::FILE* out, bool terminal)
    : out_(out), terminal_(terminal), started_(Clock::now()), phase_started_(started_) {
    if (terminal_) {
        // Started in the body, when the members it reads are initialised.
        ticker_ = std::jthread([this](const std::stop_token& stop) { tick(stop); });
    }
}

Progress::~Progress() {
    // The ticker stops first, so that no redraw follows the clearing.
    try {
        if (ticker_.joinable()) {
            ticker_.request_stop();
            ticker_.join();
        }
        clear();
    } catch (...) {
        // A line left on the terminal is all that can go wrong here.
    }
}

void Progress::begin_phase(std::string_view phase, std::size_t total, std::string_view unit) {
    const std::scoped_lock lock(mutex_);
    phase_ = phase;
    unit_ = unit;
    done_ = 0;
    total_ = total;
    phase_started_ = Clock::now();
    redraw_locked();
}

void Progress::step() {
    const std::scoped_lock lock(mutex_);
    ++done_;
    redraw_locked();
}

void Progress::entry_done(const std::string& name, std::string_view outcome) {
    const std::scoped_lock lock(mutex_);
    ++done_;
    if (terminal_) {
        redraw_locked();
        return;
    }
    fmt::print(out_, "{} {}/{}: {} {}\n", phase_, done_, total_, printable_name(name), outcome);
    std::fflush(out_);
}

void Progress::clear() {
    const std::scoped_lock lock(mutex_);
    // After a clear, a second one writes nothing until another redraw has shown the line.
    if (terminal_ && shown_) {
        fmt::print(out_, "\r{}", kEraseLine);
        std::fflush(out_);
        shown_ = false;
    }
}

void Progress::redraw_locked() {
    if (!terminal_ || phase_.empty() || total_ == 0) {
        return;
    }
    std::string left = "--:--";
    // No estimate before the first step, which would divide by zero, nor past the total, where the
    // unsigned difference would wrap.
    if (done_ > 0 && done_ <= total_) {
        const auto phase_elapsed = Clock::now() - phase_started_;
        // Assumes the remaining steps take as long as those done: 3 of 12 after 30 s gives 30 * 9
        // / 3 = 90 s, shown as 1:30.
        const auto remaining =
            phase_elapsed * static_cast<long>(total_ - done_) / static_cast<long>(done_);
        left = clock_text(std::chrono::duration_cast<std::chrono::seconds>(remaining));
    }
    fmt::print(out_, "\r{} {}/{} {}, {} elapsed, about {} left{}", phase_, done_, total_, unit_,
               clock_text(since(started_)), left, kEraseLine);
    std::fflush(out_);
    shown_ = true;
}

void Progress::tick(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        // The predicate is always false, so the wait ends only after the interval or on a stop
        // request. The mutex is free meanwhile, and the check below prevents a redraw after a
        // stop.
        wake_.wait_for(lock, stop, kRedrawEvery, [] { return false; });
        if (!stop.stop_requested()) {
            redraw_locked();
        }
    }
}

}  // namespace quvo::contest

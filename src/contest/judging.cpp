/*
 * Turns what one finished run left on disk and how that run ended into a verdict with a detail
 * line. judge_files fills a single FilesJudgement in two independent steps, the route and then the
 * time, so a bad route does not stop the time from being read. run_verdict asks ending_verdict
 * first and looks at those file results only when the ending decides nothing. Text that the
 * library can only print to a stream is collected through Capture.
 */
#include "contest/judging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ticks.h"
#include "route/board.h"
#include "route/route_file.h"
#include "route/tour_check.h"

namespace quvo::contest {
namespace {

// What quvo's library prints to a FILE*, caught as text.
class Capture {
  public:
    // open_memstream keeps the addresses of buffer_ and size_ and writes through them later, so
    // both must stay put for as long as the stream lives.
    Capture() : stream_(open_memstream(&buffer_, &size_)) {}
    ~Capture() {
        // Close before free: closing flushes, which may still move the buffer, and the memory of
        // open_memstream belongs to the caller afterwards.
        if (stream_ != nullptr) {
            std::fclose(stream_);
        }
        std::free(buffer_);
    }
    // A copy would close the same stream and free the same buffer twice.
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::FILE* stream() const { return stream_; }
    std::string text() {
        if (stream_ == nullptr) {
            return "";
        }
        // buffer_ and size_ are up to date only after a flush or a close.
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

  private:
    // Declared before stream_ on purpose: members are initialised in this order, and these
    // defaults would otherwise overwrite what open_memstream has stored.
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};

std::string without_line_end(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// Opens `path` for reading only when it is a regular file itself, not through a link and
// never blocking on a pipe; nullptr otherwise. `exists` says whether anything is there.
std::FILE* open_regular(const std::filesystem::path& path, bool& exists) {
    struct stat info {};
    // lstat looks at a link itself, so a dangling link still exists and ends as unreadable rather
    // than missing.
    exists = lstat(path.c_str(), &info) == 0;
    if (!exists || !S_ISREG(info.st_mode)) {
        return nullptr;
    }
    // The flags apply the same rule at the open itself: O_NOFOLLOW refuses a link as last
    // component, and O_NONBLOCK keeps a pipe from waiting for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        // fdopen takes over the descriptor only on success.
        close(fd);
    }
    return stream;
}

// Sets `route` on each path; `line` and `board` are filled only for faulty and wrong_size.
void judge_route(const std::filesystem::path& path, FilesJudgement& files) {
    bool exists = false;
    std::FILE* in = open_regular(path, exists);
    if (in == nullptr) {
        files.route = exists ? RouteOutcome::unreadable : RouteOutcome::missing;
        return;
    }
    Route route;
    read_route(in, route);
    if (route.unreadable) {
        files.route = RouteOutcome::unreadable;
        return;
    }
    Board board{};
    const RouteVerdict verdict = check_route(route, board);
    // Faults come before size: a route that is both incomplete and of the wrong size is reported
    // by its fault.
    if (verdict.kind != VerdictKind::complete) {
        Capture line;
        print_verdict(verdict, line.stream());
        files.route = RouteOutcome::faulty;
        files.line = without_line_end(line.text());
    } else if (route.filesize != kRouteFileSize) {
        files.route = RouteOutcome::wrong_size;
        // quvo's own size line, word for word.
        files.line = fmt::format("Incorrect route file size: {} bytes", route.filesize);
    } else {
        files.route = RouteOutcome::complete;
        return;
    }
    Capture board_text;
    print_board(board, board_text.stream());
    files.board = board_text.text();
}

void judge_time(const std::filesystem::path& path, FilesJudgement& files) {
    bool exists = false;
    std::FILE* in = open_regular(path, exists);
    if (in == nullptr) {
        return;
    }
    std::fclose(in);
    // No process of the run is left to swap the file between the check and the read.
    files.counts = read_time_file(path.c_str());
    // Unsigned subtraction wraps modulo 2^32: start 4294967290 and end 5 give 11 ticks. Widening
    // from the unsigned value keeps large intervals positive.
    const std::uint32_t interval = files.counts.end - files.counts.start;
    files.recorded_seconds =
        static_cast<double>(ticks_to_seconds(static_cast<std::int64_t>(interval)));
}

std::string mebibytes(std::uint64_t bytes) {
    // Shifting by 20 rounds down: 268435456 gives "256 MiB", 1572864 gives "1 MiB".
    return fmt::format("{} MiB", bytes >> 20);
}

// How the run ended, when that alone decides the verdict.
bool ending_verdict(const RunReport& report, const Limits& limits, RunVerdict& verdict) {
    switch (report.end) {
        case RunEnd::exited:
            if (report.exit_status == 0) {
                return false;
            }
            verdict = {Verdict::RTE, fmt::format("exit status {}", report.exit_status)};
            return true;
        case RunEnd::signalled:
            verdict = {Verdict::RTE, "killed by " + signal_name(report.signal)};
            return true;
        case RunEnd::time_limit:
            verdict = {Verdict::TLE, fmt::format("time limit {} s", limits.wall_seconds)};
            return true;
        case RunEnd::memory_limit:
            verdict = {Verdict::MLE, "memory limit " + mebibytes(limits.memory_bytes)};
            return true;
        case RunEnd::file_size_limit:
            verdict = {Verdict::OLE, "file size limit " + mebibytes(limits.file_size_bytes)};
            return true;
        case RunEnd::interrupted:
            verdict = {Verdict::JE, "interrupted"};
            return true;
        case RunEnd::sandbox_failed:
            verdict = {Verdict::JE, "sandbox failed: " + report.failure};
            return true;
    }
    return false;
}

RunVerdict files_verdict(const FilesJudgement& files) {
    switch (files.route) {
        case RouteOutcome::complete:
            return {Verdict::AC, ""};
        case RouteOutcome::faulty:
        case RouteOutcome::wrong_size:
            return {Verdict::WA, files.line};
        case RouteOutcome::missing:
            return {Verdict::NO, "no route.dat"};
        case RouteOutcome::unreadable:
            return {Verdict::NO, "route.dat is not a readable file"};
    }
    return {Verdict::JE, "unknown route outcome"};
}

}  // namespace

std::string last_lines(const std::string& output, std::size_t lines) {
    if (lines == 0) {
        return "";
    }
    // A final line end closes the last line rather than starting another.
    std::size_t start = output.size();
    if (start > 0 && output[start - 1] == '\n') {
        --start;
    }
    // Walks back to the line end just before the wanted lines. For "a\nb\nc\n" and 2, start goes
    // from 5 to 2, where the second line end is seen, and "b\nc\n" is returned. With fewer lines
    // than asked for, start reaches 0 and the whole output comes back.
    for (std::size_t seen = 0; start > 0; --start) {
        if (output[start - 1] == '\n' && ++seen == lines) {
            break;
        }
    }
    return output.substr(start);
}

std::string signal_name(int signal) {
    // sigabbrev_np gives the name without its prefix, "SEGV" for 11, and null for an unknown
    // number.
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation != nullptr ? fmt::format("SIG{}", abbreviation)
                                   : fmt::format("signal {}", signal);
}

FilesJudgement judge_files(const std::filesystem::path& workdir) {
    FilesJudgement files;
    judge_route(workdir / "route.dat", files);
    judge_time(workdir / "time.dat", files);
    return files;
}

RunVerdict run_verdict(const RunReport& report, const FilesJudgement& files, std::uint32_t run,
                       const Limits& limits) {
    RunVerdict verdict;
    if (!ending_verdict(report, limits, verdict)) {
        verdict = files_verdict(files);
    }
    // Added in one place so that details from either source end alike, as in "exit status 1 (in
    // run 3)".
    if (verdict.verdict != Verdict::AC) {
        verdict.detail += fmt::format(" (in run {})", run);
    }
    return verdict;
}

bool recorded_time_impossible(const TimeCounts& counts, std::int64_t wall_nanoseconds) {
    // Must come before the subtraction, which would turn start 100 and end 90 into a huge
    // interval.
    if (counts.end < counts.start) {
        return true;
    }
    const std::uint32_t interval = counts.end - counts.start;
    const long double recorded = ticks_to_seconds(static_cast<std::int64_t>(interval));
    const long double took = static_cast<long double>(wall_nanoseconds) / 1e9L;
    // Counts are whole ticks, so a run that crosses a tick boundary can record up to one tick more
    // than it took.
    return recorded > took + ticks_to_seconds(1);
}

}  // namespace quvo::contest

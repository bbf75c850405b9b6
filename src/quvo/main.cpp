// quvo ENTRY ROUTE TIME: judges a knight's-tour entry by the route and time files it left.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/benchmark.h"
#include "platform/platform.h"
#include "report/board_report.h"
#include "route/board.h"
#include "route/route_file.h"
#include "route/tour_check.h"

namespace {

constexpr std::size_t kArgumentCount = 4;
// No outcome of judging ends with this status: the report was lost on the way out.
constexpr int kOutputLost = 2;
// Nor with this one: the benchmark could not do what it was asked, since the command
// interpreter did not start or standard input could not be read.
constexpr int kBenchmarkFailed = 3;

int print_usage() {
    std::puts("Usage: quvo.exe entry.com route.dat time.dat");
    return 1;
}

int print_open_failure(const char* path) {
    std::printf("Can't open file %s\n", path);
    return 1;
}

// The run's status, unless its report never reached standard output (a full disk, a
// closed stream): a contest script must not take a lost report for a good one. Some
// file systems (NFS, a quota) report a lost write only when the file is closed.
int finish(int status) {
    const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    const bool closed = std::fclose(stdout) == 0;
    if (written && closed) {
        return status;
    }
    std::fputs("quvo: cannot write to standard output\n", stderr);
    return kOutputLost;
}

int benchmark_status(quvo::BenchmarkEnd end) {
    switch (end) {
        case quvo::BenchmarkEnd::finished:
            return 0;
        case quvo::BenchmarkEnd::refused:
            return 1;
        case quvo::BenchmarkEnd::output_lost:
            return kOutputLost;
        case quvo::BenchmarkEnd::not_started:
        case quvo::BenchmarkEnd::input_failed:
            return kBenchmarkFailed;
    }
    return kBenchmarkFailed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = quvo::platform::arguments(argc, argv);
    if (args.size() != kArgumentCount) {
        return finish(print_usage());
    }
    const char* entry = args[1].c_str();
    const char* route_path = args[2].c_str();
    const char* time_path = args[3].c_str();

    std::FILE* in = quvo::platform::open_for_reading(route_path);
    if (in == nullptr) {
        return finish(print_open_failure(route_path));
    }
    quvo::Route route;
    quvo::read_route(in, route);
    if (route.unreadable) {
        return finish(print_open_failure(route_path));
    }

    quvo::Board board{};
    const quvo::RouteVerdict verdict = quvo::check_route(route, board);
    quvo::show_board(board, time_path, stdout);
    if (verdict.kind != quvo::VerdictKind::complete) {
        quvo::print_verdict(verdict, stdout);
        return finish(1);
    }
    if (route.filesize != quvo::kRouteFileSize) {
        std::printf("Incorrect route file size: %" PRId64 " bytes\n", route.filesize);
        return finish(0);
    }
    std::puts("Congratulations!!! You find the solution!!!");
    return finish(benchmark_status(quvo::run_benchmark(entry)));
}

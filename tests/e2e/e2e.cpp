#include "e2e/e2e.h"

#include <algorithm>
#include <regex>
#include <thread>

namespace e2e {

std::string mask_pass_times(const std::string& text) {
    static const std::regex pass_time("Performance time: [0-9]+\\.[0-9]{8} seconds\\.");
    return std::regex_replace(text, pass_time, "Performance time: # seconds.");
}

std::string tour_dialogue(std::size_t passes) {
    std::string text =
        fixture::board_text(fixture::tour_from(0, 0)) + recorded("10.0") + kCongratulation;
    for (std::size_t i = 0; i < passes; ++i) {
        text += kQuestion + kPleaseWait + "Performance time: # seconds.\n";
    }
    return text + kQuestion;
}

void write_tour(const fixture::TempDir& dir) {
    dir.write("route.dat", fixture::route_bytes(fixture::tour_from(0, 0)));
    dir.write("time.dat", fixture::time_bytes(1000, 1182));
}

std::size_t runs_counted(const fixture::TempDir& dir) {
    const std::string runs = fixture::read_file(dir.path() / "runs.txt");
    return static_cast<std::size_t>(std::count(runs.begin(), runs.end(), '\n'));
}

std::size_t wait_for_first_run(const fixture::TempDir& dir, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (runs_counted(dir) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return runs_counted(dir);
}

std::string windows_path(const std::filesystem::path& path) {
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

}  // namespace e2e

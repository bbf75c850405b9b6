/*
 * Prepares the folders that tests of the built quvo work in, builds the text they expect from it
 * and watches what its runs leave behind. mask_pass_times and tour_dialogue write the same "#"
 * line, so masked output can be compared with the expected text by plain equality. The shell
 * entries report by appending lines to files, which lines_in counts and wait_for_lines polls.
 */
#include "e2e/e2e.h"

#include <algorithm>
#include <regex>
#include <thread>

namespace e2e {

std::string mask_pass_times(const std::string& text) {
    // Exactly eight decimals are required, so "0.01234567" is masked while the recorded "10.0"
    // keeps its value and is still compared.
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

std::size_t lines_in(const fixture::TempDir& dir, const std::string& name) {
    const std::string text = fixture::read_file(dir.path() / name);
    // Counts line ends, so a last line without one is not counted yet.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::size_t runs_counted(const fixture::TempDir& dir) {
    return lines_in(dir, "runs.txt");
}

std::size_t wait_for_lines(const fixture::TempDir& dir, const std::string& name, std::size_t lines,
                           std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (lines_in(dir, name) < lines && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Counts again, so lines written during the last sleep are included; the result can be above
    // or below `lines`.
    return lines_in(dir, name);
}

std::size_t wait_for_first_run(const fixture::TempDir& dir, std::chrono::milliseconds timeout) {
    return wait_for_lines(dir, "runs.txt", 1, timeout);
}

void write_stubborn_entry(const fixture::TempDir& dir) {
    // Signals ignored through an empty trap stay ignored in the programs the shell starts, so the
    // sleep survives them too.
    dir.write_script("hold.sh",
                     "#!/bin/sh\n"
                     "trap '' INT QUIT TERM HUP\n"
                     "echo $$ >> held.txt\n"
                     "sleep 30\n"
                     "echo late >> late.txt\n");
    // The trap comes before the line in runs.txt: once a run is counted, its signals are already
    // ignored.
    dir.write_script("stubborn.sh",
                     "#!/bin/sh\n"
                     "trap '' INT QUIT TERM HUP\n"
                     "echo run >> runs.txt\n"
                     "setsid ./hold.sh &\n"
                     "( ./hold.sh & ) &\n"
                     "./hold.sh &\n"
                     "sleep 30\n");
}

std::string why_runs_cannot_be_tracked() {
    return fixture::build_emulator().empty() ? "" : "quvo runs under an emulator";
}

std::string processes_left(const fixture::TempDir& dir) {
    const auto left = fixture::processes_in(dir.path());
    fixture::end_processes(left);
    std::string lines;
    for (const auto& [pid, command] : left) {
        lines += std::to_string(pid) + " " + command + "\n";
    }
    return lines;
}

std::string windows_path(const std::filesystem::path& path) {
    // For example, "/tmp/a" becomes "Z:\tmp\a".
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

}  // namespace e2e

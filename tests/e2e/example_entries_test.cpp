// The example entries as a contestant uses them: each run in an empty folder leaves a
// complete tour with an honest time, and runs again through quvo's benchmark; and the
// usual mistakes of an entry, made by editing an example's files, get the verdicts that
// the entry writer's guide shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "e2e/e2e.h"

namespace {

using fixture::Sq;
using fixture::TempDir;

// The length of one tick, about 0.0549 s: 1000 to 1182 is 182 ticks, 9.996 s, which prints as
// 10.0.
constexpr double kTickSeconds = 65536.0 / 1193180.0;

// One row of the table below. `clock_resolution` is how far the recorded time may exceed the
// measured one; the sh entry is allowed a whole second on top of the tick.
struct Example {
    const char* name;
    std::string program;
    bool built;               // a program of the build (through the emulator, if any)
    double clock_resolution;  // seconds
};

const Example kExamples[] = {
    {"sample entry (C++)", SAMPLE_ENTRY, true, kTickSeconds},
    {"C", C_ENTRY, true, kTickSeconds},
    {"Python", EXAMPLES_DIR "/python/knights_tour.py", false, kTickSeconds},
    {"POSIX sh", EXAMPLES_DIR "/sh/knights_tour.sh", false, 1.0 + kTickSeconds},
};

// A path that /bin/sh can run: the program itself, or, for a build of another CPU, a
// script in `dir` that starts it through the emulator.
std::string runnable_path(const Example& example, const TempDir& dir) {
    // Scripts and native builds start directly, so `dir` stays empty for them.
    if (!example.built || fixture::build_emulator().empty()) {
        return example.program;
    }
    // exec replaces the shell, so the exit status is the emulator's own. The single quotes keep a
    // program path with spaces in one piece, but the path itself must not hold a single quote.
    return dir
        .write_script("entry.sh", "#!/bin/sh\nexec " + fixture::build_emulator() + " '" +
                                      example.program + "'\n")
        .string();
}

// Reads the route as pairs of bytes, x then y. The bound `i + 1` drops an odd last byte and also
// copes with an empty route.
std::vector<Sq> squares_of(const std::string& route) {
    std::vector<Sq> squares;
    for (std::size_t i = 0; i + 1 < route.size(); i += 2) {
        // Without the cast, a byte above 127 would turn negative where char is signed.
        squares.push_back(
            {static_cast<unsigned char>(route[i]), static_cast<unsigned char>(route[i + 1])});
    }
    return squares;
}

// Reads four bytes, least significant first, by starting from the highest: E8 03 00 00 gives 0x03,
// then 0x03E8, which is 1000. The caller must make sure that `at + 4` bytes exist.
std::uint32_t count_at(const std::string& time, std::size_t at) {
    std::uint32_t count = 0;
    for (std::size_t i = 4; i > 0; --i) {
        count = (count << 8) | static_cast<unsigned char>(time[at + i - 1]);
    }
    return count;
}

std::string one_decimal(double seconds) {
    // Room enough for every 32-bit tick count: the largest gives about 235903197 seconds.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

TEST(ExampleEntries, EachLeavesATourWithAnHonestTimeAndRunsInTheBenchmark) {
    for (const Example& example : kExamples) {
        SCOPED_TRACE(example.name);
        const TempDir folder;
        // The emulator script gets a folder of its own, so that `folder` starts empty and holds
        // only what the entry writes.
        const TempDir launcher;
        const std::string entry = runnable_path(example, launcher);

        // The clock starts before the launch and stops after the exit, so `took` also covers
        // process start and can only be longer than the entry's own work.
        const auto started = std::chrono::steady_clock::now();
        const auto run = fixture::run_program({entry}, fixture::in_dir(folder.path()));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string route = folder.read("route.dat");
        const std::string time = folder.read("time.dat");
        // These sizes must hold before count_at indexes into `time`; ASSERT ends the whole test,
        // with the remaining examples not run.
        ASSERT_EQ(route.size(), 128U);
        ASSERT_EQ(time.size(), 8U);
        // Unsigned subtraction works modulo 2^32, so the difference stays right even if the
        // counter wrapped between the two readings.
        const std::uint32_t ticks = count_at(time, 4) - count_at(time, 0);
        EXPECT_LE(ticks * kTickSeconds, took.count() + example.clock_resolution);

        // quvo judges copies, so that the entry's files show whether the benchmark ran it.
        std::filesystem::rename(folder.path() / "route.dat", folder.path() / "judged-route.dat");
        std::filesystem::rename(folder.path() / "time.dat", folder.path() / "judged-time.dat");
        // The single answer "2" makes one pass; the input then ends at the second question, which
        // is why the expected text closes with kQuestion.
        const auto judged = e2e::run_quvo({entry, "judged-route.dat", "judged-time.dat"},
                                          fixture::in_dir(folder.path(), "2\n"));
        EXPECT_EQ(e2e::mask_pass_times(judged.out),
                  fixture::board_text(squares_of(route)) +
                      e2e::recorded(one_decimal(ticks * kTickSeconds).c_str()) +
                      e2e::kCongratulation + e2e::kQuestion + e2e::kPleaseWait +
                      "Performance time: # seconds.\n" + e2e::kQuestion);
        EXPECT_EQ(judged.exit_code, 0);
        // The first route.dat was renamed above, so a full one here can only come from the
        // benchmark's run.
        EXPECT_EQ(folder.read("route.dat").size(), 128U) << "the benchmark never ran the entry";
    }
}

// The time file with the counts most significant byte first.
std::string big_endian(std::uint32_t start, std::uint32_t end) {
    std::string bytes;
    for (const std::uint32_t count : {start, end}) {
        // From the highest byte down: 1000 is 0x3E8 and becomes 00 00 03 E8, the reverse of what
        // count_at reads.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((count >> shift) & 0xFF);
        }
    }
    return bytes;
}

// Writes each byte as its decimal value. Coordinates run from 0 to 7, so each gives one digit and
// the text is as long as the route, 128 characters; only the values are wrong.
std::string as_digits(const std::string& route) {
    std::string text;
    for (const char byte : route) {
        text += std::to_string(static_cast<unsigned char>(byte));
    }
    return text;
}

// One run of the sample entry supplies a valid tour, and each case then spoils one aspect of the
// files. Most mistakes in the time file still get the congratulation, because the tour itself is
// judged separately from the time shown.
TEST(ExampleEntries, UsualMistakesGetTheGuidesVerdicts) {
    const TempDir folder;
    const auto made =
        fixture::run_program(fixture::sample_entry_command({}), fixture::in_dir(folder.path()));
    ASSERT_EQ(made.exit_code, 0);
    const std::string route = folder.read("route.dat");
    const std::vector<Sq> tour = squares_of(route);
    const std::string ten_seconds = fixture::time_bytes(1000, 1182);
    // Swapping x and y turns a knight's move into another knight's move, so the mirrored tour is
    // still complete and earns the congratulation.
    std::vector<Sq> mirrored;
    for (const Sq& square : tour) {
        mirrored.push_back({square.y, square.x});
    }
    const std::string asked = e2e::kCongratulation + e2e::kQuestion;

    struct Mistake {
        const char* name;
        std::string route;
        std::string time;
        std::string out;
        int status;
    };
    // The times follow from reading the first eight bytes as two little-endian counts and
    // subtracting modulo 2^32. With the end count first, 1000 - 1182 wraps to 4294967114 ticks, or
    // 235903187.1 s. With 64-bit counts, the second four bytes are the zero upper half of 1000, so
    // the end is 0. As text, "1000" reads as 0x30303031 and " 118" as 0x38313120. In the route as
    // text, the digit '0' is byte 48, hence the square (48, 48).
    const Mistake mistakes[] = {
        {"counts big-endian", route, big_endian(1000, 1182),
         fixture::board_text(tour) + e2e::recorded("167716028.8") + asked, 0},
        {"counts of 64 bits", route, fixture::time_bytes(1000, 0) + fixture::time_bytes(1182, 0),
         fixture::board_text(tour) + e2e::recorded("235903142.2") + asked, 0},
        {"end count first", route, fixture::time_bytes(1182, 1000),
         fixture::board_text(tour) + e2e::recorded("235903187.1") + asked, 0},
        {"counts as text", route, "1000 1182\n",
         fixture::board_text(tour) + e2e::recorded("7375587.6") + asked, 0},
        {"route as text", as_digits(route), ten_seconds,
         fixture::board_text({}) + e2e::recorded("10.0") +
             "Error in 1 turn. Jump out of board. Can't move to (48, 48).\n",
         1},
        {"last square missing", route.substr(0, 126), ten_seconds,
         fixture::board_text(fixture::first(tour, 63)) + e2e::recorded("10.0") +
             e2e::size_message("126"),
         0},
        {"row before column", fixture::route_bytes(mirrored), ten_seconds,
         fixture::board_text(mirrored) + e2e::recorded("10.0") + asked, 0},
    };
    // Both files are written anew for each case, so no mistake carries over to the next.
    for (const Mistake& mistake : mistakes) {
        SCOPED_TRACE(mistake.name);
        folder.write("route.dat", mistake.route);
        folder.write("time.dat", mistake.time);
        // No file ./no-entry is made: these verdicts come before any repetition is asked for, so
        // the entry is never needed.
        const auto judged =
            e2e::run_quvo({"./no-entry", "route.dat", "time.dat"}, fixture::in_dir(folder.path()));
        EXPECT_EQ(judged.out, mistake.out);
        EXPECT_EQ(judged.exit_code, mistake.status);
    }
}

}  // namespace

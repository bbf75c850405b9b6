// The built quvo-contest run as an organiser runs it, and contest folders to judge: the
// demonstration contest put together as its demo does, and small folders of entries.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/process.h"

namespace contest_test {

// quvo-contest with `args`.
inline std::vector<std::string> contest_command(std::vector<std::string> args) {
    args.insert(args.begin(), QUVO_CONTEST_BINARY);
    return args;
}

inline fixture::RunResult run_contest(const std::vector<std::string>& args,
                                      const fixture::RunOptions& options) {
    return fixture::run_program(contest_command(args), options);
}

// examples/contest/ with the example entries in place, in `contest` (created).
inline void assemble_example_contest(const std::filesystem::path& contest) {
    const fixture::RunResult made =
        fixture::run_program({CMAKE_COMMAND, "-DSOURCE=" PROJECT_SOURCE_DIR,
                              "-DSAMPLE_ENTRY=" SAMPLE_ENTRY, "-DCONTEST=" + contest.string(), "-P",
                              PROJECT_SOURCE_DIR "/examples/contest/assemble.cmake"},
                             fixture::RunOptions{});
    if (made.exit_code != 0) {
        throw std::runtime_error("cannot assemble the example contest: " + made.err);
    }
}

// A program in a contest folder, which entries run as another user (uid 65534 when the
// judge is root) can read and run.
inline void write_program(const fixture::TempDir& contest, const std::string& path,
                          const std::string& text) {
    std::filesystem::create_directories(contest.path() / std::filesystem::path(path).parent_path());
    contest.write(path, text);
    std::filesystem::permissions(contest.path() / path, std::filesystem::perms::owner_all |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::group_exec |
                                                            std::filesystem::perms::others_read |
                                                            std::filesystem::perms::others_exec);
}

// An entry `name` in `contest` whose `entry` is the shell script `script`.
inline void write_script_entry(const fixture::TempDir& contest, const std::string& name,
                               const std::string& script) {
    write_program(contest, name + "/entry", "#!/bin/sh\n" + script);
}

// An entry `name` that finds a tour: the build's sample entry, copied in.
inline void write_tour_entry(const fixture::TempDir& contest, const std::string& name) {
    std::filesystem::create_directories(contest.path() / name);
    std::filesystem::copy_file(SAMPLE_ENTRY, contest.path() / name / "entry");
}

inline nlohmann::json read_json(const std::filesystem::path& path) {
    return nlohmann::json::parse(fixture::read_file(path));
}

}  // namespace contest_test

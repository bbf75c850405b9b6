/*
 * Gets one entry ready to run, copying and building it only when it has a `build`. build_entry
 * takes its steps in a fixed order: copy, build inside a Session, then look for `entry` in the
 * copy; the first step that fails ends the work. build_failure turns the run's report into one
 * line, where empty means success, and failed() wraps that line in an outcome. The verdict is JE
 * when the judge's own copy or sandbox failed or the build was interrupted, and CE when the
 * entry's contents or its build are the cause.
 */
#include "contest/building.h"

#include <sys/stat.h>

#include <fmt/format.h>
#include <system_error>

#include "contest/judging.h"

namespace quvo::contest {
namespace {

namespace fs = std::filesystem;

BuildOutcome failed(Verdict verdict, std::string detail, std::string output = "") {
    BuildOutcome outcome;
    outcome.verdict = verdict;
    outcome.detail = std::move(detail);
    outcome.output_tail = std::move(output);
    return outcome;
}

// Why the build's run failed, or empty when it exited with status 0.
std::string build_failure(const RunReport& report, const Limits& limits) {
    switch (report.end) {
        case RunEnd::exited:
            return report.exit_status == 0
                       ? ""
                       : fmt::format("build failed: exit status {}", report.exit_status);
        case RunEnd::signalled:
            return "build failed: killed by " + signal_name(report.signal);
        case RunEnd::time_limit:
            return fmt::format("build failed: time limit {} s", limits.wall_seconds);
        case RunEnd::memory_limit:
            // The shift turns bytes into MiB, rounding down: 268435456 >> 20 is 256.
            return fmt::format("build failed: memory limit {} MiB", limits.memory_bytes >> 20);
        case RunEnd::file_size_limit:
            return fmt::format("build failed: file size limit {} MiB",
                               limits.file_size_bytes >> 20);
        case RunEnd::interrupted:
            return "interrupted";
        case RunEnd::sandbox_failed:
            return "sandbox failed: " + report.failure;
    }
    return "build failed";
}

// lstat examines a link itself, so a link named `entry` counts even when its target is missing,
// while a folder of that name does not.
bool has_entry(const fs::path& folder) {
    struct stat info {};
    return lstat((folder / "entry").c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The first thing in `folder` that is neither a file, a folder nor a link (a named pipe,
// a socket, a device), relative to it; empty when there is none.
std::string special_file_in(const fs::path& folder) {
    std::error_code error;
    // An error ends the walk with an empty result, the same as finding nothing, and the caller
    // then reports the copy's own error. The iterator does not descend into linked folders by
    // default.
    for (fs::recursive_directory_iterator item(folder, error), end; !error && item != end;
         item.increment(error)) {
        const fs::file_type type = item->symlink_status(error).type();
        if (!error && type != fs::file_type::regular && type != fs::file_type::directory &&
            type != fs::file_type::symlink) {
            return item->path().lexically_relative(folder).string();
        }
    }
    return "";
}

}  // namespace

BuildOutcome build_entry(const SandboxConfig& config, const EntryFolder& entry,
                         const fs::path& copy_to) {
    if (!entry.has_build) {
        BuildOutcome outcome;
        outcome.ready = true;
        outcome.folder = entry.path;
        return outcome;
    }
    std::error_code error;
    fs::copy(entry.path, copy_to, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
             error);
    if (error) {
        // The copy's error alone does not tell whose fault it is, so the source folder is searched
        // afterwards: a named pipe in it means CE, nothing special means JE.
        const std::string special = special_file_in(entry.path);
        return special.empty()
                   ? failed(Verdict::JE, "cannot copy the entry's folder: " + error.message())
                   : failed(Verdict::CE, "the entry's folder holds a special file: " + special);
    }
    RunReport report;
    {
        // The inner braces end the session before its report is judged and the copy is searched
        // for `entry`.
        Session session(config, copy_to, /*build=*/true);
        report = session.run("build");
    }
    // This must come before the general failure path, which would give an interrupted build CE and
    // leave `interrupted` false.
    if (report.end == RunEnd::interrupted) {
        BuildOutcome outcome = failed(Verdict::JE, "interrupted");
        outcome.interrupted = true;
        return outcome;
    }
    const std::string failure = build_failure(report, config.limits);
    if (!failure.empty()) {
        const Verdict verdict = report.end == RunEnd::sandbox_failed ? Verdict::JE : Verdict::CE;
        return failed(verdict, failure, last_lines(report.output));
    }
    if (!has_entry(copy_to)) {
        return failed(Verdict::CE, "the build left no entry", last_lines(report.output));
    }
    BuildOutcome outcome;
    outcome.ready = true;
    outcome.folder = copy_to;
    return outcome;
}

}  // namespace quvo::contest

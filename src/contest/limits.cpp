/*
 * Builds a session's control group from the text of /proc and the cgroup file systems, then
 * limits, measures and kills through it. The constructor tries cgroup v2 first and lets v1 fill
 * whichever of memory and processes is still without a group, so the two may come from different
 * versions. A controller that could not be had stays at version none, and the later methods choose
 * their files, or do nothing, by that version. With v2 both controllers share one directory; each
 * keeps its own open cgroup.procs for join(). Most failures are not reported: reads give empty
 * text or 0, and refused limit writes are ignored.
 */
#include "contest/limits.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace quvo::contest::limits {
namespace {

// Empty parts are dropped, so "a,,b" gives "a" and "b". The parts are views into `text`, whose
// storage must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const std::size_t end = text.find(separator);
        const std::string_view part = text.substr(0, end);
        if (!part.empty()) {
            parts.push_back(part);
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return parts;
}

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits: "12x" stops early, while empty text, a minus sign or a value
    // beyond 64 bits fails.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// One mountinfo line: "36 25 0:30 / /sys/fs/cgroup/memory rw,nosuid - cgroup cgroup rw,memory".
std::optional<Mount> parse_mount_line(std::string_view line) {
    // The number of optional fields before the dash varies, so the fields behind it are counted
    // from the dash. In the example before[4] is "/sys/fs/cgroup/memory" and after[2] is
    // "rw,memory".
    const std::size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::vector<std::string_view> before = split(line.substr(0, dash), ' ');
    const std::vector<std::string_view> after = split(line.substr(dash + 3), ' ');
    if (before.size() < 5 || after.size() < 3) {
        return std::nullopt;
    }
    Mount mount;
    mount.point = std::string(before[4]);
    if (after[0] == "cgroup2") {
        mount.version = CgroupVersion::v2;
    } else if (after[0] == "cgroup") {
        mount.version = CgroupVersion::v1;
        // Plain options such as "rw" land in the list too; they do no harm, since only "memory"
        // and "pids" are looked up.
        for (const std::string_view option : split(after[2], ',')) {
            mount.controllers.emplace_back(option);
        }
    } else {
        return std::nullopt;
    }
    return mount;
}

template <typename List>
bool has(const List& list, std::string_view item) {
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry == item; });
}

std::string text_of(const std::filesystem::path& dir, const char* file) {
    return read_file(dir / file);
}

// The v2 controllers a new child of `parent` gets; tries to enable memory and pids for it
// where the parent's parent allows them (refused while the parent itself holds processes).
std::vector<std::string> v2_controllers(const std::filesystem::path& parent) {
    const std::string enabled = text_of(parent, "cgroup.subtree_control");
    const std::vector<std::string_view> names = split(enabled, ' ');
    std::vector<std::string> have(names.size());
    // The file's last name still carries the line end, as in "pids\n", and would not match without
    // this. back() is valid because split drops empty parts.
    std::transform(names.begin(), names.end(), have.begin(), [](std::string_view name) {
        return std::string(name.back() == '\n' ? name.substr(0, name.size() - 1) : name);
    });
    const std::string offered = text_of(parent, "cgroup.controllers");
    for (const char* wanted : {"memory", "pids"}) {
        // A controller joins the list only once the kernel has accepted it; one that is refused
        // stays out, which leaves it to v1.
        if (!has(have, wanted) && offered.find(wanted) != std::string::npos &&
            write_file(parent / "cgroup.subtree_control", std::string("+") + wanted)) {
            have.emplace_back(wanted);
        }
    }
    return have;
}

std::filesystem::path group_dir(const Mount& mount, const std::string& own,
                                const std::string& name) {
    std::string relative = own;
    // Joining a path with an absolute one discards the left side, so the slash has to go: mount
    // "/sys/fs/cgroup", own "/jobs" and name "x" give "/sys/fs/cgroup/jobs/x". An empty name gives
    // the own group itself.
    while (!relative.empty() && relative.front() == '/') {
        relative.erase(0, 1);
    }
    return mount.point / relative / name;
}

bool make_dir(const std::filesystem::path& dir) {
    std::error_code error;
    // Also false when the directory already exists, so callers test for that first. Parent
    // directories are not made.
    return std::filesystem::create_directory(dir, error) && !error;
}

}  // namespace

std::vector<Mount> parse_mounts(std::string_view mountinfo) {
    std::vector<Mount> mounts;
    for (const std::string_view line : split(mountinfo, '\n')) {
        if (std::optional<Mount> mount = parse_mount_line(line)) {
            mounts.push_back(std::move(*mount));
        }
    }
    return mounts;
}

std::optional<std::string> own_group(std::string_view proc_cgroup, std::string_view controller) {
    for (const std::string_view line : split(proc_cgroup, '\n')) {
        const std::size_t first = line.find(':');
        // Without a first colon, first + 1 wraps to 0 and this search finds nothing either, so
        // checking both afterwards is enough.
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos) {
            continue;
        }
        // For "4:cpu,memory:/jobs" this is "cpu,memory". The path is all that follows the second
        // colon, so colons inside it survive.
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const bool v2_line = line.substr(0, first) == "0" && controllers.empty();
        const bool matches =
            controller.empty() ? v2_line : !v2_line && has(split(controllers, ','), controller);
        if (matches) {
            return std::string(line.substr(second + 1));
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> keyed_value(std::string_view text, std::string_view key) {
    for (const std::string_view line : split(text, '\n')) {
        const std::vector<std::string_view> fields = split(line, ' ');
        // The first line with the key decides, even when its value is not a number.
        if (fields.size() == 2 && fields[0] == key) {
            return number(fields[1]);
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> single_value(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    return number(text);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // A failed open leaves `file` in a failed state. Callers cannot tell an error from an empty
    // file.
    return file ? text.str() : std::string();
}

bool write_file(const std::filesystem::path& path, std::string_view text) {
    // Without O_CREAT a missing control file is a failure and is not created.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // A control file takes its value in one write, so a short write counts as a failure and is not
    // continued.
    const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close comes first in the condition so that the descriptor is released after a failed write
    // too.
    return close(fd) == 0 && whole;
}

Cgroup::Cgroup(const std::string& name, std::uint32_t processes) {
    const std::vector<Mount> mounts = parse_mounts(read_file("/proc/self/mountinfo"));
    const std::string own_cgroups = read_file("/proc/self/cgroup");
    const auto take = [&](Controller& controller, CgroupVersion version,
                          const std::filesystem::path& dir) {
        // The first source wins: a controller that already has a version is left alone. The exists
        // test lets the second v2 controller share the directory made for the first.
        if (controller.version == CgroupVersion::none &&
            (std::filesystem::exists(dir) || make_dir(dir))) {
            // The descriptor may be -1 here; such controllers are dropped further down. O_CLOEXEC
            // keeps it usable after fork and closes it at exec.
            controller = {version, dir, open((dir / "cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC)};
        }
    };
    for (const Mount& mount : mounts) {
        const std::optional<std::string> own = own_group(own_cgroups, "");
        if (mount.version != CgroupVersion::v2 || !own) {
            continue;
        }
        const std::filesystem::path parent = group_dir(mount, *own, "");
        // A child group has memory and pids files only for controllers enabled in its parent, so
        // this list decides what v2 can supply.
        const std::vector<std::string> controllers = v2_controllers(parent);
        const std::filesystem::path dir = group_dir(mount, *own, name);
        if (has(controllers, "memory")) {
            take(memory_, CgroupVersion::v2, dir);
        }
        if (has(controllers, "pids")) {
            take(processes_, CgroupVersion::v2, dir);
        }
        // Only the first v2 mount is used, even when it supplied neither controller.
        break;
    }
    // The second pass runs over all mounts, because v1 may have a separate hierarchy for each
    // controller.
    for (const Mount& mount : mounts) {
        for (const auto& [controller, key] :
             {std::pair<Controller*, const char*>{&memory_, "memory"}, {&processes_, "pids"}}) {
            const std::optional<std::string> own = own_group(own_cgroups, key);
            if (mount.version == CgroupVersion::v1 && has(mount.controllers, key) && own) {
                take(*controller, CgroupVersion::v1, group_dir(mount, *own, name));
            }
        }
    }
    // A group that cannot take processes is no use: the runs get rlimits instead.
    for (Controller* controller : {&memory_, &processes_}) {
        if (controller->version != CgroupVersion::none && controller->procs_fd < 0) {
            remove(*controller);
        }
    }
    if (limits_processes() && !write_file(processes_.dir / "pids.max", std::to_string(processes))) {
        remove(processes_);
    }
    if (memory_.version == CgroupVersion::v2) {
        // Without this, pages over the limit could move to swap instead of ending the run.
        write_file(memory_.dir / "memory.swap.max", "0");
        // Opened for reading and writing because reset_peak() and memory_peak() must use the same
        // descriptor. If the open fails, the peak reads as 0.
        peak_fd_ = open((memory_.dir / "memory.peak").c_str(), O_RDWR | O_CLOEXEC);
    }
}

Cgroup::~Cgroup() {
    // Must come first: the kernel refuses to remove a group that still holds processes.
    kill_all();
    if (peak_fd_ >= 0) {
        close(peak_fd_);
    }
    remove(memory_);
    remove(processes_);
}

void Cgroup::remove(Controller& controller) {
    if (controller.procs_fd >= 0) {
        close(controller.procs_fd);
    }
    if (controller.version != CgroupVersion::none) {
        // A group empties a moment after its last process is reaped.
        for (int attempt = 0; attempt < 500 && rmdir(controller.dir.c_str()) != 0 && errno == EBUSY;
             ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Back to version none and descriptor -1, so a later call for the same controller does
    // nothing.
    controller = {};
}

bool Cgroup::join() const noexcept {
    // In cgroup.procs, "0" stands for the writing process itself, so no process number has to be
    // formatted after fork.
    static constexpr char kSelf[] = "0";
    bool joined = true;
    for (const Controller* controller : {&memory_, &processes_}) {
        if (controller->procs_fd >= 0) {
            // The write stands before `joined`, so a refusal by the first group does not skip the
            // second. With no group at all the result is true.
            joined = write(controller->procs_fd, kSelf, 1) == 1 && joined;
        }
    }
    return joined;
}

void Cgroup::set_memory_limit(std::uint64_t bytes) const {
    const std::string value = std::to_string(bytes);
    if (memory_.version == CgroupVersion::v2) {
        write_file(memory_.dir / "memory.max", value);
    } else if (memory_.version == CgroupVersion::v1) {
        // With swap accounting the sum of memory and swap is capped too, else pages would
        // go to swap instead of the run ending. The sum may never be below the memory
        // limit: raise it first when raising.
        write_file(memory_.dir / "memory.memsw.limit_in_bytes", value);
        write_file(memory_.dir / "memory.limit_in_bytes", value);
        // Needed when lowering. Going from 512 to 256 MiB, the first write is refused because the
        // sum would fall below the memory limit, the second lowers that limit, and this one then
        // succeeds. When raising it only repeats the first.
        write_file(memory_.dir / "memory.memsw.limit_in_bytes", value);
    }
}

std::uint64_t Cgroup::memory_usage() const {
    const char* file =
        memory_.version == CgroupVersion::v2 ? "memory.current" : "memory.usage_in_bytes";
    // A file that cannot be read counts as 0, the same as having no memory group.
    return limits_memory() ? single_value(text_of(memory_.dir, file)).value_or(0) : 0;
}

void Cgroup::reset_peak() const {
    if (memory_.version == CgroupVersion::v1) {
        write_file(memory_.dir / "memory.max_usage_in_bytes", "0");
    } else if (peak_fd_ >= 0) {
        // pwrite and pread work at offset 0 whatever the file position, so resets and reads can
        // alternate. A refused reset is ignored, and the old peak stays.
        [[maybe_unused]] const ssize_t written = pwrite(peak_fd_, "reset\n", 6, 0);
    }
}

std::uint64_t Cgroup::memory_peak() const {
    if (memory_.version == CgroupVersion::v1) {
        return single_value(text_of(memory_.dir, "memory.max_usage_in_bytes")).value_or(0);
    }
    // The largest 64-bit value has 20 digits, so it fits with its line end.
    std::array<char, 32> text{};
    const ssize_t got = peak_fd_ >= 0 ? pread(peak_fd_, text.data(), text.size() - 1, 0) : -1;
    return got > 0 ? single_value(std::string_view(text.data(), static_cast<std::size_t>(got)))
                         .value_or(0)
                   : 0;
}

std::uint64_t Cgroup::oom_kills() const {
    if (memory_.version == CgroupVersion::v2) {
        return keyed_value(text_of(memory_.dir, "memory.events"), "oom_kill").value_or(0);
    }
    if (memory_.version == CgroupVersion::v1) {
        // The same file also has an "oom_kill_disable" line, which keyed_value passes over because
        // it compares whole keys.
        return keyed_value(text_of(memory_.dir, "memory.oom_control"), "oom_kill").value_or(0);
    }
    return 0;
}

void Cgroup::kill_all() const {
    for (const Controller* controller : {&memory_, &processes_}) {
        // One write ends the whole group. Where it fails, for instance because the kernel has no
        // cgroup.kill, the loop below does the work.
        if (controller->version == CgroupVersion::v2 &&
            write_file(controller->dir / "cgroup.kill", "1")) {
            continue;
        }
        if (controller->version == CgroupVersion::none) {
            continue;
        }
        // Repeated because a process can fork between the listing and its kill, and killed ones
        // take a moment to leave the list. It gives up after 20 rounds of 5 ms, about 100 ms.
        for (int round = 0; round < 20; ++round) {
            const std::string text = text_of(controller->dir, "cgroup.procs");
            const std::vector<std::string_view> pids = split(text, '\n');
            if (pids.empty()) {
                break;
            }
            for (const std::string_view pid : pids) {
                if (const std::optional<std::uint64_t> value = number(pid)) {
                    kill(static_cast<pid_t>(*value), SIGKILL);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

}  // namespace quvo::contest::limits

// The kernel's accounting around a sandbox: one control group per session (cgroup v2, or
// the v1 memory and pids controllers) that limits memory and processes and counts peak
// memory and OOM kills; where no group can be made, the rlimits the runs get instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quvo::contest::limits {

enum class CgroupVersion : std::uint8_t { none, v1, v2 };

// A cgroup hierarchy the kernel has mounted: v2, or v1 with its controllers.
struct Mount {
    CgroupVersion version = CgroupVersion::none;
    std::filesystem::path point;
    std::vector<std::string> controllers;  // v1: from the mount options
};

// The cgroup mounts listed in /proc/self/mountinfo's text; lines of other file systems
// and malformed lines are skipped.
std::vector<Mount> parse_mounts(std::string_view mountinfo);

// The process's own group in a hierarchy, from /proc/self/cgroup's text: for v1 the line
// whose controllers include `controller`, for v2 (`controller` empty) the "0::" line.
// Empty when there is no such line.
std::optional<std::string> own_group(std::string_view proc_cgroup, std::string_view controller);

// The value of `key` in a flat keyed file ("oom_kill 3\n..."): memory.events,
// memory.oom_control, pids.events. Empty when the key is missing or not a number.
std::optional<std::uint64_t> keyed_value(std::string_view text, std::string_view key);

// A file holding one number ("123\n"); empty for "max" and anything else.
std::optional<std::uint64_t> single_value(std::string_view text);

// One session's group: memory and processes from whichever version offers each, the
// counters read around each run. Made as root (or where a v2 subtree is delegated);
// everything is removed when it ends.
class Cgroup {
  public:
    // Makes the group `name` under the process's own groups, with the process limit set;
    // the memory limit comes with set_memory_limit once the sandbox's own use is known.
    // Nothing is made where no controller can be had (limits_memory, limits_processes
    // false).
    Cgroup(const std::string& name, std::uint32_t processes);
    ~Cgroup();
    Cgroup(const Cgroup&) = delete;
    Cgroup& operator=(const Cgroup&) = delete;

    CgroupVersion memory_version() const { return memory_.version; }
    CgroupVersion processes_version() const { return processes_.version; }
    bool limits_memory() const { return memory_.version != CgroupVersion::none; }
    bool limits_processes() const { return processes_.version != CgroupVersion::none; }

    // Puts the calling process in the group: only system calls, safe between fork and
    // exec. False when a write was refused.
    bool join() const noexcept;

    void set_memory_limit(std::uint64_t bytes) const;
    std::uint64_t memory_usage() const;  // bytes in use now
    void reset_peak() const;             // the peak starts again from the use of now
    std::uint64_t memory_peak() const;   // since the last reset (v2 before 6.12: ever)
    std::uint64_t oom_kills() const;     // processes the kernel ended for memory, ever

    // Ends every process left in the group.
    void kill_all() const;

  private:
    struct Controller {
        CgroupVersion version = CgroupVersion::none;
        std::filesystem::path dir;
        int procs_fd = -1;  // cgroup.procs, opened ahead for join()
    };
    Controller memory_;
    Controller processes_;
    int peak_fd_ = -1;  // v2 memory.peak, kept open: a reset counts for this descriptor

    void remove(Controller& controller);
};

// The cgroup text files: read whole; empty on any error.
std::string read_file(const std::filesystem::path& path);
bool write_file(const std::filesystem::path& path, std::string_view text);

}  // namespace quvo::contest::limits

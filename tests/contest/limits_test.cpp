// Reading the kernel's cgroup files: the mounts, the process's own groups and the
// counters, for v1 and v2 alike (this machine may offer only one of them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contest/limits.h"

namespace {

using quvo::contest::limits::CgroupVersion;

// The sysfs and tmpfs mounts and the last two malformed lines must be dropped without an error.
// The four cgroup mounts come back in the order of the text, which the comparison by index relies
// on.
TEST(CgroupFiles, MountsOfBothVersions) {
    // The file system type follows the lone dash. Optional fields such as shared:9 may stand
    // before that dash, so a parser that counted fixed columns would misread the memory line.
    const std::string mountinfo =
        "25 30 0:23 / /sys rw,nosuid - sysfs sysfs rw\n"
        "36 25 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
        "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime shared:9 - cgroup cgroup rw,memory\n"
        "44 36 0:40 / /sys/fs/cgroup/pids rw,relatime - cgroup cgroup rw,pids\n"
        "41 36 0:37 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
        "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw,nsdelegate\n"
        "no separator here\n"
        "1 2 - cgroup\n";
    const auto mounts = quvo::contest::limits::parse_mounts(mountinfo);
    // For v1 the last field is split at its commas and kept whole, "rw" included: "rw,cpu,cpuacct"
    // gives three items. For v2 the list stays empty, although its options are "rw,nsdelegate".
    const struct {
        CgroupVersion version;
        const char* point;
        std::vector<std::string> controllers;
    } expected[] = {
        {CgroupVersion::v1, "/sys/fs/cgroup/memory", {"rw", "memory"}},
        {CgroupVersion::v1, "/sys/fs/cgroup/pids", {"rw", "pids"}},
        {CgroupVersion::v1, "/sys/fs/cgroup/cpu,cpuacct", {"rw", "cpu", "cpuacct"}},
        {CgroupVersion::v2, "/sys/fs/cgroup/unified", {}},
    };
    // A wrong count has to end the test here, because the loop runs to mounts.size() and would
    // index past the end of expected.
    ASSERT_EQ(mounts.size(), std::size(expected));
    for (std::size_t index = 0; index < mounts.size(); ++index) {
        SCOPED_TRACE(expected[index].point);
        EXPECT_EQ(mounts[index].version, expected[index].version);
        EXPECT_EQ(mounts[index].point, expected[index].point);
        EXPECT_EQ(mounts[index].controllers, expected[index].controllers);
    }
}

// A v1 controller is looked up in the comma-separated middle field, so "cpuacct" finds
// "2:cpu,cpuacct:/x". The empty name selects the v2 line "0::". A controller that is not listed
// gives nullopt and does not fall back to the v2 group.
TEST(CgroupFiles, OwnGroupPerController) {
    const std::string hybrid =
        "9:name=systemd:/\n8:pids:/jobs/a\n4:memory:/process_api/5c92\n"
        "2:cpu,cpuacct:/x\n0::/user.slice/session-1.scope\n";
    const std::string v2_only = "0::/system.slice/judge.service\n";
    const struct {
        const std::string* text;
        const char* controller;
        std::optional<std::string> group;
    } table[] = {
        {&hybrid, "memory", "/process_api/5c92"},
        {&hybrid, "pids", "/jobs/a"},
        {&hybrid, "cpuacct", "/x"},
        {&hybrid, "", "/user.slice/session-1.scope"},
        {&hybrid, "blkio", std::nullopt},
        {&v2_only, "", "/system.slice/judge.service"},
        {&v2_only, "memory", std::nullopt},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.controller);
        EXPECT_EQ(quvo::contest::limits::own_group(*row.text, row.controller), row.group);
    }
}

// Keys must match as whole words: "oom" is 2 and not the 1 of "oom_kill", and "oom_kill" in the v1
// text is 3, not the 0 of "oom_kill_disable" before it. A value that is no number counts as
// absent.
TEST(CgroupFiles, Counters) {
    const std::string v2_events = "low 0\nhigh 0\nmax 12\noom 2\noom_kill 1\noom_group_kill 0\n";
    const std::string v1_oom = "oom_kill_disable 0\nunder_oom 0\noom_kill 3\n";
    const struct {
        const std::string text;
        const char* key;
        std::optional<std::uint64_t> value;
    } keyed[] = {
        {v2_events, "oom_kill", 1},
        {v2_events, "oom", 2},
        {v2_events, "max", 12},
        {v1_oom, "oom_kill", 3},
        {v1_oom, "missing", std::nullopt},
        {"oom_kill x\n", "oom_kill", std::nullopt},
    };
    for (const auto& row : keyed) {
        SCOPED_TRACE(row.text + row.key);
        EXPECT_EQ(quvo::contest::limits::keyed_value(row.text, row.key), row.value);
    }
    // A file with one counter may end in a line feed but hold nothing else: "12 13" is refused
    // rather than read as 12. The word "max", like an empty text, gives nullopt.
    const struct {
        const char* text;
        std::optional<std::uint64_t> value;
    } single[] = {
        {"123\n", 123},
        {"9223372036854771712\n", 9223372036854771712ULL},
        {"max\n", std::nullopt},
        {"", std::nullopt},
        {"12 13\n", std::nullopt},
    };
    for (const auto& row : single) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(quvo::contest::limits::single_value(row.text), row.value);
    }
}

}  // namespace

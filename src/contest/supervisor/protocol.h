// What the judge and the supervisor inside a sandbox say to each other over their one
// socket: fixed-size records of plain integers, so that neither side parses text. The
// judge sends a Setup once, then one Request per run; the supervisor answers the Setup
// with a Reply of kind `ready` and each run with a Reply followed by `output_length` bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quvo::contest::wire {

inline constexpr std::uint32_t kMagic = 0x71766f31;  // "qvo1"
inline constexpr int kSocketFd = 3;                  // the supervisor's end, inherited
inline constexpr std::size_t kNameBytes = 256;       // a program's name, NUL included
inline constexpr std::size_t kTextBytes = 240;       // a failure's line, NUL included

// Fixed paths inside the sandbox.
inline constexpr const char* kFolderPath = "/box";  // the entry's folder
inline constexpr const char* kWorkPath = "/work";   // the run's working folder
inline constexpr const char* kSupervisorPath = "/.quvo-supervisor";

struct Setup {
    std::uint32_t magic = kMagic;
    std::uint32_t build = 0;  // 1: the program's folder is also its working folder
    std::int64_t wall_nanoseconds = 0;
    std::uint64_t address_space_bytes = 0;  // RLIMIT_AS; 0: none (a memory cgroup limits)
    std::uint64_t processes = 0;            // RLIMIT_NPROC; 0: none (a pids cgroup limits)
    std::uint64_t file_size_bytes = 0;      // RLIMIT_FSIZE
    std::uint64_t output_bytes = 0;         // the tail of stdout and stderr kept
    std::uint64_t tmp_bytes = 0;            // size of each run's /tmp and /dev/shm
    std::int32_t run_uid = -1;  // the supervisor runs as root: the uid the program runs as
    std::int32_t run_gid = -1;
};

enum class Op : std::uint32_t { run = 1, stop = 2 };

struct Request {
    std::uint32_t magic = kMagic;
    Op op = Op::run;
    char program[kNameBytes] = {};  // a file of the folder: "entry" or "build"
};

enum class Ending : std::uint32_t { ready, exited, signalled, time_limit, interrupted, failed };

struct Reply {
    std::uint32_t magic = kMagic;
    Ending ending = Ending::failed;
    std::int32_t exit_status = 0;
    std::int32_t signal = 0;
    std::int64_t wall_nanoseconds = 0;
    std::int64_t cpu_nanoseconds = 0;
    std::uint64_t max_rss_bytes = 0;  // the largest process's resident set (wait4)
    std::uint64_t output_length = 0;  // bytes of output that follow this record
    std::uint32_t output_truncated = 0;
    std::uint32_t file_at_limit = 0;  // a file of the run's working folder reached the limit
    char failure[kTextBytes] = {};
};

}  // namespace quvo::contest::wire

// Runs programs one at a time to their end: rlimits, standard input empty, the tail of
// their output kept, timed next to them on the monotonic clock, ended at the wall limit or
// on request. In the supervisor the runs share one reaper, pid 1 of PID and mount
// namespaces of their own (and, unprivileged, a user namespace) that hides the supervisor
// and ends everything each run started; without a sandbox each run's process group is
// ended instead.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contest/supervisor/protocol.h"

namespace quvo::contest::runner {

enum class Isolation : std::uint8_t { namespaces, process_group };

struct RunPlan {
    std::string program;                   // absolute path, run with no arguments
    std::string cwd;                       // absolute path
    std::vector<std::string> environment;  // "NAME=value", the whole environment
    bool new_user_namespace = false;       // namespaces, unprivileged: map the caller's ids
    int run_uid = -1;                      // namespaces as root: the ids the program runs as
    int run_gid = -1;
    std::int64_t wall_nanoseconds = 0;
    std::uint64_t address_space_bytes = 0;  // 0: no RLIMIT_AS
    std::uint64_t processes = 0;            // 0: no RLIMIT_NPROC
    std::uint64_t file_size_bytes = 0;
    std::uint64_t output_bytes = 0;
    std::uint64_t tmp_bytes = 0;  // namespaces: size of the runs' own /tmp and /dev/shm
    int stop_fd = -1;             // readable (data or end of file): end the run at once
};

struct Outcome {
    wire::Ending ending = wire::Ending::failed;
    int exit_status = 0;
    int signal = 0;
    std::int64_t wall_nanoseconds = 0;
    std::int64_t cpu_nanoseconds = 0;  // the program and everything it started
    std::uint64_t max_rss_bytes = 0;   // the largest resident set among them
    std::string output;                // the last output_bytes bytes of stdout and stderr
    bool output_truncated = false;
    bool file_at_limit = false;  // namespaces: a file of the working folder reached the limit
    std::string failure;         // failed: which step and the system's reason
};

class Runner {
  public:
    explicit Runner(Isolation isolation) : isolation_(isolation) {}
    ~Runner();  // ends the reaper, and with it anything still in its namespaces
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Runs the program and waits for its end, the wall limit or the stop descriptor.
    // Nothing the run started is left running when it returns (process groups: nothing
    // that stayed in the group). Never throws for a fault of the run; a fault of the
    // set-up is `failed`. The reaper starts with the first run's limits and ids, and again
    // should it have died.
    Outcome run(const RunPlan& plan);

  private:
    Isolation isolation_;
    pid_t reaper_ = -1;
    int reaper_pidfd_ = -1;
    int control_ = -1;      // the reaper's socket: program names in, records out
    int output_read_ = -1;  // the runs' stdout and stderr, one pipe for all of them

    bool start_reaper(const RunPlan& plan, std::string& failure);
    void end_reaper();
    Outcome run_in_namespaces(const RunPlan& plan);
};

// Sends all `size` bytes of `data` on the stream socket `fd`, again after a signal; false
// when the peer is gone (without SIGPIPE) or the send fails.
bool write_exact(int fd, const void* data, std::size_t size);

// Whether `name` may name a program of the folder: one path component, not "." or "..".
bool is_plain_name(const std::string& name);

}  // namespace quvo::contest::runner

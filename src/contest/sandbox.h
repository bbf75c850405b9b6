// The sandbox: turns a run's needs (the entry's folder, the limits) into a bubblewrap
// session and the limits around it, and tells how each run ended. Nothing else in
// quvo-contest knows bubblewrap's flags or the kernel's accounting.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quvo::contest {

enum class SandboxMode : std::uint8_t { bubblewrap, none };

struct Limits {
    double wall_seconds = 10;                     // per run
    std::uint64_t memory_bytes = 512ULL << 20;    // the run and all it starts
    std::uint32_t processes = 64;                 // at once, the run's first included
    std::uint64_t file_size_bytes = 64ULL << 20;  // any one file written
    std::uint64_t output_bytes = 64ULL << 10;     // stdout and stderr kept, the end of them
};

struct SandboxConfig {
    SandboxMode mode = SandboxMode::bubblewrap;
    Limits limits;
    std::vector<int> cpus;  // cores the runs are pinned to; empty: not pinned
    std::filesystem::path
        scratch;  // host folder for the runs' working folders (removed by the caller)
    // The supervisor program that lives in each sandbox; empty: find_supervisor's answer.
    std::filesystem::path supervisor;
};

// The supervisor: `config.supervisor` when set, else quvo-contest-supervisor next to the
// running program, else in ../libexec/quvo/ relative to it. Empty when none is there.
std::filesystem::path find_supervisor(const SandboxConfig& config);

// Whether the sandbox can be used on this machine. When not: the cause ("bwrap is not
// installed") and the fix ("apt-get install bubblewrap"), for one message.
struct SandboxCheck {
    bool usable = false;
    std::string cause;
    std::string fix;
    std::string description;  // what confines the runs and how each limit is enforced
};
SandboxCheck check_sandbox(const SandboxConfig& config);

enum class RunEnd : std::uint8_t {
    exited,           // the program ended by itself: see exit_status
    signalled,        // ended by a signal it did not get from the judge: see signal
    time_limit,       // still running at the wall limit, ended by the judge
    memory_limit,     // the kernel's accounting refused or ended it for memory
    file_size_limit,  // it tried to write a file past the limit
    interrupted,      // the judge was asked to stop (Ctrl-C) during the run
    sandbox_failed,   // the sandbox could not start or run it: see failure
};

struct RunReport {
    RunEnd end = RunEnd::sandbox_failed;
    int exit_status = 0;
    int signal = 0;
    std::int64_t wall_nanoseconds = 0;  // the program's start to its end, monotonic clock
    std::int64_t cpu_nanoseconds = 0;   // user + system, the run and all it started
    std::uint64_t peak_memory_bytes = 0;
    std::string output;  // the end of stdout and stderr, at most limits.output_bytes
    bool output_truncated = false;
    std::string failure;  // sandbox_failed: why, one line
    // Host path of the run's working folder (route.dat, time.dat); valid until the
    // session's next run or its end.
    std::filesystem::path workdir;
};

// One entry's sandbox, kept alive across its runs so that each run costs little more than
// the program's own start. Sessions are independent: different threads may use different
// sessions at once.
class Session {
  public:
    // `folder`: the entry's folder, mounted read-only; for a build, writable, and the run's
    // working folder is the folder itself.
    Session(const SandboxConfig& config, const std::filesystem::path& folder, bool build);
    ~Session();  // ends the sandbox; nothing it started is left running
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs `program` (a file of the folder: "entry" or "build") with no arguments, standard
    // input empty, in a fresh empty working folder and a fresh /tmp, and waits for its end
    // or the wall limit. Nothing the run started is left running when it returns.
    RunReport run(const std::string& program);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Makes every run under way, in any session, end at once with `interrupted`, and every
// later run too. Safe to call from a signal handler.
void request_stop() noexcept;
// Whether request_stop has been called.
bool stop_requested() noexcept;

}  // namespace quvo::contest

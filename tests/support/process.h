// Running a built program as a user would: in a folder, with given input, its two outputs
// and its exit status captured, bounded by a timeout.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

struct RunResult {
    std::string out;
    std::string err;
    int exit_code = -1;  // -1 unless the program exited
    int signal = 0;      // the signal that ended it, or 0
    bool timed_out = false;
};

// Where the program's standard output goes: a file the test reads, a device that is always
// full, nowhere (the descriptor is closed), or the file at RunOptions::stdout_file.
enum class Stdout { captured, full, closed, file };

struct RunOptions {
    std::filesystem::path cwd = ".";
    std::string input;
    int stdin_fd = -1;  // when set, the program's standard input instead of `input`
    std::chrono::milliseconds timeout{20000};
    bool own_process_group = false;
    Stdout stdout_to = Stdout::captured;
    std::filesystem::path stdout_file;  // for Stdout::file, opened for writing, truncated
};

// Options for a run in `cwd` with `input` on standard input.
inline RunOptions in_dir(const std::filesystem::path& cwd, std::string input = "") {
    RunOptions options;
    options.cwd = cwd;
    options.input = std::move(input);
    return options;
}

struct Child {
    pid_t pid = -1;
    std::filesystem::path capture_dir;
};

// Starts `argv` (argv[0] is a path or a name looked up on PATH).
Child start_program(const std::vector<std::string>& argv, const RunOptions& options);

// Waits for the child, killing it once `timeout` has passed, and collects its outputs.
RunResult finish_program(const Child& child, std::chrono::milliseconds timeout);

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options);

// The processes whose current folder is `dir` (read from /proc): what a test's entry, run
// in a folder of its own, left running. Each with its command line, for messages.
std::vector<std::pair<pid_t, std::string>> processes_in(const std::filesystem::path& dir);

// Kills the processes that processes_in found, so that a failing test leaves none behind.
void end_processes(const std::vector<std::pair<pid_t, std::string>>& processes);

// A folder of its own under the system's temporary folder, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;
    // Writes `text` as a program its owner may run.
    std::filesystem::path write_script(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// The program under test, and how to start it: the build's quvo by default (through the
// emulator of a cross build); QUVO_TEST_BINARY and QUVO_TEST_LAUNCHER (for example "wine")
// override them.
std::vector<std::string> quvo_command(const std::vector<std::string>& args);

// The build's sample entry with `args`, through the emulator of a cross build.
std::vector<std::string> sample_entry_command(const std::vector<std::string>& args);

// The emulator that runs the build's programs (qemu-user for a foreign CPU), or "".
std::string build_emulator();

// True when quvo under test is a Windows program run through a launcher.
bool testing_windows_build();

// Text as the POSIX console writes it: CR LF line ends become LF.
std::string without_carriage_returns(const std::string& text);

}  // namespace fixture

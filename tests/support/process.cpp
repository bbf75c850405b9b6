/*
 * Starts a program with its streams tied to files, waits for it within a time limit and returns
 * what it wrote and how it ended. start_program makes a capture folder and spawns the child;
 * finish_program must follow once for each child, since it reaps the process and deletes that
 * folder. Files instead of pipes mean that a program with much output never blocks on a reader.
 * The remaining helpers manage temporary folders, find and kill leftover processes through /proc,
 * and put together the command lines from the build's settings and the environment.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fixture {
namespace {

std::filesystem::path make_temp_dir() {
    // mkdtemp replaces the six X's in the string's own buffer, so afterwards the pattern is the
    // real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "quvo-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

void check(int result, const char* what) {
    if (result != 0) {
        throw std::runtime_error(what);
    }
}

}  // namespace

std::string read_file(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string, with no error; callers use this for
    // outputs that were never created.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() : path_(make_temp_dir()) {}

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path_ / name;
    write_file(file, bytes);
    return file;
}

std::filesystem::path TempDir::write_script(const std::string& name,
                                            const std::string& text) const {
    const std::filesystem::path script = write(name, text);
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

std::string TempDir::read(const std::string& name) const {
    return read_file(path_ / name);
}

Child start_program(const std::vector<std::string>& argv, const RunOptions& options) {
    Child child;
    child.capture_dir = make_temp_dir();
    write_file(child.capture_dir / "in", options.input);
    const std::string in = (child.capture_dir / "in").string();
    const std::string out = (child.capture_dir / "out").string();
    const std::string err = (child.capture_dir / "err").string();
    const std::string cwd = options.cwd.string();

    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "file actions");
    if (options.stdin_fd >= 0) {
        check(posix_spawn_file_actions_adddup2(&actions, options.stdin_fd, 0), "stdin");
    } else {
        check(posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0), "stdin");
    }
    // Only `captured` creates the "out" file. For the other choices finish_program finds none and
    // returns an empty `out`.
    switch (options.stdout_to) {
        case Stdout::captured:
            check(posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT,
                                                   0600),
                  "stdout");
            break;
        case Stdout::full:
            check(posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0),
                  "stdout");
            break;
        case Stdout::closed:
            check(posix_spawn_file_actions_addclose(&actions, 1), "stdout");
            break;
        case Stdout::file:
            // There is no O_CREAT, so the file must already exist, or the spawn fails.
            check(posix_spawn_file_actions_addopen(&actions, 1, options.stdout_file.c_str(),
                                                   O_WRONLY | O_TRUNC, 0),
                  "stdout");
            break;
    }
    check(posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT, 0600),
          "stderr");
    // File actions run in the order they were added. With the folder change last, a relative
    // stdout_file is still resolved from the test's own current folder.
    check(posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str()), "chdir");

    posix_spawnattr_t attributes;
    check(posix_spawnattr_init(&attributes), "attributes");
    // The test runner may ignore signals; the program gets the defaults a shell gives it.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    // The attributes set below count only if their flag is set as well.
    short flags = POSIX_SPAWN_SETSIGDEF;
    check(posix_spawnattr_setsigdefault(&attributes, &defaults), "signal defaults");
    if (options.own_process_group) {
        flags = static_cast<short>(flags | POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's own pid.
        check(posix_spawnattr_setpgroup(&attributes, 0), "process group");
    }
    check(posix_spawnattr_setflags(&attributes, flags), "flags");

    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // The pointers refer to the strings in `argv`, which outlive the spawn call. The list must
        // end with a null pointer and needs at least one argument, since args[0] names the
        // program.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const int spawned =
        posix_spawnp(&child.pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Checked only after both objects are destroyed, so a failed spawn does not leak them.
    check(spawned, "posix_spawn");
    return child;
}

RunResult finish_program(const Child& child, std::chrono::milliseconds timeout) {
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, so this polls every 2 ms until
    // it ends or the deadline passes.
    while (waitpid(child.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timed_out = true;
            kill(child.pid, SIGKILL);
            // The blocking wait reaps the killed child and fills in `status`, so a timed-out run
            // reports signal SIGKILL and keeps exit_code at -1.
            waitpid(child.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.out = read_file(child.capture_dir / "out");
    result.err = read_file(child.capture_dir / "err");
    std::error_code ignored;
    std::filesystem::remove_all(child.capture_dir, ignored);
    return result;
}

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options) {
    return finish_program(start_program(argv, options), options.timeout);
}

std::vector<std::pair<pid_t, std::string>> processes_in(const std::filesystem::path& dir) {
    std::vector<std::pair<pid_t, std::string>> found;
    std::error_code error;
    // The cwd links in /proc hold resolved paths, so `dir` must be resolved too, or a temporary
    // folder behind a symbolic link would never match.
    const std::filesystem::path wanted = std::filesystem::canonical(dir, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only entries whose names are all digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code gone;
        const std::filesystem::path cwd = std::filesystem::read_symlink(entry.path() / "cwd", gone);
        // A process may end between the listing and this read, or its link may be unreadable; both
        // are skipped.
        if (gone || cwd != wanted) {
            continue;
        }
        std::string command = read_file(entry.path() / "cmdline");
        // The arguments in cmdline are separated by null bytes.
        std::replace(command.begin(), command.end(), '\0', ' ');
        found.emplace_back(static_cast<pid_t>(std::stol(name)), command);
    }
    return found;
}

void end_processes(const std::vector<std::pair<pid_t, std::string>>& processes) {
    for (const auto& process : processes) {
        kill(process.first, SIGKILL);
    }
}

std::string build_emulator() {
    return QUVO_EMULATOR;
}

std::vector<std::string> quvo_command(const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    const char* binary = std::getenv("QUVO_TEST_BINARY");
    // A launcher always goes first. The build's emulator is used only for the build's own binary:
    // with QUVO_TEST_BINARY set and no launcher, that program starts directly. An empty variable
    // counts as unset.
    if (const char* launcher = std::getenv("QUVO_TEST_LAUNCHER"); launcher && *launcher) {
        argv.emplace_back(launcher);
    } else if (!build_emulator().empty() && !(binary && *binary)) {
        argv.push_back(build_emulator());
    }
    argv.emplace_back(binary && *binary ? binary : QUVO_BINARY);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::vector<std::string> sample_entry_command(const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    if (!build_emulator().empty()) {
        argv.push_back(build_emulator());
    }
    argv.emplace_back(SAMPLE_ENTRY);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

bool testing_windows_build() {
    const char* launcher = std::getenv("QUVO_TEST_LAUNCHER");
    // The launcher alone decides; QUVO_TEST_BINARY by itself does not make it a Windows build.
    return launcher != nullptr && *launcher != '\0';
}

std::string without_carriage_returns(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a CR only when an LF follows directly: "a\r\nb\rc" becomes "a\nb\rc".
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            plain += text[i];
        }
    }
    return plain;
}

}  // namespace fixture

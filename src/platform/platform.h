// The operating system beneath quvo: file measuring, the tick clock and the command
// interpreter. One implementation file per platform; nothing else in quvo is
// platform-specific.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quvo::platform {

// The program's arguments, argv[0] first, as UTF-8: on POSIX `argv` as it is; on Windows
// read anew as UTF-16, so that every name reaches quvo unchanged, whatever the code page.
std::vector<std::string> arguments(int argc, char** argv);

// Opens the file at `path` (UTF-8) for reading in binary mode; nullptr when it cannot be
// opened. On Windows a path of any length opens exactly the file it names.
std::FILE* open_for_reading(const std::string& path);

// True when the open stream is a directory, which opens but cannot be read as a file.
bool is_directory(std::FILE* stream);

// Length of the open stream in bytes, found by seeking to its end and back to its start;
// -1 when the stream cannot seek (a pipe). A seekable device answers with its own idea of
// its end, usually 0.
std::int64_t seek_length(std::FILE* stream);

// Whole ticks since the program started, from a monotonic wall clock that keeps counting
// while child processes run and never jumps when the system clock is set.
std::int64_t tick_clock();

// After a read of `stream` found no data yet (a descriptor set to non-blocking), waits
// until there is some or the input has ended; false when it cannot wait.
bool wait_for_input(std::FILE* stream);

// One entry's runs for the benchmark: made once from the entry's path, it checks the
// name, builds the command interpreter's line once, and owns what a run needs (the
// handling of Ctrl-C, the processes a run starts). The path is run as one word of the
// interpreter's syntax; a bare name of a file in the current folder runs that file.
class Runner {
  public:
    explicit Runner(const std::string& path);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Why no run of this entry can start (a name that no path can hold), or empty.
    const std::string& refusal() const;

    // Runs the entry once with no arguments and its standard output sent to the null
    // device, and waits for it; its status is ignored. Buffered output is written out
    // first. A Ctrl-C (or Ctrl-\ on POSIX) at any moment of the run ends quvo by that
    // same interrupt. Empty when the interpreter started; otherwise why it could not.
    // On POSIX, SIGINT, SIGQUIT, SIGTERM or SIGHUP, from the terminal or sent to quvo
    // alone, first ends every process that a run started, grandchildren and processes
    // in sessions of their own included, then quvo by that signal; a signal that quvo
    // was started ignoring stays ignored, for quvo and its runs.
    std::string run();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quvo::platform

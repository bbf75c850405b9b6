// The operating system beneath quvo: file measuring, the tick clock and the command
// interpreter. One implementation file per platform; nothing else in quvo is
// platform-specific.
#pragma once

#include <cstdint>
#include <cstdio>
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

// The command line that runs the program at `path` with no arguments and its standard
// output sent to the null device. The path is quoted as one word of the command
// interpreter's syntax; a bare name of a file in the current folder runs that file.
std::string entry_command(const char* path);

// Runs `command` through the command interpreter and waits for it to finish; its status
// is ignored. Buffered output is written out first. A Ctrl-C (or Ctrl-\ on POSIX) typed
// at any moment of the run ends quvo by that same interrupt, so the benchmark can always
// be stopped.
void run_command(const std::string& command);

}  // namespace quvo::platform

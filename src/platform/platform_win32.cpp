// Windows: cmd.exe from COMSPEC, the nul device, QueryPerformanceCounter.
#include <windows.h>

#include <io.h>
#include <sys/stat.h>

#include <cstdlib>

#include "common/ticks.h"
#include "platform/platform.h"

namespace quvo::platform {
namespace {

std::int64_t performance_counter() noexcept {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Taken while the program starts, so that the clock counts from there.
const std::int64_t g_program_start = performance_counter();

// Set by the console's Ctrl-C or Ctrl-Break while the benchmark runs the entry.
volatile LONG g_interrupted = 0;

BOOL WINAPI on_console_interrupt(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        InterlockedExchange(&g_interrupted, 1);
        return TRUE;
    }
    return FALSE;
}

bool names_file_here(const char* path) {
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '/' || *c == '\\' || *c == ':') {
            return false;
        }
    }
    const DWORD attributes = GetFileAttributesA(path);
    return *path != '\0' && attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string command_interpreter() {
    if (const char* comspec = std::getenv("COMSPEC"); comspec != nullptr && *comspec != '\0') {
        return comspec;
    }
    char system_folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(system_folder, MAX_PATH);
    return std::string(system_folder, length) + "\\cmd.exe";
}

// Ends quvo as a console program ends on Ctrl-C.
[[noreturn]] void end_by_interrupt() {
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

bool is_directory(std::FILE* stream) {
    struct _stat64 info {};
    const int fd = _fileno(stream);
    return fd >= 0 && _fstat64(fd, &info) == 0 && (info.st_mode & _S_IFDIR) != 0;
}

std::int64_t seek_length(std::FILE* stream) {
    // Only a disk file has an end to seek to; pipes and consoles do not.
    const int fd = _fileno(stream);
    if (fd < 0 || GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) {
        return -1;
    }
    if (_fseeki64(stream, 0, SEEK_END) != 0) {
        return -1;
    }
    const std::int64_t end = _ftelli64(stream);
    if (end < 0 || _fseeki64(stream, 0, SEEK_SET) != 0) {
        return -1;
    }
    return end;
}

std::int64_t tick_clock() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    const auto per_second = static_cast<std::uint64_t>(frequency.QuadPart);
    const auto elapsed = static_cast<std::uint64_t>(performance_counter() - g_program_start);
    return ticks_from_elapsed(elapsed / per_second, elapsed % per_second, per_second);
}

// cmd.exe takes everything inside double quotes literally but for %VAR%, and no Windows
// file name holds a double quote, so quoting the path makes it one word.
std::string entry_command(const char* path) {
    std::string command = names_file_here(path) ? "\".\\" : "\"";
    command += path;
    command += "\" >nul";
    return command;
}

void run_command(const std::string& command) {
    std::fflush(nullptr);
    // /s: the outer quotes come off and the rest is taken as it stands; /d: no AutoRun.
    std::string line = "\"";
    line += command_interpreter();
    line += "\" /d /s /c \"";
    line += command;
    line += "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // Only while the entry runs does quvo outlive a Ctrl-C, and then only to end by it
    // once the run is over; at the question, Ctrl-C ends quvo at once as usual.
    SetConsoleCtrlHandler(on_console_interrupt, TRUE);
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process) != 0) {
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    SetConsoleCtrlHandler(on_console_interrupt, FALSE);
    if (g_interrupted != 0) {
        end_by_interrupt();
    }
}

}  // namespace quvo::platform

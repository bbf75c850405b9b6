// Windows: the wide (UTF-16) API for every name, cmd.exe from COMSPEC, the nul device,
// QueryPerformanceCounter, and a job object that holds each run.
#include <windows.h>

#include <io.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cwchar>

#include "common/ticks.h"
#include "platform/platform.h"
#include "platform/wide_text.h"

// The C runtime's own splitting of the command line, in its UTF-16 form (msvcrt.dll).
// The runtime reads newmode (0: a failed malloc does not call the new handler).
struct StartupInfo {
    int newmode;  // cppcheck-suppress unusedStructMember
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int glob,
                              StartupInfo* info);

namespace quvo::platform {
namespace {

std::wstring wide(const std::string& text) {
    const std::u16string units = widen(text);
    return std::wstring(units.begin(), units.end());
}

std::string utf8(const wchar_t* text) {
    return narrow(std::u16string(text, text + std::wcslen(text)));
}

// A path that the wide API takes at any length: past MAX_PATH, the full path in its
// \\?\ form, which also leaves the name exactly as it is.
std::wstring file_path(const std::string& path) {
    std::wstring name = wide(path);
    if (name.size() < MAX_PATH || name.rfind(L"\\\\?\\", 0) == 0) {
        return name;
    }
    const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return name;
    }
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

std::int64_t performance_counter() noexcept {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Taken while the program starts, so that the clock counts from there.
const std::int64_t g_program_start = performance_counter();

bool names_file_here(const std::string& path) {
    if (path.empty() || path.find_first_of("/\\:") != std::string::npos) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(file_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// cmd.exe takes the entry's path as a file name only up to MAX_PATH; a longer one runs by
// its short (8.3) form where the volume keeps one.
std::string runnable_path(const std::string& path) {
    if (wide(path).size() < MAX_PATH) {
        return path;
    }
    const std::wstring name = file_path(path);
    const DWORD needed = GetShortPathNameW(name.c_str(), nullptr, 0);
    std::wstring short_name(needed, L'\0');
    const DWORD length = GetShortPathNameW(name.c_str(), short_name.data(), needed);
    if (length == 0 || length >= needed) {
        return path;
    }
    short_name.resize(length);
    if (short_name.rfind(L"\\\\?\\", 0) == 0 && short_name.rfind(L"\\\\?\\UNC\\", 0) != 0) {
        short_name.erase(0, 4);
    }
    return utf8(short_name.c_str());
}

std::wstring command_interpreter() {
    if (const wchar_t* comspec = _wgetenv(L"COMSPEC"); comspec != nullptr && *comspec != L'\0') {
        return comspec;
    }
    wchar_t system_folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system_folder, MAX_PATH);
    return std::wstring(system_folder, length) + L"\\cmd.exe";
}

// Every run, and whatever it starts, lives in one job object. Ctrl-C or Ctrl-Break ends
// the job's processes and then quvo itself, as a console program ends on Ctrl-C, so no
// run, stuck or asking a question of its own, can keep quvo waiting.
class Runs {
  public:
    Runs() : job_(CreateJobObjectW(nullptr, nullptr)) {
        InitializeCriticalSection(&starting_);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        // Should quvo end in any other way, its runs end with it.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
        SetConsoleCtrlHandler(on_interrupt, TRUE);
    }
    Runs(const Runs&) = delete;
    Runs& operator=(const Runs&) = delete;
    ~Runs() = default;  // the system closes the job, and so ends its runs, with quvo

    static Runs& instance() {
        static Runs runs;
        return runs;
    }

    // Starts `line` suspended, puts it into the job before it can start anything of its
    // own, lets it run and waits for it to end.
    void run(std::wstring line) {  // a copy: CreateProcessW may write into it
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        EnterCriticalSection(&starting_);
        const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                            CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
        if (started != 0) {
            AssignProcessToJobObject(job_, process.hProcess);
        }
        LeaveCriticalSection(&starting_);
        if (started == 0) {
            return;
        }
        ResumeThread(process.hThread);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }

  private:
    // Runs on a thread of its own, made by the system for the console's event. A run
    // being started is in the job before the job is ended.
    static BOOL WINAPI on_interrupt(DWORD event) {
        if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
            return FALSE;
        }
        Runs& runs = instance();
        EnterCriticalSection(&runs.starting_);
        TerminateJobObject(runs.job_, static_cast<UINT>(STATUS_CONTROL_C_EXIT));
        ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    }

    HANDLE job_;
    CRITICAL_SECTION starting_{};
};

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide_argv = nullptr;
    wchar_t** environment = nullptr;
    StartupInfo info{0};
    if (__wgetmainargs(&count, &wide_argv, &environment, 0, &info) != 0 || wide_argv == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        args.push_back(utf8(wide_argv[i]));
    }
    return args;
}

std::FILE* open_for_reading(const std::string& path) {
    return _wfopen(file_path(path).c_str(), L"rb");
}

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

struct Runner::State {
    std::wstring line;
    std::string refusal;
};

// cmd.exe takes everything inside double quotes literally but for %NAME%, and no Windows
// file name holds a double quote. So the path goes in quotes, and the quotes close and
// open again right after every %: cmd then meets only names such as ""OS, which no
// variable has, and leaves them as they are.
Runner::Runner(const std::string& path) : state_(std::make_unique<State>()) {
    // From the first question on, Ctrl-C and Ctrl-Break end quvo by the interrupt.
    Runs::instance();
    const std::string name = runnable_path(path);
    std::string command = names_file_here(name) ? "\".\\" : "\"";
    for (const char c : name) {
        command += c;
        if (c == '%') {
            command += "\"\"";
        }
    }
    command += "\" >nul";
    // /s: the outer quotes come off and the rest is taken as it stands; /d: no AutoRun;
    // /v:off: no !NAME! expansion, whatever the registry says.
    state_->line = L"\"" + command_interpreter() + L"\" /d /v:off /s /c \"";
    state_->line += wide(command);
    state_->line += L"\"";
}

Runner::~Runner() = default;

const std::string& Runner::refusal() const {
    return state_->refusal;
}

std::string Runner::run() {
    std::fflush(nullptr);
    Runs::instance().run(state_->line);
    return {};
}

}  // namespace quvo::platform

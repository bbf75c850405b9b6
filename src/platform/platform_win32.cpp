// Windows: the wide (UTF-16) API for every name, cmd.exe from COMSPEC, the nul device,
// QueryPerformanceCounter, and a job object that holds each run.
#include <windows.h>

#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "common/ticks.h"
#include "platform/platform.h"
#include "platform/wide_text.h"
#include "platform/windows_path.h"

// The C runtime's own splitting of the command line, in its UTF-16 form (msvcrt.dll).
// The runtime reads newmode (0: a failed malloc does not call the new handler).
struct StartupInfo {
    int newmode;  // cppcheck-suppress unusedStructMember
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int glob,
                              StartupInfo* info);

namespace quvo::platform {
namespace {

// wchar_t is UTF-16 on Windows: the two string types hold the same units.
std::wstring as_wstring(const std::u16string& units) {
    return std::wstring(units.begin(), units.end());
}

std::wstring wide(const std::string& text) {
    return as_wstring(widen(text));
}

std::wstring verbatim(const std::wstring& full) {
    return as_wstring(verbatim_form(std::u16string(full.begin(), full.end())));
}

std::wstring plain(const std::wstring& path) {
    return as_wstring(plain_form(std::u16string(path.begin(), path.end())));
}

std::string utf8(const wchar_t* text) {
    return narrow(std::u16string(text, text + std::wcslen(text)));
}

bool starts_with(const std::wstring& text, const wchar_t* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The absolute, normalised path that Windows itself makes of `name` before opening it,
// or empty when it makes none.
std::wstring full_path(const std::wstring& name) {
    const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return {};
    }
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return {};
    }
    full.resize(length);
    return full;
}

// A name that the wide API opens at any length. Windows limits a name by the length of
// its full path, a relative name included, so that is what decides: a full path of
// MAX_PATH characters or more goes in its \\?\ form, a shorter one with no prefix. A name
// that the user gave in the \\?\ form is taken as it stands.
std::wstring file_path(const std::string& path) {
    std::wstring name = wide(path);
    if (starts_with(name, L"\\\\?\\")) {
        return name;
    }
    const std::wstring full = full_path(name);
    if (full.empty()) {
        return name;
    }
    return full.size() < MAX_PATH ? full : verbatim(full);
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

std::wstring short_path(const std::wstring& path) {
    const DWORD needed = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0) {
        return {};
    }
    std::wstring short_name(needed, L'\0');
    const DWORD length = GetShortPathNameW(path.c_str(), short_name.data(), needed);
    if (length == 0 || length >= needed) {
        return {};
    }
    short_name.resize(length);
    return short_name;
}

// The entry's path as cmd.exe can take it: cmd knows no \\?\ form and takes a file name
// only while its full path is shorter than MAX_PATH. A longer one runs by its short
// (8.3) form where the volume keeps one; else the path goes as given, and cmd says that
// it finds no such program.
std::string runnable_path(const std::string& path) {
    const std::wstring name = wide(path);
    const bool given_verbatim = starts_with(name, L"\\\\?\\");
    const std::wstring full = given_verbatim ? name : full_path(name);
    if (full.empty()) {
        return path;
    }
    if (given_verbatim) {
        if (const std::wstring plain_name = plain(full); plain_name.size() < MAX_PATH) {
            return utf8(plain_name.c_str());
        }
    } else if (full.size() < MAX_PATH) {
        // A relative or bare name stays as given, for cmd to look up as usual.
        return name.size() < MAX_PATH ? path : utf8(full.c_str());
    }
    const std::wstring short_name = short_path(verbatim(full));
    return short_name.empty() ? path : utf8(plain(short_name).c_str());
}

std::wstring command_interpreter() {
    if (const wchar_t* comspec = _wgetenv(L"COMSPEC"); comspec != nullptr && *comspec != L'\0') {
        return comspec;
    }
    wchar_t system_folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system_folder, MAX_PATH);
    return std::wstring(system_folder, length) + L"\\cmd.exe";
}

// The status a console program ends with on Ctrl-C.
constexpr UINT kInterruptStatus = static_cast<UINT>(STATUS_CONTROL_C_EXIT);

// How long the end of console input waits for a Ctrl-C that cut the read short: the
// system calls the handler on a thread of its own, which may start a little later.
constexpr DWORD kInterruptGraceMs = 500;

// The system's text for an error code, without its line end.
std::string error_text(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length == 0 ? std::wstring() : std::wstring(text, length);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : utf8(message.c_str());
}

bool reads_console() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Every run, and whatever it starts, lives in one job object; the run's own process is
// kept as well, for when the job cannot be made or joined (Windows 7 nests no jobs: a
// quvo started inside another job cannot put its runs into one of its own). Ctrl-C or
// Ctrl-Break ends the job's processes and the run's, then quvo itself with the status
// of a console program ended by Ctrl-C. Whichever thread ends quvo holds the lock to the
// end, so the other can neither start a run nor go on past one: nothing is printed after
// the interrupt, and quvo never ends with another status.
class Runs {
  public:
    Runs()
        : job_(CreateJobObjectW(nullptr, nullptr)),
          interrupted_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        InitializeCriticalSection(&lock_);
        if (job_ != nullptr) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            // Should quvo end in any other way, its runs end with it.
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits,
                                    sizeof(limits));
        }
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
    // own, lets it run and waits for it to end. A run that ends as Ctrl-C ends a program
    // ends quvo the same way: the interpreter may have died of the console's Ctrl-C before
    // quvo's handler has run. Empty when the interpreter started; else why it did not.
    std::string run(std::wstring line) {  // a copy: CreateProcessW may write into it
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        EnterCriticalSection(&lock_);
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                           nullptr, &startup, &process) == 0) {
            const DWORD error = GetLastError();
            LeaveCriticalSection(&lock_);
            return error_text(error);
        }
        if (job_ != nullptr) {
            AssignProcessToJobObject(job_, process.hProcess);
        }
        current_ = process.hProcess;
        LeaveCriticalSection(&lock_);

        ResumeThread(process.hThread);
        WaitForSingleObject(process.hProcess, INFINITE);
        EnterCriticalSection(&lock_);
        current_ = nullptr;
        DWORD status = 0;
        if (GetExitCodeProcess(process.hProcess, &status) != 0 && status == kInterruptStatus) {
            end_runs_and_quvo();
        }
        LeaveCriticalSection(&lock_);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return {};
    }

    // At the end of the dialogue. A Ctrl-C at the question cuts the console's read short,
    // and the read returns as if the input had ended; that is no end of input, and quvo
    // ends as on Ctrl-C.
    void finish_dialogue() {
        if (!reads_console() || (std::feof(stdin) == 0 && std::ferror(stdin) == 0)) {
            return;
        }
        if (WaitForSingleObject(interrupted_, kInterruptGraceMs) == WAIT_OBJECT_0) {
            EnterCriticalSection(&lock_);
            end_runs_and_quvo();
        }
    }

  private:
    // Runs on a thread of its own, made by the system for the console's event. A run
    // being started is in the job, and known, before it is ended.
    static BOOL WINAPI on_interrupt(DWORD event) {
        if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
            return FALSE;
        }
        Runs& runs = instance();
        SetEvent(runs.interrupted_);
        EnterCriticalSection(&runs.lock_);
        runs.end_runs_and_quvo();
    }

    // With the lock held. TerminateProcess rather than ExitProcess: no buffered text is
    // written out on the way.
    [[noreturn]] void end_runs_and_quvo() {
        if (job_ != nullptr) {
            TerminateJobObject(job_, kInterruptStatus);
        }
        if (current_ != nullptr) {
            TerminateProcess(current_, kInterruptStatus);
        }
        TerminateProcess(GetCurrentProcess(), kInterruptStatus);
        ExitProcess(kInterruptStatus);
    }

    HANDLE job_;                // null when the system made none
    HANDLE interrupted_;        // set once Ctrl-C or Ctrl-Break has come
    HANDLE current_ = nullptr;  // the run in progress, under the lock
    CRITICAL_SECTION lock_{};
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

bool wait_for_input(std::FILE* /*stream*/) {
    return false;  // The C runtime's reads block: no read ever finds "no data yet".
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

// cmd.exe takes everything inside double quotes literally but for %NAME%, and no name
// that gets this far holds a double quote. So the path goes in quotes, and the quotes
// close and open again right after every %: cmd then meets only names such as ""OS, which
// no variable has, and leaves them as they are.
Runner::Runner(const std::string& path) : state_(std::make_unique<State>()) {
    state_->refusal = unholdable_character(path);
    if (!state_->refusal.empty()) {
        return;
    }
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

Runner::~Runner() {
    if (state_->refusal.empty()) {
        Runs::instance().finish_dialogue();
    }
}

const std::string& Runner::refusal() const {
    return state_->refusal;
}

std::string Runner::run() {
    std::fflush(nullptr);
    return Runs::instance().run(state_->line);
}

}  // namespace quvo::platform

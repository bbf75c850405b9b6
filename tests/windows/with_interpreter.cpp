// with_interpreter: with_interpreter INTERPRETER PROGRAM [ARG...] runs PROGRAM with COMSPEC
// set to INTERPRETER and ends with its exit status. It takes no notice of Ctrl-C or
// Ctrl-Break itself, so what the console's Ctrl-C does is seen in PROGRAM's status alone.
// PROGRAM inherits the standard handles. The arguments are quoted whole; they must hold no
// double quote.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: with_interpreter INTERPRETER PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    SetConsoleCtrlHandler([](DWORD) -> BOOL { return TRUE; }, TRUE);
    SetEnvironmentVariableA("COMSPEC", argv[1]);
    std::string command_line;
    for (int i = 2; i < argc; ++i) {
        command_line += (i > 2 ? " \"" : "\"") + std::string(argv[i]) + "\"";
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process) == 0) {
        std::fprintf(stderr, "with_interpreter: cannot start %s\n", argv[2]);
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}

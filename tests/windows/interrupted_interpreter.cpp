// interrupted_interpreter: a command interpreter, for COMSPEC, that counts its run in
// runs.txt in the current folder and ends at once with STATUS_CONTROL_C_EXIT, as cmd.exe
// ends when the console's Ctrl-C reaches it before quvo's own handler has run. No Ctrl-C
// reaches quvo itself.
#include <windows.h>

#include <cstdio>

int main() {
    if (std::FILE* runs = std::fopen("runs.txt", "a"); runs != nullptr) {
        std::fputs("run\n", runs);
        std::fclose(runs);
    }
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

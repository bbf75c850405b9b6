// stuck_entry: an entry that holds on. It counts its run in runs.txt in the current folder,
// takes no notice of Ctrl-C or Ctrl-Break, and waits a minute, longer than any test waits
// for quvo, as a run that hangs or that asks a question of its own would.
#include <windows.h>

#include <cstdio>

int main() {
    SetConsoleCtrlHandler([](DWORD) -> BOOL { return TRUE; }, TRUE);
    if (std::FILE* runs = std::fopen("runs.txt", "a"); runs != nullptr) {
        std::fputs("run\n", runs);
        std::fclose(runs);
    }
    Sleep(60000);
    return 0;
}

// stuck_entry: an entry that holds on. It counts its run in runs.txt in the current folder,
// takes no notice of Ctrl-C or Ctrl-Break, and then beats: a line in beats.txt every 50 ms,
// so that a test sees whether it still lives. It ends once it can no longer write there
// (the test's folder is gone) or after a minute, longer than any test waits for quvo, as a
// run that hangs or that asks a question of its own would.
#include <windows.h>

#include <cstdio>

namespace {

bool append_line(const char* name, const char* line) {
    std::FILE* file = std::fopen(name, "a");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fputs(line, file) >= 0;
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main() {
    SetConsoleCtrlHandler([](DWORD) -> BOOL { return TRUE; }, TRUE);
    if (!append_line("runs.txt", "run\n")) {
        return 1;
    }
    constexpr int kBeats = 1200;
    for (int beat = 0; beat < kBeats && append_line("beats.txt", "beat\n"); ++beat) {
        Sleep(50);
    }
    return 0;
}

// A program run in a pseudo-terminal of its own, as a user runs it in a terminal window:
// keys are typed into the terminal, so Ctrl-C and Ctrl-\ reach the program as the
// terminal driver sends them, to its whole foreground process group.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"

namespace fixture {

inline constexpr char kCtrlC = '\x03';
inline constexpr char kCtrlBackslash = '\x1c';
inline constexpr char kCtrlD = '\x04';

class TerminalSession {
  public:
    // Starts `argv` (a path or a name on PATH) in `cwd` with the terminal as its standard
    // input, output and error, the keyboard's signals at their defaults and no core files.
    TerminalSession(const std::vector<std::string>& argv, const std::filesystem::path& cwd);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Types `keys` as a user would; "\r" is the Enter key.
    void type(const std::string& keys) const;

    // Hangs the terminal up, as closing its window does: the program, which leads the
    // terminal's session, gets SIGHUP. Nothing more is shown after it.
    void hang_up();

    // Reads what the terminal shows until `text` appears in it after the text that the
    // last wait_for found; false at the deadline or when the program has ended without
    // showing it.
    bool wait_for(const std::string& text, std::chrono::milliseconds timeout);

    // Reads what the terminal shows until `shown` holds for all of it; false at the
    // deadline or when the program has ended before.
    bool wait_until(const std::function<bool(const std::string&)>& shown,
                    std::chrono::milliseconds timeout);

    // Waits for the program to end, killing it at the deadline, and reads the rest of
    // what it showed. `out` holds the whole screen output, with the terminal's CR LF.
    RunResult finish(std::chrono::milliseconds timeout);

    const std::string& shown() const { return shown_; }

    // Whether the program has taken the terminal out of line mode, as a console that reads
    // key by key does: only then does Enter reach it as "\r".
    bool reads_keys() const;

  private:
    enum class Read { data, idle, closed };
    // Reads what is there, waiting up to `wait` for it.
    Read read_some(std::chrono::milliseconds wait);

    pid_t pid_ = -1;
    int master_ = -1;
    std::string shown_;
    std::size_t seen_ = 0;  // where the text that wait_for found last ends
};

}  // namespace fixture

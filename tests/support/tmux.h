// End-to-end tests: a program on a real terminal inside tmux, typed at and read back.
#ifndef TESTS_SUPPORT_TMUX_H
#define TESTS_SUPPORT_TMUX_H

#include <string>
#include <utility>
#include <vector>

// The terminal a session's program runs on, whatever the caller's own: TERM=xterm-256color
// and the C.UTF-8 locale (every other LC_ variable unset), each replaced by an entry of env.
// TERM given as TMUX_OWN_TERM keeps the TERM tmux gives its panes.
#define TMUX_OWN_TERM "(tmux's own)"

class tmux_session {
public:
    // Starts command (run by sh -c) in a detached session of a private tmux server, on a
    // window of width x height, in cwd, with env added to the environment.
    tmux_session(const std::string &command, const std::string &cwd,
                 const std::vector<std::pair<std::string, std::string>> &env = {}, int width = 80,
                 int height = 25);
    ~tmux_session();
    bool started() const { return ok_; }

    // tmux send-keys: key names ("Enter", "F1", "Escape", "M-d", "Home") or -l literal text.
    void keys(const std::string &key_names);
    void type(const std::string &literal);
    // The screen as plain text, one line per row (trailing blanks kept as tmux gives them).
    std::string screen();
    std::vector<std::string> rows();
    // The rows as the terminal draws them: characters of the terminal's line set (as a program
    // in a single-byte locale draws frames) become the Unicode lines they show, trailing
    // blanks dropped.
    std::vector<std::string> drawn_rows();
    // Where the terminal's cursor is: "column,row", both from 0.
    std::string cursor();
    // Waits until the screen contains text; false after timeout_ms.
    bool wait_for(const std::string &text, int timeout_ms = 10000);
    // Waits until the program in the pane has ended; its exit status, or -1 on time-out.
    int wait_exit(int timeout_ms = 10000);

private:
    std::string tmux(const std::string &args);
    std::string socket_, name_, status_file_;
    bool ok_ = false;
};

// True when tmux can be run here (tests skip otherwise).
bool tmux_available();

#endif

/*
 * Runs a program in a detached tmux session so that a test can press keys and read the screen as a
 * terminal shows it. Each operation is a shell command that talks to a tmux server private to the
 * session, and its output comes back as text. The program's exit code takes another path: the
 * pane's shell writes it to a status file, which wait_exit polls. The destructor ends the server
 * and removes that file.
 */
#include "tests/support/tmux.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/exec.h"
#include "tests/support/run.h"

// Gives standard output only, so callers add 2>&1 to get errors too; empty when the shell could
// not be started.
static std::string capture(const std::string &cmd) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// tmux itself in a UTF-8 locale, whatever the caller's, so that it reads and gives back the
// panes' characters as UTF-8.
static const std::string tmux_client = "LC_ALL=C.UTF-8 tmux -L ";

bool tmux_available() { return system("command -v tmux >/dev/null 2>&1") == 0; }

tmux_session::tmux_session(const std::string &command, const std::string &cwd,
                           const std::vector<std::pair<std::string, std::string>> &env, int width,
                           int height) {
    static int counter = 0;
    // The pid and counter give each session its own server, so the destructor's kill-server ends
    // no other session.
    socket_ = "lumrick-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    name_ = "t";
    status_file_ = "/tmp/" + socket_ + ".status";
    std::remove(status_file_.c_str());
    // The tmux server and its panes would take the caller's locale and TERM: the test's own
    // terminal is set here instead, so the suite draws the same screens for everyone.
    std::string envs = "-u LC_ALL -u LC_CTYPE -u LC_COLLATE -u LC_MESSAGES -u LC_NUMERIC -u LC_TIME "
                       "-u LC_MONETARY -u LANGUAGE LANG=C.UTF-8 ";
    bool own_term = false;
    // The last TERM entry decides. With TMUX_OWN_TERM no TERM is passed on, and the program sees
    // the one tmux sets in the pane.
    for (auto &kv : env)
        own_term = kv.first == "TERM" ? kv.second == TMUX_OWN_TERM : own_term;
    if (!own_term)
        envs += "TERM=xterm-256color ";
    // A TERM given by the test comes after the default in the env command, and the later
    // assignment wins.
    for (auto &kv : env)
        if (kv.first != "TERM" || !own_term)
            envs += kv.first + "=" + shell_quote(kv.second) + " ";
    // The sleep keeps the pane open after the program ends, so its last screen can still be read.
    // If cd fails, the program does not run and the status file gets cd's code.
    std::string inner = "cd " + shell_quote(cwd) + " && env " + envs + command + "; echo $? > " +
                        shell_quote(status_file_) + "; sleep 600";
    // Inner is quoted as a whole because two shells read it: the one popen starts strips this
    // layer, and the pane's shell sees the quotes within.
    std::string cmd = tmux_client + socket_ + " -f /dev/null new-session -d -s " + name_ + " -x " +
                      std::to_string(width) + " -y " + std::to_string(height) + " " + shell_quote(inner) +
                      " 2>&1";
    capture(cmd);
    capture(tmux_client + socket_ + " set-option -g status off 2>&1");
    capture(tmux_client + socket_ + " resize-window -t " + name_ + " -x " + std::to_string(width) + " -y " +
            std::to_string(height) + " 2>&1");
    ok_ = capture(tmux_client + socket_ + " has-session -t " + name_ + " 2>&1 && echo up").find("up") !=
          std::string::npos;
}

tmux_session::~tmux_session() {
    capture(tmux_client + socket_ + " kill-server 2>&1");
    std::remove(status_file_.c_str());
}

std::string tmux_session::tmux(const std::string &args) {
    return capture(tmux_client + socket_ + " " + args + " 2>&1");
}

// The names reach the shell unquoted, so "Up Enter" presses two keys.
void tmux_session::keys(const std::string &key_names) { tmux("send-keys -t " + name_ + " " + key_names); }

// With -l tmux looks up no key names: "Enter" types five letters.
void tmux_session::type(const std::string &literal) {
    tmux("send-keys -t " + name_ + " -l " + shell_quote(literal));
}

std::string tmux_session::screen() { return tmux("capture-pane -p -t " + name_); }

std::vector<std::string> tmux_session::rows() {
    std::vector<std::string> out;
    std::stringstream ss(screen());
    std::string line;
    while (std::getline(ss, line))
        out.push_back(line);
    return out;
}

// The VT100 line set: what each character shows while it is selected (SO ... SI).
static std::string line_set_glyph(char c) {
    switch (c) {
    case 'j': return "\u2518";
    case 'k': return "\u2510";
    case 'l': return "\u250C";
    case 'm': return "\u2514";
    case 'n': return "\u253C";
    case 'q': return "\u2500";
    case 't': return "\u251C";
    case 'u': return "\u2524";
    case 'v': return "\u2534";
    case 'w': return "\u252C";
    case 'x': return "\u2502";
    case 'a': return "\u2592";
    case '0': return "\u2588";
    case 'f': return "\u00B0";
    case 'g': return "\u00B1";
    case '~': return "\u00B7";
    default: return std::string(1, c);
    }
}

std::vector<std::string> tmux_session::drawn_rows() {
    std::vector<std::string> out;
    std::stringstream ss(tmux("capture-pane -e -p -t " + name_));
    std::string line;
    // Kept across rows, since a set selected on one row holds until SI.
    bool line_set = false;
    while (std::getline(ss, line)) {
        std::string row;
        for (size_t i = 0; i < line.size(); i++) {
            char c = line[i];
            if (c == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                // For ESC [ 3 1 m, i moves to the 3, the loop stops at the final byte m, and the
                // for loop steps past it.
                i += 2;
                while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7E))
                    i++;
                continue;
            }
            if (c == '\x0e' || c == '\x0f') {
                line_set = c == '\x0e';
                continue;
            }
            // UTF-8 characters pass through byte by byte and come out whole.
            row += line_set ? line_set_glyph(c) : std::string(1, c);
        }
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        out.push_back(row);
    }
    return out;
}

// Column first, both counted from 0: the top left corner is "0,0".
std::string tmux_session::cursor() {
    std::string s = tmux("display-message -p -t " + name_ + " '#{cursor_x},#{cursor_y}'");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Text that wraps onto a second row is not found, as a line break stands between the rows.
bool tmux_session::wait_for(const std::string &text, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (screen().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int tmux_session::wait_exit(int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        // The shell creates the file before echo writes to it, so an empty file means not finished
        // yet, just as a missing one does.
        std::string s = read_file(status_file_);
        if (!s.empty())
            return (int)std::strtol(s.c_str(), nullptr, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

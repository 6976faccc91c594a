// The line on standard input and output: under a BBS the caller's connection, often a
// pseudo-terminal handed over in cooked mode. It takes them when the program first programs
// the port; from then on the console is headless and DOS standard output moves aside.
#include "pc/host/serial_lines.h"

#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace {

struct termios saved_termios;
std::atomic<bool> termios_saved{false};

class stdio_line : public fd_line {
public:
    stdio_line() : fd_line(STDIN_FILENO, STDOUT_FILENO, false, false) {}

    void activate() override {
        if (activated_)
            return;
        tell_took_terminal();
        // The caller's line, whether a socket the BBS handed over or its pseudo-terminal:
        // the caller's client may send Enter as CR NUL or CR LF, and a BBS's terminal passes
        // it on, so Enter is one CR here as on every network line.
        network_ = true;
        make_raw();
        fd_line::activate();
    }

    // When the line has the terminal, the caller's carrier is gone and the program notices
    // as it would on a modem.
    bool terminal_hung_up() override {
        if (!activated_)
            return false;
        hang_up_seen();
        return true;
    }

private:
    // A caller's terminal in raw mode: no second echo, keys one by one, Ctrl-C a character.
    static void make_raw() {
        struct termios t;
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &t) != 0)
            return;
        saved_termios = t;
        termios_saved.store(true);
        cfmakeraw(&t);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }
};

stdio_line *caller_stdio = nullptr;

} // namespace

void stdio_restore_terminal(void) {
    if (termios_saved.exchange(false))
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
}

com_line *line_stdio(void) {
    if (!caller_stdio)
        caller_stdio = new stdio_line();
    return caller_stdio;
}

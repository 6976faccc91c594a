// DOS standard output and input: the host's standard streams, or the BIOS teletype and
// keyboard while the terminal console owns the terminal, as DOS's CON device would be.
#include "pc/dos/con.h"

#include "pc/base/diag.h"
#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"
#include "pc/firmware/screen_feed.h"
#include "pc/host/host.h"
#include "pc/host/host_file.h"

#define KEY_BACKSPACE_CHAR 8
#define KEY_ENTER_CHAR     13
#define KEY_ESCAPE_CHAR    27
#define KEY_CTRL_Z_CHAR    26
#define CONSOLE_LINE_MAX   255 // the longest line the keyboard's line input takes

namespace {

bool line_took_stdio = false;
bool test_terminal = false;
int next_line_limit = CONSOLE_LINE_MAX;

void teletype(unsigned char c) {
    union REGS r = {};
    r.h.ah = 0x0E;
    r.h.al = c;
    r.h.bh = 0;
    r.h.bl = 7;
    int86(0x10, &r, &r);
}

// What the CON device shows: tabs to the next multiple of eight columns, the rest as the
// BIOS teletype shows it.
void screen_write(const char *bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)bytes[i];
        if (c == '\t') {
            union REGS r = {};
            r.h.ah = 0x03;
            r.h.bh = 0;
            int86(0x10, &r, &r);
            int col = r.h.dl;
            do {
                teletype(' ');
                ++col;
            } while (col % 8 != 0 && col < 80);
            continue;
        }
        teletype(c);
    }
}

// A terminal gets the PC's characters as the terminal's own: CP437 translated to UTF-8.
// The controls a terminal acts on like the CON device (BEL, BS, TAB, LF, CR, and ESC for a
// program's own ANSI sequences) pass unchanged.
void terminal_write(int fd, const char *bytes, size_t n) {
    char out[1024];
    size_t len = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)bytes[i];
        if (len + 4 > sizeof out) {
            host_write_all(fd, out, len);
            len = 0;
        }
        if (c == 7 || c == 8 || c == 9 || c == 10 || c == 13 || c == 27)
            out[len++] = (char)c;
        else
            len += (size_t)utf8_encode(cp437_to_unicode(c), out + len);
    }
    host_write_all(fd, out, len);
}

// One line from the BIOS keyboard, edited as DOS's buffered input edits it: Backspace
// erases, Esc starts the line again, Enter ends it; a full line answers with a beep.
long keyboard_line(char *buf, size_t size, int limit) {
    if (limit > CONSOLE_LINE_MAX)
        limit = CONSOLE_LINE_MAX;
    if ((size_t)limit + 1 > size)
        limit = (int)size - 1;
    int len = 0;
    for (;;) {
        union REGS r = {};
        r.h.ah = 0x00;
        int86(0x16, &r, &r);
        unsigned char c = r.h.al;
        if (c == KEY_ENTER_CHAR) {
            teletype('\r');
            teletype('\n');
            buf[len++] = '\n';
            return len;
        }
        if (c == KEY_BACKSPACE_CHAR) {
            if (len > 0) {
                --len;
                teletype(8);
                teletype(' ');
                teletype(8);
            }
            continue;
        }
        if (c == KEY_ESCAPE_CHAR) {
            teletype('\\');
            teletype('\r');
            teletype('\n');
            len = 0;
            continue;
        }
        if (c == KEY_CTRL_Z_CHAR && len < limit) {
            // Stored as typed: on reading, text mode ends the input there.
            buf[len++] = (char)c;
            teletype('^');
            teletype('Z');
            continue;
        }
        if (c < 32 || c == 127)
            continue; // other controls and keys without a character
        if (len >= limit) {
            teletype(7);
            continue;
        }
        buf[len++] = (char)c;
        teletype(c);
    }
}

// Waits for the host's standard input in slices of a second, acting between them on what
// the machine noted.
long stdin_read(char *buf, size_t size) {
    for (;;) {
        long n = host_file_read_waiting(0, buf, size, 1000);
        if (n != HOST_FILE_AGAIN)
            return n;
        pc_catch_up(); // act on a signal noted meanwhile (an exit among them)
    }
}

} // namespace

void con_write(const char *bytes, size_t n) {
    if (n == 0)
        return;
    // With no console the text is the sysop's: into the logs, and nowhere near a standard
    // output that is the caller's.
    if (diag_sysop_output(bytes, n))
        return;
    // A program that cleared or wrote the screen is on the console from here on, also when it
    // has neither polled a key nor passed a refresh since (a program that writes and reads lines).
    screen_feed_take();
    if (line_took_stdio) {
        // Under a BBS the terminal is the caller's: messages go to a log, or nowhere.
        if (!host_file_is_terminal(2))
            host_write_all(2, bytes, n);
        return;
    }
    if (host_terminal_active() || test_terminal) {
        screen_write(bytes, n);
        return;
    }
    if (host_file_is_terminal(1))
        terminal_write(1, bytes, n);
    else
        host_write_all(1, bytes, n);
}

long con_read(char *buf, size_t size) {
    if (line_took_stdio || size == 0)
        return 0;
    // Until the terminal console has taken the terminal, a line comes from the terminal
    // itself, so that what was printed before stays in view while the line is typed.
    screen_feed_take();
    if (host_terminal_active() || test_terminal) {
        // What was written is on the terminal before the first key is waited for.
        screen_feed_refresh(HOST_REFRESH_NOW);
        int limit = next_line_limit;
        next_line_limit = CONSOLE_LINE_MAX;
        return keyboard_line(buf, size, limit);
    }
    return stdin_read(buf, size);
}

void con_line_took_stdio(void) { line_took_stdio = true; }

void con_limit_next_line(int limit) { next_line_limit = limit < 0 ? CONSOLE_LINE_MAX : limit; }

void con_test_terminal(bool on) { test_terminal = on; }

void con_reset(void) {
    line_took_stdio = false;
    test_terminal = false;
    next_line_limit = CONSOLE_LINE_MAX;
}

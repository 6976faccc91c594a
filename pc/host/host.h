// What the machine asks of its host back-ends. The machine calls these only on the
// program's own thread, at the machine line.
#ifndef PC_HOST_HOST_H
#define PC_HOST_HOST_H

#include <cstdint>

// The terminal console (ncurses). Decided at boot: it exists when PC_CONSOLE is auto and the
// host's standard input and output are both a terminal; it takes the terminal lazily, at the
// program's first write into screen memory or first keyboard read, and only while no serial
// line has taken the standard input and output. Without it the machine is headless.
void host_console_init(bool allowed);
bool host_console_present(void);      // a terminal console exists (taken or not)
bool host_console_active(void);       // it owns the terminal now
void host_console_take(void);         // take the terminal now (lazily called by the machine)
void host_console_disown(void);       // a serial line took stdio: never take the terminal
// Redraws the cells and cursor that changed since the last redraw, at most about 60 times
// a second unless forced.
void host_console_refresh(bool force);
// Moves the keys the terminal has sent into the BIOS keyboard buffer.
void host_console_keys(void);
// Gives the terminal back for a shell (what the screen showed stays) and takes it again.
void host_console_suspend(void);
void host_console_resume(void);
// Gives the terminal back for good (program end), leaving the last screen visible.
void host_console_release(void);

// Blocks until the terminal has input, a back-end called pc_wake, a signal arrived, or
// timeout_ms passed. Returns true when woken by something other than the timeout.
bool host_wait(int timeout_ms);
// The descriptor that pc_wake makes readable (an eventfd); host_wait drains it.
int host_wake_fd(void);

// Signals: SIGHUP, SIGTERM, SIGINT, SIGUSR1 are noted by the handler and acted on at the
// machine line. Returns the noted signals since the last call as a bit set (1 << signo).
void host_signals_install(void);
uint32_t host_signals_take(void);

// Writes the local screen to PC_SCREEN_DUMP: 25 lines of 80 characters (UTF-8), an empty
// line, then 25 lines of 160 hexadecimal digits (the attributes).
void host_screen_dump(const char *path);

// Translation of CP437 to Unicode (for the console and DOS standard output on a terminal).
uint32_t cp437_to_unicode(uint8_t c);
// Writes the UTF-8 form of c into out (at most 4 bytes) and returns its length.
int utf8_encode(uint32_t c, char *out);

// Runs the PC_SHELL command on the terminal (console suspended around it) and waits.
// Returns its exit status, or -1 when it could not be started.
int host_run_shell(const char *command);

#endif

// DOS standard output and input.
//
// Both are the host's standard output and input, except that while the terminal console
// owns the terminal they go through the BIOS teletype into screen memory and through the
// BIOS keyboard, as on a PC; and once a serial line has taken the standard input and output,
// standard output goes to standard error if that is not a terminal, and nowhere otherwise.
// With no console (PC_CONSOLE=none) it is also logged for the sysop, and never written to a
// standard output that is a terminal or a socket (see diag.h). Text mode comes first (LF written as CR LF); a file or pipe then gets the bytes unchanged,
// while a terminal shows them as DOS would (tabs expanded, CP437 translated to the terminal's
// character set). Standard output is flushed before standard input is read.
#ifndef PC_DOS_CON_H
#define PC_DOS_CON_H

#include <cstdarg>
#include <cstddef>

int dos_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int dos_vprintf(const char *format, va_list args);
int dos_putchar(int c);
int dos_cputs(const char *s); // writes s, adds nothing

// Line input with echo and Backspace editing (DOS buffered input). Stores at most size - 1
// characters without the line end (longer lines are cut; the rest of the line is consumed).
// Returns 1 for a line (possibly empty) and 0 when the input has ended before a line.
int dos_read_line(char *buf, int size);

// Reads one character of standard input (text mode), or EOF.
int dos_getchar(void);

// Machine side: a serial line took the host's standard input and output; from now on DOS
// standard output goes to standard error if that is not a terminal, and nowhere otherwise.
void con_line_took_stdio(void);

// Machine side: the console device under the standard streams (text mode is the streams'
// business). con_write takes bytes as they leave text mode; con_read gives bytes of
// standard input, 0 when it has ended.
void con_write(const char *bytes, size_t n);
long con_read(char *buf, size_t size);
void con_reset(void);

// ---- Test hooks (unit tests only; they set this module's own state) ----

// The console behaves as while the terminal console owns the terminal (the BIOS teletype
// and keyboard), without one.
void con_test_terminal(bool on);

#endif

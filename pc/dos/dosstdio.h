// DOS standard output and input as the program uses them: formatted output, characters and
// buffered line input through the run time's standard streams (dos_stdout, dos_stdin), which
// stand on the CON device (con.h).
#ifndef PC_DOS_DOSSTDIO_H
#define PC_DOS_DOSSTDIO_H

#include <cstdarg>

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

// Machine side: a serial line took the host's standard input and output. What the program
// wrote before goes out where it was going; from now on DOS standard output goes to standard
// error if that is not a terminal, and nowhere otherwise.
void dos_line_took_stdio(void);

#endif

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

#include <cstddef>

// Machine side: a serial line took the host's standard input and output; from now on DOS
// standard output goes to standard error if that is not a terminal, and nowhere otherwise.
void con_line_took_stdio(void);

// The keyboard's line input of the next read takes at most limit characters (a line of
// buffered input asked for that size); -1: as many as it can take.
void con_limit_next_line(int limit);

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

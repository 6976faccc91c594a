// The local ANSI screen emulator: the caller's picture on rows 1-23 of the local screen.
#ifndef KIT_ANSI_H
#define KIT_ANSI_H

#include <cstdint>

#define ANSI_BUFFER 255

extern char buffer[ANSI_BUFFER]; // the escape sequence being collected
extern int16_t bufferlen;        // its length, and the interpreter's state

void TDAnsiEmulate(int16_t ch);
void TDAnsiString(const char *text);
// Reads the digits at buffer[p] into value (16-bit arithmetic); gives the position after them.
int16_t TDParseNumber(int16_t p, int16_t *value);

#endif

// The kit's text utilities.
#ifndef KIT_LOWLEVEL_H
#define KIT_LOWLEVEL_H

#include <cstdint>

// The ANSI sequence selecting PC attribute attr; buf needs 15 bytes.
char *ibmtoansi(int16_t attr, char *buf);
// attr with one ANSI SGR parameter applied.
int16_t SetTextAttribute(int16_t attr, int16_t sgr);
// Appends the low 8 bits of ch to s (a zero byte appends nothing).
char *StrChar(char *s, int16_t ch);
int16_t bindigit(int16_t c);

#endif

// Output and colour: every character to the local ANSI mirror and, on a remote call with
// carrier, to the caller.
#ifndef KIT_OUTPUT_H
#define KIT_OUTPUT_H

#include <cstdint>

void TDPutch(int16_t ch);
void TDPuts(const char *text);
int16_t TDPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void TDSetColor(int16_t fore, int16_t back);
int16_t TDGetForeground(void);
int16_t TDGetBackground(void);
void TDClrScr(void);
void TDGotoXY(int16_t x, int16_t y);
void TDBeepRemote(void);
void TDLocalColor(int16_t fore, int16_t back);

#endif

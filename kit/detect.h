// Remote terminal detection, modem strings and hang-up.
#ifndef KIT_DETECT_H
#define KIT_DETECT_H

#include <cstdint>

int16_t TDDetectANSI(void);
int16_t TDDetectRIPScrip(void);
void TDCommModemString(const char *s);
void TDHangUp(void);
int16_t TDCommWaitChar(int16_t seconds);

#endif

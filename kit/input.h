// Input, the time limits and the sysop keys.
#ifndef KIT_INPUT_H
#define KIT_INPUT_H

#include <cstdint>

// Local key codes of the sysop keys (256 + scan code)
#define KEY_ALT_D   288
#define KEY_F6      320
#define KEY_F7      321
#define KEY_F9      323
#define KEY_F10     324
#define KEY_HOME    327

int16_t TDGetch(void);
char *TDGets(char *text, int16_t size);
int16_t TDKeyPressed(void);
int16_t TDTimeOn(void);
int16_t TDTimeLeft(void);
int16_t TDSysopKey(void);

// Seconds of the day of the DOS clock (0-86399).
int32_t td_seconds_of_day(void);

#endif

// Input, the time limits and the sysop keys.
#ifndef KIT_INPUT_H
#define KIT_INPUT_H

#include <cstdint>

// Local key codes of the sysop keys (256 + scan code)
#define KEY_ALT_D 288
#define KEY_F6    320
#define KEY_F7    321
#define KEY_F9    323
#define KEY_F10   324
#define KEY_HOME  327

#define TD_IDLE_MINUTES 3 // idle minutes of more than 60 seconds that end the call
#define TD_DAY_SECONDS  86400L

int16_t TDGetch(void);
char *TDGets(char *text, int16_t size);
int16_t TDKeyPressed(void);
int16_t TDTimeOn(void);
int16_t TDTimeLeft(void);
int16_t TDSysopKey(void);

// Seconds of the day of the DOS clock (0-86399).
int32_t td_seconds_of_day(void);

// The decisions of the watchdog and the sysop keys, without I/O.
enum td_sysop_action {
    SYSOP_NONE,      // not a sysop key: the door gets it
    SYSOP_SHELL,     // Alt+D: drop to DOS
    SYSOP_TAKE_TIME, // F6: five minutes less
    SYSOP_GIVE_TIME, // F7: five minutes more
    SYSOP_QUIT,      // F9: end the door at once
    SYSOP_CHAT,      // F10 outside the chat
    SYSOP_HELP,      // Home: toggle the key list on the status bar
    SYSOP_IGNORED,   // F10 during the chat: swallowed
};
td_sysop_action td_sysop_action_of(int16_t key, int16_t in_chat);
// Seconds from mark to now on the clock of the day; a now below the mark is past midnight.
int32_t td_seconds_since(int32_t mark, int32_t now);
// An idle minute is over once more than 60 seconds have passed since its mark.
bool td_idle_minute_over(int32_t mark, int32_t now);
bool td_time_is_up(int16_t minutes_left);
// minutes + delta, held at the limits of a 16-bit signed number instead of wrapping.
int16_t td_add_minutes(int16_t minutes, int32_t delta);

#endif

// Input from both sides of the call, with the watchdog (carrier, idle and time limits)
// and the sysop's function keys.
#include "kit/input.h"

#include <cstring>

#include "kit/callrec.h"
#include "kit/comm.h"
#include "kit/lowlevel.h"
#include "kit/output.h"
#include "kit/slice.h"
#include "kit/status.h"
#include "kit/sysop.h"
#include "kit/video.h"
#include "pc/dos/dos.h"
#include "pc/dos/dostime.h"
#include "pc/dos/rttime.h"

#define TIME_STEP_MINUTES 5 // what F6 takes and F7 gives

// The chat state matters for F10 alone: during a chat the key must not start a second one inside
// the first.
td_sysop_action td_sysop_action_of(int16_t key, int16_t in_chat) {
    switch (key) {
    case KEY_ALT_D: return SYSOP_SHELL;
    case KEY_F6: return SYSOP_TAKE_TIME;
    case KEY_F7: return SYSOP_GIVE_TIME;
    case KEY_F9: return SYSOP_QUIT;
    case KEY_F10: return in_chat ? SYSOP_IGNORED : SYSOP_CHAT;
    case KEY_HOME: return SYSOP_HELP;
    default: return SYSOP_NONE;
    }
}

// From 86390 to 20 the clock has passed midnight: 86420 - 86390 gives 30 seconds. Only one
// midnight can be recognised, so the mark must be less than a day old.
int32_t td_seconds_since(int32_t mark, int32_t now) {
    if (now < mark)
        now += TD_DAY_SECONDS;
    return now - mark;
}

// Exactly 60 seconds is not yet over; 61 is.
bool td_idle_minute_over(int32_t mark, int32_t now) { return td_seconds_since(mark, now) > 60; }

bool td_time_is_up(int16_t minutes_left) { return minutes_left < 1; }

// The sum is made in 32 bits, so it can't overflow before the limits are tested: 32766 + 5 gives
// 32767.
int16_t td_add_minutes(int16_t minutes, int32_t delta) {
    int32_t v = (int32_t)minutes + delta;
    if (v > INT16_MAX)
        return INT16_MAX;
    if (v < INT16_MIN)
        return INT16_MIN;
    return (int16_t)v;
}

int32_t td_seconds_of_day(void) {
    struct dostime_t t;
    dos_gettime(&t);
    return (int32_t)t.hour * 3600 + (int32_t)t.minute * 60 + t.second;
}

// Whole minutes since the logon time in timeonh, timeonm and timeons, rounded down: 119 seconds
// count as 1. The largest result is 1439.
int16_t TDTimeOn(void) {
    int32_t on = (int32_t)timeonh * 3600 + (int32_t)timeonm * 60 + timeons;
    return (int16_t)(td_seconds_since(on, td_seconds_of_day()) / 60);
}

// TDMinutesLeft is the allowance counted from logon and does not run down by itself; the time used
// is subtracted at each call. With 60 allowed and 45 used, 15 remain. F6 and F7 therefore change
// the allowance.
int16_t TDTimeLeft(void) {
    // Held at the 16-bit limits: a caller far below zero must not wrap round to plenty.
    return td_add_minutes(TDMinutesLeft, -(int32_t)TDTimeOn());
}

int16_t TDKeyPressed(void) {
    if (UIKeyPressed())
        return 1;
    if (TDBaudRate == 0)
        return 0;
    return TDCommKeyPressed() ? 1 : 0;
}

// Returns 0 when the key was a sysop key and has been dealt with, which makes TDGetch go on
// waiting, so the door never sees it. Other keys are returned unchanged.
int16_t TDSysopKey(void) {
    int16_t k = UIGetKey();
    if (k < 256)
        return k;
    switch (td_sysop_action_of(k, chat)) {
    case SYSOP_NONE: return k;
    case SYSOP_SHELL: TDShell(); break;
    case SYSOP_TAKE_TIME:
        TDMinutesLeft = td_add_minutes(TDMinutesLeft, -TIME_STEP_MINUTES);
        TDStatusLine();
        break;
    case SYSOP_GIVE_TIME:
        TDMinutesLeft = td_add_minutes(TDMinutesLeft, TIME_STEP_MINUTES);
        TDStatusLine();
        break;
    // No break is needed, as dos_exit does not return.
    case SYSOP_QUIT: dos_exit(0);
    case SYSOP_CHAT: TDChat(); break;
    case SYSOP_HELP:
        help = help ? 0 : 1;
        TDStatusLine();
        break;
    case SYSOP_IGNORED: break;
    }
    return 0;
}

// A local call has no carrier to lose, so the speed is tested first.
static bool carrier_lost(void) { return TDBaudRate != 0 && !TDCommIsCarrier(); }

static bool key_waiting(void) {
    if (UIKeyPressed())
        return true;
    return TDBaudRate != 0 && TDCommKeyPressed();
}

// The one-second pause lets the message be seen before the program ends.
[[noreturn]] static void expire(const char *message) {
    TDSetColor(14, 0);
    TDPrintf("%s", message);
    delay(1000);
    dos_exit(0);
}

// Waits for a key from either side and ends the program itself when carrier, patience or time runs
// out, so callers get no error value. A sysop key starts the outer loop again with a new mark and
// idle count.
int16_t TDGetch(void) {
    for (;;) {
        int32_t mark = td_seconds_of_day();
        TDStatusLine();
        if (carrier_lost())
            dos_exit(0);
        int idle = 0;

        // The idle count lives only in this wait: every key read starts it anew.
        while (!key_waiting()) {
            if (carrier_lost())
                dos_exit(0);
            // The mark moves on after each idle minute, so the third one ends the call after at
            // least 3 x 61 = 183 seconds without a key.
            if (td_idle_minute_over(mark, td_seconds_of_day())) {
                TDStatusLine();
                mark = td_seconds_of_day();
                if (++idle == TD_IDLE_MINUTES)
                    expire("\nKeyboard input time has expired!\n");
            }
            // Checked on every pass, so minutes taken with F6 can end the call as soon as the wait
            // resumes.
            if (td_time_is_up(TDTimeLeft()))
                expire("\nSorry, your time has expired!\n");
            timeslice();
        }

        // The sysop's keyboard comes first when both sides have typed.
        if (UIKeyPressed()) {
            int16_t k = TDSysopKey();
            if (k != 0)
                return k;
            continue;
        }
        return TDCommGetch();
    }
}

// Edits one line in place and keeps it terminated after every key. size includes the terminator:
// 10 allows 9 characters. Enter ends the line and is not stored.
char *TDGets(char *text, int16_t size) {
    text[0] = '\0';
    for (;;) {
        int16_t k = TDGetch();
        if (k == 8 || k == 127) {
            // Modern terminals send DEL for Backspace.
            size_t len = strlen(text);
            // On an empty line nothing is echoed, so Backspace can't eat into the prompt.
            if (len > 0) {
                text[len - 1] = '\0';
                TDPrintf("\b \b");
            }
        } else if (k == 13) {
            TDPutch(10);
            return text;
        } else {
            // A full line ignores further characters without echo, but Backspace and Enter still
            // work.
            if ((int)strlen(text) >= size - 1)
                continue;
            StrChar(text, k);
            TDPutch(k);
        }
    }
}

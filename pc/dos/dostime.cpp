// DOS's date and time (interrupt 21h functions 2Ah and 2Ch), read from the machine's clock in
// the local time zone.
#include "pc/dos/dostime.h"

#include <ctime>

#include "pc/devices/clock.h"
#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"

namespace {

// The local time of the last second asked for: a program that reads the clock at every pass
// of its key loop converts each second once, not each time (a zone's changes fall on whole
// seconds, so the second's local time stands).
bool seen_any = false;
int64_t seen_secs;
struct tm seen_tm;

void wall_local(struct tm *tm, int *hsecond) {
    int64_t wall = clock_wall_us();
    int64_t secs = wall >= 0 ? wall / 1000000 : -((-wall + 999999) / 1000000);
    if (!seen_any || secs != seen_secs) {
        time_t t = (time_t)secs;
        localtime_r(&t, &seen_tm);
        seen_secs = secs;
        seen_any = true;
    }
    *tm = seen_tm;
    if (hsecond)
        *hsecond = (int)((wall - secs * 1000000) / 10000);
}

} // namespace

void dos_gettime(struct dostime_t *t) {
    pc_catch_up();
    struct tm tm;
    int hs = 0;
    wall_local(&tm, &hs);
    t->hour = (uint8_t)tm.tm_hour;
    t->minute = (uint8_t)tm.tm_min;
    t->second = (uint8_t)(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    t->hsecond = (uint8_t)hs;
    clock_empty_poll();
}

void dos_time_reset(void) { seen_any = false; }

void dos_getdate(struct dosdate_t *d) {
    pc_catch_up();
    struct tm tm;
    wall_local(&tm, nullptr);
    d->year = (uint16_t)(tm.tm_year + 1900);
    d->month = (uint8_t)(tm.tm_mon + 1);
    d->day = (uint8_t)tm.tm_mday;
    d->dayofweek = (uint8_t)tm.tm_wday;
    clock_empty_poll();
}

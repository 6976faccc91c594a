// DOS's date and time (the run time's _dos_gettime and _dos_getdate), in the machine's local
// time.
#ifndef PC_DOS_DOSTIME_H
#define PC_DOS_DOSTIME_H

#include <cstdint>

struct dostime_t {
    uint8_t hour, minute, second, hsecond;
};
struct dosdate_t {
    uint16_t year;
    uint8_t month, day, dayofweek;
};

void dos_gettime(struct dostime_t *t);
void dos_getdate(struct dosdate_t *d);
// Machine side: forgets the last second's local time (the machine is built anew; a test may
// have changed the time zone).
void dos_time_reset(void);

#endif

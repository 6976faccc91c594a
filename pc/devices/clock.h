// The machine's one time source. It feeds the DOS date and time, the run time's time and
// localtime, the BIOS tick count and the run time's millisecond clock and delay.
//
// By default it is the host's local time at start-up plus the monotonic time elapsed since,
// so it never jumps; PC_CLOCK_START and PC_CLOCK_RATE start it at a given local time and run
// it faster or slower. Under the virtual clock of the tests, a poll that finds nothing (the
// keyboard, a modem or line status read, either clock) and every delay move it on: to the
// next scripted event if one is due sooner, otherwise by a fixed step.
#ifndef PC_DEVICES_CLOCK_H
#define PC_DEVICES_CLOCK_H

#include <cstddef>
#include <cstdint>
#include <ctime>

struct dostime_t {
    uint8_t hour, minute, second, hsecond;
};
struct dosdate_t {
    uint16_t year;
    uint8_t month, day, dayofweek;
};

void dos_gettime(struct dostime_t *t);
void dos_getdate(struct dosdate_t *d);

// The run time's time() and localtime(): seconds since 1970 in the machine's local time
// zone (the host's TZ rules), and their broken-down form.
int64_t rt_time(void);
void rt_localtime(int64_t t, struct tm *out);
// strftime in the C locale, whatever locale the console set.
size_t rt_strftime(char *buf, size_t size, const char *format, const struct tm *tm);

// Milliseconds since the program started, and a busy-wait pause (here: a sleep).
uint32_t rt_millis(void);
void delay(unsigned ms);

// The machine's clock in microseconds since the program started (monotonic, scaled by the
// rate). Every other reading derives from it.
int64_t clock_now_us(void);

// The virtual clock (tests). After clock_virtual(start), time moves only when a test
// advances it or when an empty poll or a delay moves it on.
void clock_virtual(const char *local_start); // "YYYY-MM-DDTHH:MM:SS"
bool clock_is_virtual(void);
void clock_advance_us(int64_t us);
void clock_set_local(const char *local_time); // jump to a local time (virtual clock only)
void clock_set_step_us(int64_t us);           // step of an empty poll (default 10 ms)
// Moves on after an empty poll: by the step, or to the next scripted event if sooner.
// Under the host clock it does nothing (the idle wait is the console's business).
void clock_empty_poll(void);
// A scripted event due at a machine time; the test's callback runs when the clock reaches it.
void clock_at_us(int64_t when_us, void (*callback)(void *), void *arg);

// From the settings: start at a local time, run at a rate (1 = real time).
bool clock_configure(const char *start_or_null, double rate);

// Parses a local time "YYYY-MM-DDTHH:MM:SS" (a real calendar date, 1970 or later) into a
// broken-down time with tm_isdst -1. False when it is not one.
bool clock_parse_local(const char *s, struct tm *out);

#endif

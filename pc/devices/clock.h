// The machine's one time source. It feeds the DOS date and time (pc/dos/dostime.h), the run
// time's time functions (pc/dos/rttime.h) and the BIOS tick count.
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

// The machine's clock in microseconds since the program started (monotonic, scaled by the
// rate). Every other reading derives from it.
int64_t clock_now_us(void);
// The wall clock at that moment: microseconds since 1970 (UTC), as the machine's local time
// is worked out from it.
int64_t clock_wall_us(void);
// How fast the machine's clock runs against the host's (PC_CLOCK_RATE; 1 = real time).
double clock_rate(void);

// The machine time of the next whole second of the DOS clock, and the host's microseconds
// until a machine time (0 once it has passed; the rate taken into account).
int64_t clock_next_second_us(void);
int64_t clock_host_us_until(int64_t machine_us);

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

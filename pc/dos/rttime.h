// The run time's time functions, on the machine's clock.
#ifndef PC_DOS_RTTIME_H
#define PC_DOS_RTTIME_H

#include <cstddef>
#include <cstdint>
#include <ctime>

// time() and localtime(): seconds since 1970 in the machine's local time zone (the host's TZ
// rules), and their broken-down form.
int64_t rt_time(void);
void rt_localtime(int64_t t, struct tm *out);
// strftime in the C locale, whatever locale the console set.
size_t rt_strftime(char *buf, size_t size, const char *format, const struct tm *tm);

// Milliseconds since the program started, and a busy-wait pause (here: a sleep).
uint32_t rt_millis(void);
void delay(unsigned ms);

#endif

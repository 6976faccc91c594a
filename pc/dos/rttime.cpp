// The run time's time functions, on the machine's clock.
#include "pc/dos/rttime.h"

#include <clocale>
#include <cstring>
#include <locale.h>
#include <time.h>

#include "pc/devices/clock.h"
#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"

int64_t rt_time(void) {
    pc_catch_up();
    int64_t wall = clock_wall_us();
    int64_t t = wall >= 0 ? wall / 1000000 : -((-wall + 999999) / 1000000);
    clock_empty_poll();
    return t;
}

void rt_localtime(int64_t t, struct tm *out) {
    time_t tt = (time_t)t;
    // A time that can't be converted gives an all-zero struct, not unset fields.
    if (!localtime_r(&tt, out))
        std::memset(out, 0, sizeof *out);
}

size_t rt_strftime(char *buf, size_t size, const char *format, const struct tm *tm) {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    if (size == 0)
        return 0;
    size_t n = c_locale ? strftime_l(buf, size, format, tm, c_locale) : strftime(buf, size, format, tm);
    // The buffer's contents are undefined when the text doesn't fit, so it is made an empty
    // string.
    if (n == 0)
        buf[0] = 0;
    return n;
}

uint32_t rt_millis(void) {
    pc_catch_up();
    uint32_t ms = (uint32_t)(uint64_t)(clock_now_us() / 1000);
    clock_empty_poll();
    return ms;
}

void delay(unsigned ms) {
    pc_catch_up();
    if (clock_is_virtual()) {
        clock_advance_us((int64_t)ms * 1000);
        return;
    }
    // Sleep in short slices so that interrupts of the devices are delivered on time.
    int64_t until = clock_now_us() + (int64_t)ms * 1000;
    for (;;) {
        int64_t left_us = until - clock_now_us();
        if (left_us <= 0)
            break;
        double host_us = (double)left_us / clock_rate();
        if (host_us > 50000.0)
            host_us = 50000.0;
        struct timespec ts;
        ts.tv_sec = 0;
        ts.tv_nsec = (long)(host_us * 1000.0) + 1;
        nanosleep(&ts, nullptr);
        // A long delay still shows the sysop its screen and takes the keys.
        pc_look_at_next_entry();
        pc_catch_up();
    }
}

// The BIOS timer: the tick count in the BIOS data area and its midnight flag, kept up to date
// from the machine's clock. The timer chip's 1.19318 MHz input divided by 65536 gives 18.2
// ticks a second, counted from midnight.
#include "pc/firmware/bios.h"

#include "pc/devices/clock.h"
#include "pc/devices/mem.h"

namespace {

#define TIMER_INPUT_HZ 1193180LL
#define TIMER_DIVISOR  65536LL

int64_t clock_origin_us; // local time of day at machine time 0
int64_t last_tick_day;

} // namespace

void bios_set_clock_origin(int64_t local_us_of_day) {
    clock_origin_us = local_us_of_day;
    last_tick_day = 0;
    bios_update_ticks();
}

void bios_update_ticks(void) {
    const int64_t day_us = 86400LL * 1000000;
    int64_t us = clock_origin_us + clock_now_us();
    if (us < 0)
        us = 0;
    int64_t day = us / day_us;
    uint32_t ticks = (uint32_t)((us % day_us) * TIMER_INPUT_HZ / (TIMER_DIVISOR * 1000000));
    if (day > last_tick_day) {
        pokeb(BDA_SEG, BDA_MIDNIGHT, 1);
        last_tick_day = day;
    }
    poke(BDA_SEG, BDA_TIMER_TICKS, (uint16_t)ticks);
    poke(BDA_SEG, BDA_TIMER_TICKS + 2, (uint16_t)(ticks >> 16));
}

int64_t bios_next_tick_us(void) {
    const int64_t day_us = 86400LL * 1000000;
    int64_t now = clock_now_us();
    int64_t us = clock_origin_us + now;
    if (us < 0)
        return now;
    int64_t of_day = us % day_us;
    int64_t ticks = of_day * TIMER_INPUT_HZ / (TIMER_DIVISOR * 1000000);
    // The first microsecond of the day at which the count is one more.
    int64_t next = ((ticks + 1) * TIMER_DIVISOR * 1000000 + TIMER_INPUT_HZ - 1) / TIMER_INPUT_HZ;
    return now + (next - of_day);
}

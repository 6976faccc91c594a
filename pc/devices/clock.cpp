// The machine's one time source. Machine time is microseconds since start (monotonic,
// scaled by the rate); the wall clock is a fixed offset from it, so the local time never
// jumps with the host's clock, and a virtual jump to a local time moves only the offset.
#include "pc/devices/clock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <time.h>
#include <vector>

namespace {

struct clock_event {
    int64_t when_us;
    uint64_t order; // events due at the same time run in the order scripted
    void (*callback)(void *);
    void *arg;
};

struct clock_state {
    bool is_virtual = false;
    double rate = 1.0;
    int64_t mono_start_ns = 0;  // host clock: CLOCK_MONOTONIC at start
    int64_t virtual_now_us = 0; // virtual clock: machine time
    int64_t wall_offset_us = 0; // wall clock (µs since 1970) at machine time 0
    int64_t step_us = 10000;
    std::vector<clock_event> events;
    uint64_t next_order = 0;
    bool started = false;
};

clock_state clk;

int64_t host_mono_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

int64_t host_wall_us() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

// The wall clock in microseconds of the local time given, under the host's TZ rules.
bool local_to_wall_us(const char *local, int64_t *out) {
    struct tm tm;
    if (!clock_parse_local(local, &tm))
        return false;
    // mktime's -1 can also be a real time: at UTC+1, 1970-01-01T00:59:59 is one second before the
    // epoch. Clearing errno first keeps an old error from rejecting it.
    errno = 0;
    time_t t = mktime(&tm);
    if (t == (time_t)-1 && errno != 0)
        return false;
    *out = (int64_t)t * 1000000;
    return true;
}

// Machine time restarts at 0 here, so the host's wall time at this moment is itself the offset.
// Pending events are dropped; step_us and next_order carry over.
void start_host(double rate) {
    clk.is_virtual = false;
    clk.rate = rate;
    clk.mono_start_ns = host_mono_ns();
    clk.wall_offset_us = host_wall_us();
    clk.events.clear();
    clk.started = true;
}

void ensure_started() {
    if (!clk.started)
        start_host(1.0);
}

// Runs the scripted events due up to target, then leaves the clock at target.
void virtual_move_to(int64_t target_us) {
    // Each pass searches afresh, because a callback may schedule further events and so invalidate
    // iterators. With target 10000 and events at 7000 and 4000, the one at 4000 runs first.
    for (;;) {
        auto due = clk.events.end();
        for (auto it = clk.events.begin(); it != clk.events.end(); ++it) {
            if (it->when_us > target_us)
                continue;
            if (due == clk.events.end() || it->when_us < due->when_us ||
                (it->when_us == due->when_us && it->order < due->order))
                due = it;
        }
        if (due == clk.events.end())
            break;
        // Copied and erased before the call, so the callback can change the list and the event
        // cannot run twice.
        clock_event ev = *due;
        clk.events.erase(due);
        // An overdue event runs at the present time; the clock is not set back to it.
        if (ev.when_us > clk.virtual_now_us)
            clk.virtual_now_us = ev.when_us;
        ev.callback(ev.arg);
    }
    // A callback may itself have moved the clock beyond the target, and time must not go back.
    if (target_us > clk.virtual_now_us)
        clk.virtual_now_us = target_us;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int two_digits(const char *s) {
    if (s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9')
        return -1;
    return (s[0] - '0') * 10 + (s[1] - '0');
}

} // namespace

bool clock_parse_local(const char *s, struct tm *out) {
    if (!s || std::strlen(s) != 19)
        return false;
    if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
        return false;
    int y1 = two_digits(s), y2 = two_digits(s + 2);
    int mo = two_digits(s + 5), d = two_digits(s + 8);
    int h = two_digits(s + 11), mi = two_digits(s + 14), se = two_digits(s + 17);
    if (y1 < 0 || y2 < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || se < 0)
        return false;
    int y = y1 * 100 + y2;
    static const int mdays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1970 || mo < 1 || mo > 12 || d < 1)
        return false;
    if (d > mdays[mo - 1] + (mo == 2 && is_leap(y) ? 1 : 0))
        return false;
    if (h > 23 || mi > 59 || se > 59)
        return false;
    std::memset(out, 0, sizeof *out);
    out->tm_year = y - 1900;
    out->tm_mon = mo - 1;
    out->tm_mday = d;
    out->tm_hour = h;
    out->tm_min = mi;
    out->tm_sec = se;
    // Leaves it to mktime to work out whether daylight saving applies on that date.
    out->tm_isdst = -1;
    return true;
}

int64_t clock_now_us(void) {
    ensure_started();
    if (clk.is_virtual)
        return clk.virtual_now_us;
    int64_t elapsed_ns = host_mono_ns() - clk.mono_start_ns;
    // At real time the sum stays in integers; a double no longer holds every nanosecond after
    // about 104 days.
    if (clk.rate == 1.0)
        return elapsed_ns / 1000;
    return (int64_t)((double)elapsed_ns * clk.rate / 1000.0);
}

// Replaces the whole state, so scheduled events and a changed step are lost. A start that does not
// parse puts machine time 0 at the 1970 epoch.
void clock_virtual(const char *local_start) {
    clk = clock_state();
    clk.is_virtual = true;
    clk.started = true;
    if (!local_start || !local_to_wall_us(local_start, &clk.wall_offset_us))
        clk.wall_offset_us = 0;
}

bool clock_is_virtual(void) { return clk.is_virtual; }

void clock_advance_us(int64_t us) {
    if (!clk.is_virtual || us < 0)
        return;
    virtual_move_to(clk.virtual_now_us + us);
}

void clock_set_local(const char *local_time) {
    if (!clk.is_virtual)
        return;
    int64_t wall;
    // Machine time stays put, so scheduled events keep their distance. At machine time 5 s, a jump
    // to wall time 100 s makes the offset 95 s.
    if (local_to_wall_us(local_time, &wall))
        clk.wall_offset_us = wall - clk.virtual_now_us;
}

void clock_set_step_us(int64_t us) {
    if (us > 0)
        clk.step_us = us;
}

void clock_empty_poll(void) {
    if (!clk.is_virtual)
        return;
    int64_t target = clk.virtual_now_us + clk.step_us;
    // The target shrinks to the earliest event: from 0 with step 10000, events at 7000 and 3000
    // give 3000. An overdue event gives the present time, so it runs without time moving.
    for (const clock_event &ev : clk.events)
        if (ev.when_us < target)
            target = ev.when_us > clk.virtual_now_us ? ev.when_us : clk.virtual_now_us;
    virtual_move_to(target);
}

int64_t clock_next_second_us(void) {
    // Read before the offset, since a first reading may start the clock and set it.
    int64_t now = clock_now_us();
    int64_t wall = now + clk.wall_offset_us;
    int64_t into = wall % 1000000;
    // The remainder is negative before 1970: -300000 becomes 700000, leaving 300000 to go. Exactly
    // on a second, the answer is a full second ahead.
    if (into < 0)
        into += 1000000;
    return now + (1000000 - into);
}

int64_t clock_host_us_until(int64_t machine_us) {
    int64_t left = machine_us - clock_now_us();
    if (left <= 0)
        return 0;
    double host = (double)left / clk.rate;
    // Adding 1 keeps a wait from ending early: 1000 left at rate 2 gives 501. The cap keeps a tiny
    // rate from overflowing the conversion.
    return host > 9.0e15 ? INT64_MAX / 2 : (int64_t)host + 1;
}

// Events run only as the virtual clock moves, and starting either clock discards them, so choose
// the clock first.
void clock_at_us(int64_t when_us, void (*callback)(void *), void *arg) {
    if (!callback)
        return;
    clk.events.push_back({when_us, clk.next_order++, callback, arg});
}

bool clock_configure(const char *start_or_null, double rate) {
    // Written as a negation so that NaN is refused too.
    if (!(rate > 0.0))
        return false;
    int64_t wall = 0;
    // Parsed before start_host, so a bad start time leaves the running clock untouched.
    if (start_or_null && *start_or_null && !local_to_wall_us(start_or_null, &wall))
        return false;
    start_host(rate);
    if (start_or_null && *start_or_null)
        clk.wall_offset_us = wall;
    return true;
}

int64_t clock_wall_us(void) { return clock_now_us() + clk.wall_offset_us; }

double clock_rate(void) { return clk.rate; }

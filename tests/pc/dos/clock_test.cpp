// The machine's clock: the virtual clock of the tests, and the host clock's start and rate.
#include <gtest/gtest.h>
#include <time.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/devices/clock.h"
#include "pc/devices/cpu.h"
#include "pc/dos/dos.h"
#include "pc/dos/dostime.h"
#include "pc/dos/rttime.h"
#include "tests/support/pc/test_machine.h"

namespace {

// Checks the virtual clock by exact sums from a start value, and the host clock by bounds, since
// real time can't be foretold to the microsecond. The fixture sets the zone to UTC and boots the
// machine before a test starts. Texts come from now_text, which reads the date and then the time.
// On the virtual clock both reads are polls that move it a step, so the expected hundredths depend
// on the number and order of earlier calls.
std::string now_text() {
    struct dosdate_t d;
    struct dostime_t t;
    dos_getdate(&d);
    dos_gettime(&t);
    char buf[40];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %d %02d:%02d:%02d.%02d", d.year, d.month, d.day, d.dayofweek,
             t.hour, t.minute, t.second, t.hsecond);
    return buf;
}

class Clock : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the boot so that the machine starts under UTC; this also undoes the zone that
        // LocalTimeFollowsTheTimeZone leaves behind.
        setenv("TZ", "UTC", 1);
        tzset();
        pc_boot_test();
    }
};

TEST_F(Clock, VirtualClockMovesOnlyOnPollsAndDelays) {
    ASSERT_TRUE(clock_is_virtual());
    int64_t start = clock_now_us();
    EXPECT_EQ(start, clock_now_us()) << "reading the machine time is no poll";
    struct dostime_t t;
    dos_gettime(&t);
    EXPECT_EQ(21, t.hour);
    EXPECT_EQ(5, t.minute);
    EXPECT_EQ(0, t.second);
    EXPECT_EQ(start + 10000, clock_now_us()) << "a DOS time read finds nothing and moves on";
    clock_empty_poll();
    EXPECT_EQ(start + 20000, clock_now_us());
    clock_set_step_us(1000);
    uint32_t ms = rt_millis();
    EXPECT_EQ(ms + 1, rt_millis());
    delay(1500);
    // 20000 from the two polls at the old step of 10000, 2000 from two rt_millis calls at the new
    // step of 1000, and 1500 ms of delay.
    EXPECT_EQ(start + 20000 + 2000 + 1500000, clock_now_us());
    // 1.522 s have passed since 21:05:00; 183 s more make 184.522 s, which is 21:08:04.52.
    clock_advance_us(183000000);
    dos_gettime(&t);
    EXPECT_EQ(8, t.minute);
    EXPECT_EQ(4, t.second);
    EXPECT_EQ(52, t.hsecond);
}

struct event_log {
    std::string text;
    int64_t at[3];
    int n = 0;
};

void note_event(void *arg) {
    auto *log = (event_log *)arg;
    log->at[log->n++] = clock_now_us();
}

TEST_F(Clock, ScriptedEventsStopThePollAndRunInOrder) {
    event_log log;
    int64_t t0 = clock_now_us();
    // The later event is scheduled first, to show that the due time decides and not the order of
    // the calls.
    clock_at_us(t0 + 25000, note_event, &log);
    clock_at_us(t0 + 3000, note_event, &log);
    clock_empty_poll();
    EXPECT_EQ(t0 + 3000, clock_now_us()) << "to the event due sooner than the step";
    ASSERT_EQ(1, log.n);
    EXPECT_EQ(t0 + 3000, log.at[0]);
    // The next event is 22000 us away, so this poll moves the full step: 3000 + 10000 = 13000.
    clock_empty_poll();
    EXPECT_EQ(t0 + 13000, clock_now_us());
    delay(100);
    ASSERT_EQ(2, log.n) << "a delay runs the events it passes";
    EXPECT_EQ(t0 + 25000, log.at[1]);
    EXPECT_EQ(t0 + 113000, clock_now_us());
}

TEST_F(Clock, MidnightAndTheDateServices) {
    clock_set_local("1996-12-31T23:59:59");
    EXPECT_EQ("1996-12-31 2 23:59:59.01", now_text()) << "the date read moved the clock a step";
    // The time read left the clock at 23:59:59.02. 1.5 s more give 00:00:00.52, and the next date
    // read makes that .53.
    clock_advance_us(1500000);
    EXPECT_EQ("1997-01-01 3 00:00:00.53", now_text());
    union REGS r = {};
    r.h.ah = 0x2A;
    int86(0x21, &r, &r);
    EXPECT_EQ(1997, r.x.cx);
    EXPECT_EQ(1, r.h.dh);
    EXPECT_EQ(1, r.h.dl);
    EXPECT_EQ(3, r.h.al);
    r = {};
    r.h.ah = 0x2C;
    // The last text left .54 and service 2Ah added a step, so DL holds 55.
    int86(0x21, &r, &r);
    EXPECT_EQ(0, r.h.ch);
    EXPECT_EQ(0, r.h.cl);
    EXPECT_EQ(0, r.h.dh);
    EXPECT_EQ(55, r.h.dl);
    EXPECT_EQ(852076800, rt_time()) << "1997-01-01T00:00:00 UTC";
}

TEST_F(Clock, LocalTimeFollowsTheTimeZone) {
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
    clock_virtual("1996-07-04T12:00:00");
    EXPECT_EQ(836496000, rt_time()) << "12:00 EDT is 16:00 UTC";
    struct tm tm;
    rt_localtime(836496000, &tm);
    EXPECT_EQ(12, tm.tm_hour);
    char buf[64];
    // Takes the environment's locale: the English names must come out whatever it is.
    setlocale(LC_ALL, "");
    EXPECT_EQ(24u, rt_strftime(buf, sizeof buf, "%a %b %d %H:%M:%S %Y", &tm));
    EXPECT_STREQ("Thu Jul 04 12:00:00 1996", buf);
    setlocale(LC_ALL, "C");
}

TEST_F(Clock, HostClockStartsWhereToldAndRunsAtItsRate) {
    ASSERT_TRUE(clock_configure("2001-02-03T04:05:06", 100.0));
    EXPECT_FALSE(clock_is_virtual());
    EXPECT_EQ(981173106, rt_time());
    uint32_t before = rt_millis();
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    delay(5000); // 50 ms of host time
    clock_gettime(CLOCK_MONOTONIC, &end);
    double host_ms = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
    EXPECT_GE(rt_millis() - before, 5000u);
    // Far above the expected 50 ms to allow for a busy host, yet well below the 5 s of a delay at
    // rate 1.
    EXPECT_LT(host_ms, 1000.0);
    EXPECT_GE(rt_time(), 981173111);

    EXPECT_FALSE(clock_configure("2001-02-30T04:05:06", 1.0));
    EXPECT_FALSE(clock_configure(nullptr, 0.0));
    ASSERT_TRUE(clock_configure(nullptr, 1.0));
    int64_t host_now = (int64_t)time(nullptr);
    // The two reads may fall on either side of a second's change, so a difference of 1 is allowed.
    EXPECT_LE(std::llabs(rt_time() - host_now), 1);
}

} // namespace

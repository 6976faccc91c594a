// The machine line and the machine as a whole: pollers, noted signals, what counts as
// activity, the idle wait on the host clock, and refused settings.
#include "fixture.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "pc/base/pacing.h"
#include "pc/base/settings.h"
#include "pc/devices/cga.h"
#include "pc/devices/clock.h"
#include "pc/devices/mem.h"
#include "pc/devices/pic.h"
#include "pc/devices/ports.h"
#include "pc/dos/dos.h"
#include "pc/dos/rttime.h"
#include "pc/host/host.h"
#include "tests/support/pc/test_line.h"

namespace {

int polls, nested_polls, handled_in_poll, handled;
bool in_poll;

void device_handler(REGS *) {
    handled++;
    if (in_poll)
        handled_in_poll++;
    pic_set_irq(4, false);
    outportb(0x20, 0x20);
}

// A device's poller raises its line and reads a port before it is done: the interrupt
// waits until the poller has finished, and the poller doesn't run again from inside.
void poller(void) {
    if (in_poll)
        nested_polls++;
    in_poll = true;
    if (++polls == 1)
        pic_set_irq(4, true);
    inportb(0x80);
    outportb(0x80, 0);
    in_poll = false;
}

using LineTest = machine_test;

TEST_F(LineTest, PollersRunOnceAtEveryCallAndNeverNested) {
    polls = nested_polls = handled = handled_in_poll = 0;
    setvect(0x0C, device_handler);
    outportb(0x21, 0xA8);
    pc_register_poller(poller);
    pc_register_poller(poller);
    inportb(0x80);
    getvect(0x10);
    EXPECT_GE(polls, 2); // the handler's own port write ran the line too
    EXPECT_EQ(nested_polls, 0);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(handled_in_poll, 0);
}

int slept_polls;
void count_poll(void) { slept_polls++; }

// A delay sleeps in slices of at most 50 ms and makes a few entries only: each slice still
// makes the host's look, so the local screen shows what came just before (the door's
// farewell) and the sysop's keys are taken, whatever the entry count.
TEST_F(LineTest, ADelayMakesTheHostsLookAtEverySlice) {
    clock_configure(nullptr, 1.0);
    pc_register_poller(count_poll);
    inportb(0x80); // a look now: the count starts afresh
    slept_polls = 0;
    delay(160);
    EXPECT_GE(slept_polls, 3);
}

TEST_F(LineTest, WhatCountsAsActivity) {
    struct {
        const char *name;
        void (*action)();
        bool counts;
    } cases[] = {
        {"port write", [] { outportb(0x80, 1); }, true},
        {"port read", [] { inportb(0x3F8); }, false},
        {"CGA mode register", [] { outportb(CGA_MODE, 0x25); }, false},
        {"teletype", [] { call(0x10, 0x0E41); }, true},
        {"cursor read", [] { call(0x10, 0x0300); }, false},
        {"DOS time", [] { call(0x21, 0x2C00); }, false},
        {"waiting key", [] { bios_key_push('a', 0x1E); }, true},
        {"key poll", [] { call(0x16, 0x0100); }, false},
        {"setvect", [] { setvect(0x60, getvect(0x61)); }, true},
    };
    for (auto &c : cases) {
        uint32_t before = pc_activity_count();
        c.action();
        EXPECT_EQ(pc_activity_count() != before, c.counts) << c.name;
    }
}

int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
        .count();
}

void empty_polls(int n, pc_poll_kind kind = PC_POLL_INPUT) {
    for (int i = 0; i < n; i++)
        pc_empty_poll(kind);
}

TEST_F(LineTest, OnTheHostClockTheProgramIdlesOnlyAfterARunOfEmptyPolls) {
    clock_configure(nullptr, 1.0);
    outportb(0x80, 1);
    empty_polls(PC_IDLE_RUN - 1);
    outportb(0x80, 1); // activity starts the run anew
    empty_polls(PC_IDLE_RUN - 1);
    EXPECT_EQ(pc_idle_waits, 0u);

    // A wait for input lasts until the next whole second of the DOS clock.
    auto t0 = std::chrono::steady_clock::now();
    pc_idle();
    EXPECT_EQ(pc_idle_waits, 1u);
    EXPECT_EQ(pc_idle_wakeups, 0u);
    EXPECT_LE(elapsed_ms(t0), 1500);
    EXPECT_GT(clock_next_second_us() - clock_now_us(), 500000) << "woken just past the whole second";

    // Bytes handed to the program: it may be taking them from a ring of its own.
    pc_received(4);
    empty_polls(PC_IDLE_RUN + 4 * PC_IDLE_RUN_PER_BYTE - 1);
    EXPECT_EQ(pc_idle_waits, 1u);

    // Something pending: a key in the buffer keeps the program awake.
    bios_key_push('a', 0x1E);
    empty_polls(10 * PC_IDLE_RUN);
    EXPECT_EQ(pc_idle_waits, 1u);
    call(0x16, 0x0000);

    // A wake-up ends the wait at once (the bytes handed count until the program has idled);
    // a loop on a port's status waits a timer tick at most.
    empty_polls(PC_IDLE_RUN + 4 * PC_IDLE_RUN_PER_BYTE - 1);
    pc_wake();
    t0 = std::chrono::steady_clock::now();
    pc_idle();
    EXPECT_EQ(pc_idle_waits, 2u);
    EXPECT_EQ(pc_idle_wakeups, 1u);
    // Unwoken it would sleep on to the next whole second, more than half a second away.
    EXPECT_LT(elapsed_ms(t0), 300);
    inportb(0x80); // takes the news
    empty_polls(PC_IDLE_RUN, PC_POLL_PORT);
    EXPECT_EQ(pc_idle_waits, 3u);
    EXPECT_LT(elapsed_ms(t0), 500);
}

// A line's descriptor with input on its way ends the idle wait at once, beside the line's own
// thread; one that stays readable while nothing is handed over (a line not reading for want
// of room) is left out of the next wait, so it cannot keep the machine awake.
TEST_F(LineTest, TheIdleWaitWakesWithALinesInputButNeverSpinsOnIt) {
    clock_configure(nullptr, 1.0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    test_line *line = serial_test_line(1);
    line->input_wait_fd = fds[0];
    empty_polls(PC_IDLE_RUN - 1);
    pc_idle();
    EXPECT_EQ(pc_idle_wakeups, 0u) << "an empty descriptor woke the wait";

    ASSERT_EQ(write(fds[1], "k", 1), 1);
    auto t0 = std::chrono::steady_clock::now();
    empty_polls(PC_IDLE_RUN);
    EXPECT_EQ(pc_idle_wakeups, 1u);
    EXPECT_LT(elapsed_ms(t0), 300);
    // Nothing came of it: the next wait sleeps on to the whole second, and the one after
    // watches the descriptor again.
    empty_polls(PC_IDLE_RUN);
    EXPECT_EQ(pc_idle_waits, 3u);
    EXPECT_EQ(pc_idle_wakeups, 1u);
    empty_polls(PC_IDLE_RUN);
    EXPECT_EQ(pc_idle_wakeups, 2u);
    line->input_wait_fd = -1;
    close(fds[0]);
    close(fds[1]);
}

int hangups;
void on_hangup(void) { hangups++; }

struct exited {
    int code;
};
void throw_exit(int code) { throw exited{code}; }

int exit_routine_runs;
void signalled_exit_routine(void) {
    exit_routine_runs++;
    raise(SIGTERM); // no second exit from here
    inportb(0x80);
}

TEST_F(LineTest, NotedSignalsAreActedOnAtTheNextCall) {
    host_signals_install();
    hangups = 0;
    pc_set_hangup_handler(on_hangup);
    raise(SIGHUP);
    EXPECT_EQ(hangups, 0);
    inportb(0x80);
    EXPECT_EQ(hangups, 1);

    char dump[] = "/tmp/core_dump_XXXXXX";
    int fd = mkstemp(dump);
    ASSERT_GE(fd, 0);
    close(fd);
    unlink(dump);
    pc_config.screen_dump = dump;
    raise(SIGUSR1);
    inportb(0x80);
    EXPECT_EQ(access(dump, F_OK), 0);
    unlink(dump);

    exit_routine_runs = 0;
    dos_atexit(signalled_exit_routine);
    dos_set_exit_hook(throw_exit);
    raise(SIGTERM);
    int code = -1;
    try {
        inportb(0x80);
    } catch (const exited &e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(exit_routine_runs, 1);
    pc_test_expect_no_exit();
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
}

// The emulated megabyte costs the host only the pages written: a built machine has its
// vector table, BIOS data area, blank screen pages and service entry points, and memory a
// program wrote before the machine was built again reads as zero and is given back.
TEST(BootTest, TheMachineHoldsOnlyThePagesItWrote) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t pages = (PC_MEM_SIZE + PC_MEM_SLACK + page - 1) / page;
    auto resident = [&] {
        std::vector<unsigned char> in(pages);
        EXPECT_EQ(mincore(pc_memory, PC_MEM_SIZE + PC_MEM_SLACK, in.data()), 0);
        size_t n = 0;
        for (unsigned char c : in)
            n += c & 1;
        return n;
    };
    pc_boot_test();
    for (uint16_t seg = 0x1000; seg < 0x9000; seg += 0x100)
        pokeb(seg, 0, 0x55);
    pc_boot_test();
    EXPECT_EQ(peekb(0x5000, 0), 0);
    EXPECT_LE(resident(), (size_t)16) << "of " << pages << " pages";
}

TEST(BootTest, AnUnusableSettingIsRefusedWithOneLineAndCode1) {
    EXPECT_EXIT(
        {
            setenv("PC_VIDEO", "hercules", 1);
            pc_boot();
            std::exit(0);
        },
        testing::ExitedWithCode(1), "PC_VIDEO");
}

TEST(BootTest, TheMachineIsBuiltFromTheEnvironment) {
    setenv("PC_VIDEO", "mda", 1);
    setenv("PC_MULTITASKER", "os2-2.1", 1);
    setenv("PC_CONSOLE", "none", 1);
    setenv("PC_CLOCK_START", "2001-02-03T04:05:06", 1);
    setenv("PC_COM1", "none", 1);
    setenv("PC_COM2", "none", 1);
    setenv("PC_COM3", "none", 1);
    setenv("PC_COM4", "none", 1);
    pc_boot();
    EXPECT_EQ(bios_video_mode(), 7);
    EXPECT_EQ(call(0x21, 0x3000).h.al, 20);
    REGS r = call(0x21, 0x2C00);
    EXPECT_EQ(r.h.ch, 4);
    EXPECT_EQ(r.h.cl, 5);
    EXPECT_FALSE(host_terminal_present());
}

} // namespace

// The idle and pacing rules, seen from the program's side: loops as the kit writes them
// (waiting for a key, for THR, for CTS; taking a paste; a flood it does not take) run
// against the rules the machine follows, on a clock of their own, and what the machine does
// with each (when it sleeps, what wakes it, how fast a paste comes in) is checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pc/base/pacing.h"

namespace {

const int64_t SECOND_US = 1000000;

// The BIOS tick count's next change after t (18.2 a second, from 1193182 Hz / 65536).
int64_t next_tick_us(int64_t t) {
    int64_t ticks = t * 1193182 / (65536LL * 1000000);
    return ((ticks + 1) * 65536LL * 1000000 + 1193181) / 1193182;
}

enum class wake { never, second, tick, due };
const char *wake_name(wake w) {
    switch (w) {
    case wake::never: return "never sleeps";
    case wake::second: return "the next second";
    case wake::tick: return "the next tick";
    case wake::due: return "the next byte";
    }
    return "?";
}

struct loop_row {
    const char *loop;
    // A pass of the loop: its empty polls of the keyboard and of a port's status, whether it
    // writes a port, and whether something waits for it that it never takes. A pass takes a
    // microsecond, and takes one byte of what it was handed.
    int input_polls, port_polls;
    bool writes, leaves_pending;
    // The caller's bytes, sent at once at the start, at the speed the program set; through the
    // FOSSIL driver, whose buffer the machine sees, or the UART, whose interrupt handler moves
    // them into the program's own ring at once. read: the bytes of the caller's read the
    // line's thread saw.
    int paste;
    uint32_t rate;
    bool fossil;
    size_t read;
    // What the machine must do: the empty polls before the first sleep, what ends it, the
    // sleeps in three seconds (-1: not counted), when the paste's last byte reaches the
    // program (from that to two microseconds later), whether the line's thread looks for the
    // program's answer.
    uint32_t sleeps_after;
    wake wakes_at;
    int sleeps_in_3s;
    int64_t paste_done_us;
    bool answer_awaited;
};

std::string name(const loop_row &r) { return r.loop; }

struct outcome {
    uint32_t first_run = 0;
    wake first_wake = wake::never;
    int sleeps = 0;
    int held_at_a_sleep = 0; // the most the program held of what it was handed when it slept
    int64_t paste_done_us = -1;
};

outcome run_loop(const loop_row &r) {
    outcome o;
    pc_idle_run run;
    serial_pace pace;
    uint32_t activity = 0;
    int in_line = r.paste, held = 0;
    for (int64_t t = 0; t < 3 * SECOND_US; t++) {
        // The machine's entry: what the pace lets through comes in (an interrupt, activity).
        if (in_line > 0) {
            size_t room = r.fossil ? 2048 - held : 16;
            size_t n =
                pace.allowed(r.rate, r.fossil ? FOSSIL_RX_BURST : 16, std::min(room, (size_t)in_line), t);
            if (n > 0) {
                pace.took(n);
                in_line -= (int)n;
                held += (int)n;
                activity++;
                pc_idle_received(&run, n);
                if (in_line == 0)
                    o.paste_done_us = t;
            }
        }
        if (r.writes)
            activity++;
        if (held > 0)
            held--;
        for (int i = 0; i < r.input_polls + r.port_polls; i++) {
            if (!pc_idle_poll(&run, activity, i < r.input_polls))
                continue;
            pc_idle_view view;
            view.next_tick_us = next_tick_us(t);
            view.next_second_us = (t / SECOND_US + 1) * SECOND_US;
            view.pending = r.leaves_pending || (r.fossil && held > 0);
            if (in_line > 0) {
                int64_t due = pace.next_due_us(r.rate);
                if (due <= t)
                    view.pending = true;
                else
                    view.due_us = due;
            }
            int64_t until;
            if (!pc_idle_sleep(run, view, &until))
                continue;
            if (o.sleeps++ == 0) {
                o.first_run = run.empty;
                o.first_wake = until == view.due_us           ? wake::due
                               : until == view.next_second_us ? wake::second
                               : until == view.next_tick_us   ? wake::tick
                                                              : wake::never;
            }
            o.held_at_a_sleep = std::max(o.held_at_a_sleep, held);
            t = std::max(t, until);
            pc_idle_slept(&run, activity);
        }
    }
    return o;
}

const int64_t BYTE_38400_US = 10 * SECOND_US / 38400; // 260.4: ten bits a character

// clang-format off
const loop_row loops[] = {
    // loop                                          in port writes pend  paste rate   fossil read  after            wakes         in 3 s  done                        answer
    {"a key: the keyboard polled",                    1, 0, false, false,   0, 38400, false,   1, 16,               wake::second,   3,     -1,                          true},
    {"an arrow key: its three bytes in one read",     1, 0, false, false,   0, 38400, false,   3, 16,               wake::second,   3,     -1,                          true},
    {"THR: the line status polled",                   0, 1, false, false,   0, 38400, false,   0, 16,               wake::tick,     55,    -1,                          false},
    {"CTS: the modem status polled",                  0, 1, false, false,   0, 38400, false,   0, 16,               wake::tick,     55,    -1,                          false},
    {"a key or the carrier: keyboard and modem",      1, 1, false, false,   0, 38400, false,   0, 16,               wake::second,   3,     -1,                          false},
    {"a screen sent: a port written every pass",      1, 1, true,  false,   0, 38400, false,   0, 0,                wake::never,    0,     -1,                          false},
    {"a paste at 38400 bps, four polls a byte",       2, 2, false, false,  64, 38400, false,  64, 16 + 8 * 16,      wake::due,      -1,    48 * 10 * SECOND_US / 38400, false},
    {"a paste to a port set to 2400 bps",             2, 2, false, false,  64, 2400,  false,  64, 16 + 8 * 16,      wake::due,      -1,    48 * 10 * SECOND_US / 38400, false},
    {"a paste at 115200 bps",                         2, 2, false, false,  64, 115200, false, 64, 16 + 8 * 16,      wake::due,      -1,    48 * 10 * SECOND_US / 115200, false},
    {"a paste through the FOSSIL driver",             2, 2, false, false, 200, 38400, true,  200, 16 + 8 * 128,     wake::due,      -1,    72 * 10 * SECOND_US / 38400, false},
    {"a flood not taken while THR is polled",         0, 1, false, true,    0, 38400, false, 4096, 16 + 4096,       wake::tick,     -1,    -1,                          false},
    {"a flood not taken while a key is waited for",   1, 0, false, true,    0, 38400, false, 4096, 16 + 4096,       wake::tick,     -1,    -1,                          false},
};
// clang-format on

TEST(Pacing, KitLoopsSleepWakeAndArePacedAsTheMachineMust) {
    for (const loop_row &r : loops) {
        outcome o = run_loop(r);
        EXPECT_EQ(o.first_run, r.sleeps_after) << name(r) << ": empty polls before the first sleep";
        EXPECT_EQ(o.first_wake, r.wakes_at)
            << name(r) << ": woke at " << wake_name(o.first_wake) << ", not " << wake_name(r.wakes_at);
        if (r.sleeps_in_3s >= 0) {
            EXPECT_EQ(o.sleeps, r.sleeps_in_3s) << name(r) << ": sleeps in three seconds";
        }
        if (r.paste > 0) {
            EXPECT_EQ(o.held_at_a_sleep, 0) << name(r) << ": slept holding bytes it was handed";
            EXPECT_GE(o.paste_done_us, r.paste_done_us) << name(r) << ": the paste came faster than the line";
            EXPECT_LE(o.paste_done_us, r.paste_done_us + 2)
                << name(r) << ": the paste came slower than the line";
        }
        EXPECT_EQ(line_answer_awaited(r.read), r.answer_awaited)
            << name(r) << ": the line's look for an answer";
    }
}

// The first bytes of a quiet line come at once, a burst's worth, then one each character
// time (ten bits); never more than the port has room for.
TEST(Pacing, AQuietLineBringsABurstAtOnceThenOneByteEachCharacterTime) {
    serial_pace pace;
    int64_t t = 5 * SECOND_US;
    EXPECT_EQ(pace.allowed(38400, 16, 100, t), 16u);
    pace.took(16);
    EXPECT_EQ(pace.allowed(38400, 16, 100, t), 0u);
    EXPECT_EQ(pace.next_due_us(38400), t + BYTE_38400_US + 1);
    EXPECT_EQ(pace.allowed(38400, 16, 100, t + 10 * BYTE_38400_US + 5), 10u);
    EXPECT_EQ(pace.allowed(38400, 16, 4, t + SECOND_US), 4u) << "more than the room the port has";
}

// A program that was handed more than a line's ring holds counts as idle after the run for
// that many bytes, not for all it was handed; and activity starts the run anew.
TEST(Pacing, TheBytesHandedLengthenTheRunUpToTheirCap) {
    pc_idle_run run;
    pc_idle_received(&run, 3000);
    pc_idle_received(&run, 3000);
    const uint32_t needed = 16 + 8 * 4096; // the run for as many bytes as a line's ring holds
    for (uint32_t i = 1; i < needed; i++)
        ASSERT_FALSE(pc_idle_poll(&run, 0, true)) << "idle after " << i << " polls";
    EXPECT_TRUE(pc_idle_poll(&run, 0, true));
    EXPECT_FALSE(pc_idle_poll(&run, 1, true)) << "activity did not start the run anew";
    EXPECT_EQ(run.empty, 1u);
}

} // namespace

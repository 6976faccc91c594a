// Shared fixture of the terminal tests: a fresh test machine with a local call on it, the
// screen read back cell by cell, keys pushed now or at a machine time, and exits caught.
#ifndef TESTS_KIT_TERMINAL_TERMINAL_H
#define TESTS_KIT_TERMINAL_TERMINAL_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/ansi.h"
#include "kit/callrec.h"
#include "kit/textui.h"
#include "kit/video.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/dosfile.h"
#include "pc/machine.h"
#include "pc/mem.h"
#include "pc/rtlib.h"

namespace terminal {

struct program_exit {
    int code;
};

inline void throw_exit(int code)
{
    throw program_exit{code};
}

inline uint8_t ch_at(int row, int col)
{
    return peekb(UIDisplaySeg, (uint16_t)((row - 1) * 160 + (col - 1) * 2));
}

inline uint8_t attr_at(int row, int col)
{
    return peekb(UIDisplaySeg, (uint16_t)((row - 1) * 160 + (col - 1) * 2 + 1));
}

inline std::string row_text(int row, int from = 1, int to = 80)
{
    std::string s;
    for (int c = from; c <= to; c++)
        s += (char)ch_at(row, c);
    return s;
}

inline std::string screen_text(int from_row = 1, int to_row = 25)
{
    std::string s;
    for (int r = from_row; r <= to_row; r++)
        s += row_text(r) + "\n";
    return s;
}

// Seconds of machine time since the test began.
inline double seconds_now(int64_t since_us)
{
    return (double)(clock_now_us() - since_us) / 1e6;
}

// Keys that arrive while the program waits: pushed into the BIOS buffer when the virtual
// clock reaches their time.
struct timed_key {
    uint8_t ch, scan;
};

inline void push_timed_key(void *arg)
{
    timed_key *k = (timed_key *)arg;
    bios_key_push(k->ch, k->scan);
}

inline void key_at(int64_t when_us, uint8_t ch, uint8_t scan)
{
    static timed_key keys[64];
    static int used;
    timed_key *k = &keys[used++ % 64];
    *k = {ch, scan};
    clock_at_us(when_us, push_timed_key, k);
}

inline void push_text(const char *text)
{
    for (; *text; text++)
        bios_key_push((uint8_t)*text, 0);
}

// Scan codes of the local keys the tests press.
enum : uint8_t {
    SCAN_ALT_D = 0x20, SCAN_F6 = 0x40, SCAN_F7 = 0x41, SCAN_F8 = 0x42, SCAN_F9 = 0x43,
    SCAN_F10 = 0x44, SCAN_HOME = 0x47, SCAN_UP = 0x48,
};

// A local call by a caller with ANSI, logged on at the moment the machine starts
// (21:05:00), with an hour to go and the status bar on.
struct Terminal : ::testing::Test {
    int64_t start_us = 0;

    void SetUp() override
    {
        pc_boot_test();
        UIInitialize();
        dos_set_exit_hook(throw_exit);
        TDAnsiColor = 1;
        TDBaudRate = 0;
        TDFOSSIL = 0;
        TDMinutesLeft = 60;
        TDSecurityLevel = 30;
        timeonh = 21;
        timeonm = 5;
        timeons = 0;
        statusline = 1;
        help = 0;
        chat = 0;
        rt_strlcpy(TDUserName, "Ada Lovelace", sizeof TDUserName);
        rt_strlcpy(TDDoorName, "Lumrick Quote", sizeof TDDoorName);
        UIFore = 7;
        UIBack = 0;
        UIFill(1, 1, 25, 80, ' ', 7);
        UICursorMove(1, 1);
        start_us = clock_now_us();
    }

    void TearDown() override { dos_set_exit_hook(nullptr); }

    int64_t at_s(double seconds) const { return start_us + (int64_t)(seconds * 1e6); }
};

} // namespace terminal

#endif

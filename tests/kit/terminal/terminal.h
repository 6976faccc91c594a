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
#include "pc/devices/clock.h"
#include "pc/devices/mem.h"
#include "pc/dos/dos.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/rtlib.h"
#include "pc/firmware/bios.h"
#include "pc/machine.h"
#include "tests/support/kit_call.h"

namespace terminal {

using kit_call::attr_at;
using kit_call::ch_at;
using kit_call::program_exit;
using kit_call::row_text;
using kit_call::throw_exit;

inline std::string screen_text(int from_row = 1, int to_row = 25) {
    std::string s;
    for (int r = from_row; r <= to_row; r++)
        s += row_text(r) + "\n";
    return s;
}

// Seconds of machine time since the test began.
inline double seconds_now(int64_t since_us) { return (double)(clock_now_us() - since_us) / 1e6; }

// Keys that arrive while the program waits: pushed into the BIOS buffer when the virtual
// clock reaches their time.
struct timed_key {
    uint8_t ch, scan;
};

inline void push_timed_key(void *arg) {
    timed_key *k = (timed_key *)arg;
    bios_key_push(k->ch, k->scan);
}

inline void key_at(int64_t when_us, uint8_t ch, uint8_t scan) {
    static timed_key keys[64];
    static int used;
    timed_key *k = &keys[used++ % 64];
    *k = {ch, scan};
    clock_at_us(when_us, push_timed_key, k);
}

inline void push_text(const char *text) {
    for (; *text; text++)
        bios_key_push((uint8_t)*text, 0);
}

// Scan codes of the local keys the tests press.
enum : uint8_t {
    SCAN_ALT_D = 0x20,
    SCAN_F6 = 0x40,
    SCAN_F7 = 0x41,
    SCAN_F8 = 0x42,
    SCAN_F9 = 0x43,
    SCAN_F10 = 0x44,
    SCAN_HOME = 0x47,
    SCAN_UP = 0x48,
};

// A local call by a caller with ANSI, logged on at the moment the machine starts
// (21:05:00), with an hour to go and the status bar on.
struct Terminal : ::testing::Test {
    int64_t start_us = 0;

    void SetUp() override {
        kit_call::start_local_call();
        start_us = clock_now_us();
    }

    void TearDown() override { kit_call::end_call(); }

    int64_t at_s(double seconds) const { return start_us + (int64_t)(seconds * 1e6); }
};

} // namespace terminal

#endif

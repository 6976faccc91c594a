// Shared fixture of the sysop tests: a fresh test machine with a call on it (local, or a
// caller on the test line), a script of keys from both sides delivered one by one as the
// virtual clock moves, checks run at a point of the script, and the screen read back.
#ifndef TESTS_KIT_SYSOP_FIXTURE_H
#define TESTS_KIT_SYSOP_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/callrec.h"
#include "kit/comm.h"
#include "kit/input.h"
#include "kit/output.h"
#include "kit/status.h"
#include "kit/sysop.h"
#include "kit/textui.h"
#include "kit/video.h"
#include "pc/devices/clock.h"
#include "pc/devices/mem.h"
#include "pc/dos/dos.h"
#include "pc/dos/dospath.h"
#include "pc/dos/rtlib.h"
#include "pc/firmware/bios.h"
#include "pc/machine.h"
#include "tests/support/kit_call.h"
#include "tests/support/pc/test_line.h"

namespace sysop_test {

using kit_call::attr_at;
using kit_call::ch_at;
using kit_call::program_exit;
using kit_call::row_text;
using kit_call::row_trimmed;
using kit_call::throw_exit;

enum : uint8_t { SCAN_ALT_D = 0x20, SCAN_F7 = 0x41, SCAN_F10 = 0x44 };

// One step of a script: a local key, a byte from the caller, a dropped carrier, or checks.
struct step {
    enum kind { SYSOP, CALLER, HANG_UP, CHECK } what;
    uint8_t ch = 0, scan = 0;
    std::function<void()> check;
};

inline std::vector<step> sysop_types(const std::string &text) {
    std::vector<step> s;
    for (char c : text)
        s.push_back({step::SYSOP, (uint8_t)c, 0, nullptr});
    return s;
}

inline std::vector<step> caller_types(const std::string &text) {
    std::vector<step> s;
    for (char c : text)
        s.push_back({step::CALLER, (uint8_t)c, 0, nullptr});
    return s;
}

inline std::vector<step> sysop_key(uint8_t scan) { return {{step::SYSOP, 0, scan, nullptr}}; }

inline std::vector<step> check(std::function<void()> f) { return {{step::CHECK, 0, 0, std::move(f)}}; }

inline std::vector<step> operator+(std::vector<step> a, const std::vector<step> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A call by a caller with ANSI, logged on when the machine starts (21:05:00), with an hour
// to go; local unless made remote.
struct Sysop : ::testing::Test {
    test_line *line = nullptr;
    std::vector<step> script;
    size_t next = 0;
    static constexpr int64_t gap_us = 50000; // a few empty polls between two steps

    void SetUp() override { kit_call::start_local_call(); }

    void TearDown() override { kit_call::end_call(); }

    // The caller on COM1 through the direct path at 2400 bps.
    void remote(int16_t ansi) {
        TDAnsiColor = ansi;
        line = serial_test_line(1);
        TDSerialPort = 1;
        TDBaudRate = 2400;
        port_open = 0;
        TDCommOpen(1);
        TDCommSetPort(2400, 8, 0, 1);
        line->sent.clear();
    }

    std::string sent() const { return line->sent_text(); }

    static void deliver(void *arg) {
        Sysop *t = (Sysop *)arg;
        if (t->next >= t->script.size())
            return;
        const step &s = t->script[t->next++];
        switch (s.what) {
        case step::SYSOP: bios_key_push(s.ch, s.scan); break;
        case step::CALLER: t->line->feed(std::string(1, (char)s.ch)); break;
        case step::HANG_UP: t->line->carrier = false; break;
        case step::CHECK: s.check(); break;
        }
        clock_at_us(clock_now_us() + gap_us, deliver, t);
    }

    // Plays the script while the code under test waits for keys.
    void play(std::vector<step> steps) {
        script = std::move(steps);
        next = 0;
        clock_at_us(clock_now_us() + gap_us, deliver, this);
    }

    bool played() const { return next == script.size(); }

    // Runs the chat on the script; the exit code if the program ended, else -1.
    int chat_on(std::vector<step> steps) {
        play(std::move(steps));
        try {
            TDChat();
        } catch (const program_exit &e) {
            return e.code;
        }
        return -1;
    }
};

} // namespace sysop_test

#endif

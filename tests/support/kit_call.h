// What the kit's unit tests share: a fresh test machine with a local call by an ANSI caller on
// it, the local screen read back cell by cell, and the program's exits caught as exceptions.
#ifndef TESTS_SUPPORT_KIT_CALL_H
#define TESTS_SUPPORT_KIT_CALL_H

#include <cstdint>
#include <string>

#include "kit/callrec.h"
#include "kit/textui.h"
#include "kit/video.h"
#include "pc/devices/mem.h"
#include "pc/dos/dos.h"
#include "pc/dos/rtlib.h"
#include "pc/machine.h"
#include "tests/support/pc/test_machine.h"

namespace kit_call {

struct program_exit {
    int code;
};

inline void throw_exit(int code) { throw program_exit{code}; }

inline uint8_t ch_at(int row, int col) {
    return peekb(UIDisplaySeg, (uint16_t)((row - 1) * 160 + (col - 1) * 2));
}

inline uint8_t attr_at(int row, int col) {
    return peekb(UIDisplaySeg, (uint16_t)((row - 1) * 160 + (col - 1) * 2 + 1));
}

inline std::string row_text(int row, int from = 1, int to = 80) {
    std::string s;
    for (int c = from; c <= to; c++)
        s += (char)ch_at(row, c);
    return s;
}

// The row's text without the blanks at its end.
inline std::string row_trimmed(int row) {
    std::string s = row_text(row);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// A local call by a caller with ANSI, logged on at the moment the machine starts
// (21:05:00), with an hour to go, the status bar on and the local screen blank; every exit
// of the program throws program_exit.
inline void start_local_call() {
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
    TDDropToDOS = nullptr;
    rt_strlcpy(TDUserName, "Ada Lovelace", sizeof TDUserName);
    rt_strlcpy(TDDoorName, "Lumrick Quote", sizeof TDDoorName);
    UIFore = 7;
    UIBack = 0;
    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);
}

inline void end_call() {
    pc_test_expect_no_exit();
    TDDropToDOS = nullptr;
}

} // namespace kit_call

#endif

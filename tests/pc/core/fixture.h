// A fresh test machine for each test, and small helpers to drive it.
#ifndef TESTS_PC_CORE_FIXTURE_H
#define TESTS_PC_CORE_FIXTURE_H

#include <gtest/gtest.h>

#include "pc/devices/cpu.h"
#include "pc/firmware/bios.h"
#include "pc/machine.h"
#include "tests/support/pc/test_machine.h"

class machine_test : public ::testing::Test {
protected:
    void SetUp() override { pc_boot_test(); }
};

// int86 with AX and BX, CX, DX given; the registers after the call.
inline REGS call(int intno, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    REGS r = {};
    r.x.ax = ax;
    r.x.bx = bx;
    r.x.cx = cx;
    r.x.dx = dx;
    int86(intno, &r, &r);
    return r;
}

#endif

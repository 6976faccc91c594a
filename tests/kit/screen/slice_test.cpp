// Multitasker detection and the slice each environment is given back.
#include <gtest/gtest.h>

#include <vector>

#include "kit/slice.h"
#include "pc/devices/cpu.h"
#include "pc/devices/multitasker.h"
#include "tests/support/pc/test_machine.h"

namespace {

// Each handler adds to this list in order of arrival, so comparing it checks both which calls were
// made and their sequence.
std::vector<int> calls; // interrupt * 0x10000 + AX of each call a handler saw

// The interrupt number fills the high half: int 15h with AX = 101Ah is noted as 15101Ah. The
// handlers change no register and so give no answer to the caller.
void note15(union REGS *r) { calls.push_back(0x150000 + r->x.ax); }
void note21(union REGS *r) { calls.push_back(0x210000 + r->x.ax); }
void note2f(union REGS *r) { calls.push_back(0x2F0000 + r->x.ax); }

// After detection, every interrupt a slice could use is replaced by a recorder.
void record_interrupts(void) {
    calls.clear();
    // From here on detection would get no proper answers, so detect_multitasker() has to run
    // before this.
    setvect(0x15, note15);
    setvect(0x21, note21);
    setvect(0x2F, note2f);
}

// Detection and timeslice() are linked by the number in multitasker. DESQview needs three calls in
// this order: onto its own stack, give up the slice, back to the caller's stack. Windows and OS/2
// 2.0 take the single call 1680h on int 2Fh. OS/2 2.1 uses no interrupt here and is counted by
// os2_idle_calls.
TEST(Slice, EachEnvironmentIsFoundAndGivenItsSlice) {
    struct Case {
        const char *name;
        pc_multitasker kind;
        int found;
        std::vector<int> slice_calls;
        uint32_t os2_idles;
    };
    const Case cases[] = {
        {"plain DOS", MT_NONE, 0, {}, 0},
        {"DESQview", MT_DESQVIEW, 1, {0x15101A, 0x151000, 0x151025}, 0},
        {"Windows", MT_WINDOWS, 2, {0x2F1680}, 0},
        {"OS/2 2.0", MT_OS2_20, 3, {0x2F1680}, 0},
        {"OS/2 2.1", MT_OS2_21, 4, {}, 1},
    };
    for (const Case &c : cases) {
        pc_test_config config;
        config.multitasker = c.kind;
        pc_boot_test(config);
        // Cleared by hand, because a detection that finds nothing leaves the old number standing.
        multitasker = 0;
        EXPECT_EQ(detect_multitasker(), c.found) << c.name;
        EXPECT_EQ(multitasker, c.found) << c.name;
        record_interrupts();
        uint32_t idles = os2_idle_calls;
        // Interrupts are off before the slice to show that the OS/2 2.1 way turns them on itself.
        // enable() at the end restores them for the next row.
        disable();
        timeslice();
        EXPECT_EQ(calls, c.slice_calls) << c.name;
        EXPECT_EQ(os2_idle_calls - idles, c.os2_idles) << c.name;
        if (c.os2_idles) {
            EXPECT_TRUE(pc_interrupts_enabled()) << c.name;
        }
        enable();
    }
}

// The checks rank in order: DESQview if its answer is not FFh, then Windows, then the DOS version.
// Windows answers 00h, 01h, 02h, 80h and FFh do not count. From major version 20 on it is OS/2,
// and the minor number alone chooses: below 10 gives 3, otherwise 4, so 30.00 gives 3.
TEST(Slice, ScriptedAnswers) {
    struct Case {
        const char *name;
        int win_al, dv_al, major, minor, found;
    };
    const Case cases[] = {
        {"DESQview wins over Windows", 0x03, 0x00, 6, 22, 1},
        {"Windows 3.1 enhanced", 0x03, 0xFF, 6, 22, 2},
        {"Windows 4", 0x04, 0xFF, 7, 10, 2},
        {"Windows/386 2.x (01h)", 0x01, 0xFF, 6, 22, 0},
        {"Windows/386 2.x (FFh)", 0xFF, 0xFF, 6, 22, 0},
        {"no Windows (80h)", 0x80, 0xFF, 6, 22, 0},
        {"standard mode Windows (02h)", 0x02, 0xFF, 6, 22, 0},
        {"no Windows (00h)", 0x00, 0xFF, 6, 22, 0},
        {"Windows/386 then OS/2 2.0", 0x01, 0xFF, 20, 0, 3},
        {"DOS 20.00", 0x00, 0xFF, 20, 0, 3},
        {"DOS 20.09", 0x00, 0xFF, 20, 9, 3},
        {"DOS 20.10", 0x00, 0xFF, 20, 10, 4},
        {"DOS 20.30", 0x00, 0xFF, 20, 30, 4},
        {"DOS 20.40", 0x00, 0xFF, 20, 40, 4},
        {"DOS 30.00", 0x00, 0xFF, 30, 0, 3},
        {"DOS 10.00", 0x00, 0xFF, 10, 0, 0},
        {"DOS 10.20", 0x00, 0xFF, 10, 20, 0},
    };
    for (const Case &c : cases) {
        pc_boot_test();
        mt_script(c.win_al, c.dv_al, c.major, c.minor);
        multitasker = 0;
        EXPECT_EQ(detect_multitasker(), c.found) << c.name;
        EXPECT_EQ(multitasker, c.found) << c.name;
    }
}

// The result and the variable can differ: 0 is returned while multitasker keeps its 2.
TEST(Slice, FindingNothingLeavesTheNumberAlone) {
    pc_boot_test();
    multitasker = 2;
    EXPECT_EQ(detect_multitasker(), 0);
    EXPECT_EQ(multitasker, 2);
}

TEST(Slice, PlainDosSliceTouchesNoInterrupt) {
    pc_boot_test();
    EXPECT_EQ(detect_multitasker(), 0);
    record_interrupts();
    // Taken after detection, whose own queries may already have raised these counters.
    uint32_t idles = os2_idle_calls, i15 = mt_int15_calls, i2f = mt_int2f_1680_calls;
    for (int i = 0; i < 10; i++)
        timeslice();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(os2_idle_calls, idles);
    EXPECT_EQ(mt_int15_calls, i15);
    EXPECT_EQ(mt_int2f_1680_calls, i2f);
}

} // namespace

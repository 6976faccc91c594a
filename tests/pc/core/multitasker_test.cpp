// What each multitasking environment answers to the probes a program makes, and the calls
// that give up a slice.
#include "fixture.h"

#include "pc/devices/multitasker.h"
#include "tests/support/pc/test_machine.h"

namespace {

struct probe_answers {
    uint8_t windows_al;  // int 2Fh AX=1600h
    uint8_t desqview_al; // int 21h AX=2B01h CX=4445h DX=5351h
    uint8_t dos_major, dos_minor;
    uint8_t release_al; // int 2Fh AX=1680h
    bool int15_carry;   // int 15h AX=1000h
};

// Asks through the same interrupts a program would use, on whatever machine is booted. The 1680h
// and 1000h calls also give up slices, so a test that counts slices can't use this first.
probe_answers probe() {
    probe_answers a;
    a.windows_al = call(0x2F, 0x1600).h.al;
    // Function 2Bh sets the date, and CX would be the year 17477. Plain DOS rejects that with FFh,
    // so any other answer shows that the environment recognised the call.
    a.desqview_al = call(0x21, 0x2B01, 0, 0x4445, 0x5351).h.al;
    REGS r = call(0x21, 0x3000);
    a.dos_major = r.h.al;
    a.dos_minor = r.h.ah;
    a.release_al = call(0x2F, 0x1680).h.al;
    a.int15_carry = call(0x15, 0x1000).x.cflag != 0;
    return a;
}

TEST(MultitaskerTest, EachEnvironmentAnswersAsItsOwn) {
    // In the release column 00h means the call was taken and 80h that it isn't supported. Carry
    // from int 15h means the same refusal.
    struct {
        pc_multitasker kind;
        probe_answers expected;
    } cases[] = {
        {MT_NONE, {0x00, 0xFF, 6, 22, 0x80, true}},    {MT_DESQVIEW, {0x00, 0x1A, 6, 22, 0x80, false}},
        {MT_WINDOWS, {0x03, 0xFF, 6, 22, 0x00, true}}, {MT_OS2_20, {0x00, 0xFF, 20, 0, 0x00, true}},
        {MT_OS2_21, {0x00, 0xFF, 20, 10, 0x00, true}},
    };
    for (auto &c : cases) {
        pc_test_config config;
        config.multitasker = c.kind;
        pc_boot_test(config);
        probe_answers a = probe();
        SCOPED_TRACE(testing::Message() << "environment " << c.kind);
        EXPECT_EQ(mt_kind(), c.kind);
        EXPECT_EQ(a.windows_al, c.expected.windows_al);
        EXPECT_EQ(a.desqview_al, c.expected.desqview_al);
        EXPECT_EQ(a.dos_major, c.expected.dos_major);
        EXPECT_EQ(a.dos_minor, c.expected.dos_minor);
        EXPECT_EQ(a.release_al, c.expected.release_al);
        EXPECT_EQ(a.int15_carry, c.expected.int15_carry);
    }
}

TEST(MultitaskerTest, ScriptedAnswersOverrideTheEnvironment) {
    struct {
        int win_al, dv_al, major, minor;
    } cases[] = {
        {0x80, -1, -1, -1},   {0xFF, -1, -1, -1}, {0x01, -1, -1, -1}, {0x02, -1, -1, -1},
        {0x04, 0x00, -1, -1}, {-1, -1, 10, 0},    {-1, -1, 20, 30},   {-1, -1, 20, 40},
    };
    // A script value of -1 leaves that answer to the default machine, which replies as MT_NONE
    // does: 0, FFh and DOS 6.22. So {0x04, 0x00, -1, -1} changes two probes and still reports
    // 6.22.
    for (auto &c : cases) {
        pc_boot_test();
        // Scripted after the boot, so each case starts from a new machine and no earlier override
        // is relied on.
        mt_script(c.win_al, c.dv_al, c.major, c.minor);
        probe_answers a = probe();
        SCOPED_TRACE(testing::Message() << c.win_al << " " << c.dv_al << " " << c.major << "." << c.minor);
        EXPECT_EQ(a.windows_al, c.win_al >= 0 ? c.win_al : 0);
        EXPECT_EQ(a.desqview_al, c.dv_al >= 0 ? c.dv_al : 0xFF);
        EXPECT_EQ(a.dos_major, c.major >= 0 ? c.major : 6);
        EXPECT_EQ(a.dos_minor, c.minor >= 0 ? c.minor : 22);
    }
}

TEST(MultitaskerTest, SlicesGivenUpAreCountedAndAreNotActivity) {
    pc_test_config config;
    config.multitasker = MT_DESQVIEW;
    pc_boot_test(config);
    // Taken after the boot, so that only the four calls below can move it.
    uint32_t activity = pc_activity_count();
    for (uint16_t ax : {0x101A, 0x1000, 0x1025})
        EXPECT_EQ(call(0x15, ax).x.cflag, 0);
    call(0x2F, 0x1680);
    EXPECT_EQ(mt_int15_calls, 3u);
    // Counted even though this environment answers 1680h with 80h, as the table above expects.
    EXPECT_EQ(mt_int2f_1680_calls, 1u);
    EXPECT_EQ(pc_activity_count(), activity);
}

} // namespace

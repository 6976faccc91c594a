// Vectors and software interrupts: the program's own services, far addresses that survive a
// round trip through the vector table, and vectors that lead nowhere.
#include "fixture.h"

#include <algorithm>
#include <initializer_list>

#include "pc/devices/mem.h"

namespace {

bool flag_inside;
int service_calls;

void double_bx(REGS *r) {
    service_calls++;
    flag_inside = pc_interrupts_enabled();
    r->x.ax = (uint16_t)(r->x.bx * 2);
    r->x.cflag = 1;
}

void other(REGS *r) { r->x.ax = 0x1234; }

using VectorsTest = machine_test;

TEST_F(VectorsTest, AServiceInstalledWithSetvectIsReachedByInt86) {
    setvect(0x60, double_bx);
    REGS in = {}, out = {};
    in.x.bx = 21;
    EXPECT_EQ(int86(0x60, &in, &out), 42);
    EXPECT_EQ(out.x.ax, 42);
    EXPECT_EQ(out.x.bx, 21);
    // Carry set by the routine shows in both forms; INT cleared the flag and IRET restored it.
    EXPECT_EQ(out.x.cflag, 1);
    EXPECT_TRUE(out.x.flags & FLAG_CARRY);
    EXPECT_FALSE(flag_inside);
    EXPECT_TRUE(pc_interrupts_enabled());
}

TEST_F(VectorsTest, VectorsAreFarAddressesInTheTableAndRoundTrip) {
    service_calls = 0;
    setvect(0x61, double_bx);
    farptr_t v = getvect(0x61);
    EXPECT_EQ(peek(0, 0x61 * 4), FP_OFF(v));
    EXPECT_EQ(peek(0, 0x61 * 4 + 2), FP_SEG(v));
    EXPECT_EQ(*pc_farptr(v), 0xCF); // an IRET at the entry point
    EXPECT_EQ(pc_isr_at(v), double_bx);
    EXPECT_EQ(pc_entry_point(double_bx), v); // one entry point per routine

    // An old vector saved and put back, also under a second number, reaches its routine.
    farptr_t old = getvect(0x10);
    setvect(0x10, other);
    EXPECT_EQ(call(0x10, 0x0F00).x.ax, 0x1234);
    setvect(0x10, old);
    EXPECT_EQ(call(0x10, 0x0F00).h.al, 3); // the video BIOS again
    setvect(0x62, v);
    EXPECT_EQ(call(0x62, 0, 5).x.ax, 10);
    EXPECT_EQ(service_calls, 1);
}

TEST_F(VectorsTest, RomServicesHaveEntryPointsOfTheirOwnInTheRomSegment) {
    farptr_t video = getvect(0x10), keyboard = getvect(0x16), dos = getvect(0x21);
    for (farptr_t v : {video, keyboard, dos}) {
        EXPECT_EQ(FP_SEG(v), ROM_SEG);
        EXPECT_EQ(*pc_farptr(v), 0xCF);
        EXPECT_EQ(FP_OFF(v) % 16, 0);
    }
    EXPECT_NE(video, keyboard);
    EXPECT_NE(keyboard, dos);
    EXPECT_NE(FP_OFF(pc_entry_point(other)) / 16, FP_OFF(video) / 16);
}

TEST_F(VectorsTest, AVectorThatPointsAtNoRoutineActsAsAnIret) {
    struct {
        const char *name;
        farptr_t vector;
    } cases[] = {
        {"null vector", 0},
        {"ordinary memory", MK_FARPTR(0x2000, 0x0100)},
        {"inside a ROM entry", getvect(0x10) + 1},
    };
    for (auto &c : cases) {
        setvect(0x66, c.vector);
        REGS in = {}, out = {};
        in.x.ax = 0xABCD;
        in.x.dx = 0x1111;
        EXPECT_EQ(int86(0x66, &in, &out), 0xABCD) << c.name;
        EXPECT_EQ(out.x.dx, 0x1111) << c.name;
        EXPECT_EQ(out.x.cflag, 0) << c.name;
    }
}

// int86 keeps the routine each vector reached; the same vector value must reach a routine
// made at its entry point afterwards (a handler entry given out later, a ROM service put in
// again), not the one, or the nothing, it reached before.
TEST_F(VectorsTest, ARoutineMadeAtAVectorsEntryPointLaterIsReached) {
    REGS r = {};
    farptr_t next_handler = pc_entry_point(other) + 16; // where the next new routine's entry goes
    setvect(0x67, next_handler);
    r.x.ax = 0xABCD;
    EXPECT_EQ(int86(0x67, &r, &r), 0xABCD) << "nothing there yet: an IRET";
    ASSERT_EQ(pc_entry_point(double_bx), next_handler);
    r.x.bx = 4;
    EXPECT_EQ(int86(0x67, &r, &r), 8) << "the new routine at the same vector";

    farptr_t entry = rom_service(0x68, other);
    EXPECT_EQ(int86(0x68, &r, &r), 0x1234);
    EXPECT_EQ(rom_service(0x68, double_bx), entry);
    r.x.bx = 5;
    EXPECT_EQ(int86(0x68, &r, &r), 10) << "the service put in again behind the same entry point";
}

// The calls that only look (a clock, a status, a waiting key) leave the activity count as it
// was; every other call, to any interrupt number, counts, whatever its vector holds.
bool listed_as_poll(int intno, uint8_t ah, uint8_t al) {
    struct {
        int intno;
        std::initializer_list<int> ahs; // empty: every AH
    } polls[] = {
        {0x10, {0x03, 0x0F, 0x12}},
        {0x14, {0x03, 0x0C}},
        {0x15, {}},
        {0x16, {0x01, 0x02, 0x11, 0x12}},
        {0x21, {0x0B, 0x19, 0x2A, 0x2C, 0x30, 0x35, 0x47}},
        {0x2F, {}},
    };
    if (intno == 0x21 && ah == 0x2B)
        return al == 0x01; // the multitasker's check for itself; 2Bh with another AL sets the date
    for (auto &p : polls)
        if (p.intno == intno)
            return p.ahs.size() == 0 || std::find(p.ahs.begin(), p.ahs.end(), ah) != p.ahs.end();
    return false;
}

TEST_F(VectorsTest, EveryCallButALookCountsAsActivity) {
    for (int intno = 0; intno < 256; intno++)
        setvect(intno, (farptr_t)0); // an IRET: only the call itself is looked at
    int wrong = 0;
    for (int intno = 0; intno < 256; intno++)
        for (int ah = 0; ah < 256; ah++)
            for (int al : {0x00, 0x01}) {
                REGS r = {};
                r.h.ah = (uint8_t)ah;
                r.h.al = (uint8_t)al;
                uint32_t before = pc_activity_count();
                int86(intno, &r, &r);
                bool poll = pc_activity_count() == before;
                if (poll != listed_as_poll(intno, (uint8_t)ah, (uint8_t)al) && ++wrong <= 10)
                    ADD_FAILURE() << "int " << std::hex << intno << "h AX=" << (ah << 8 | al) << "h is "
                                  << (poll ? "a poll" : "activity");
            }
    EXPECT_EQ(wrong, 0);
}

bool saw_flag;
void sets_cflag(REGS *r) { r->x.cflag = 1; }
void sets_cflag_7(REGS *r) { r->x.cflag = 7; }
void sets_flags_carry(REGS *r) { r->x.flags |= FLAG_CARRY; }
void clears_flags_carry(REGS *r) { r->x.flags &= (uint16_t)~FLAG_CARRY; }
void looks_at_flag(REGS *r) {
    saw_flag = pc_interrupts_enabled();
    enable(); // an STI inside: the IRET still puts the caller's flag back
    r->x.bx = r->x.flags;
}

// Carry comes back in both forms from either; the flags word a routine gets holds the
// caller's interrupt flag; inside, the flag is cleared for the program's routines and kept
// for the machine's services; afterwards it is the caller's again.
TEST_F(VectorsTest, CarryAndTheInterruptFlagAcrossACall) {
    struct {
        const char *name;
        pc_isr routine;
        bool service; // installed as a ROM service rather than with setvect
        bool caller_flag;
        uint16_t carry_in; // set in both forms before the call
        bool carry;
        bool flag_inside;
    } cases[] = {
        {"the caller's carry does not go in", clears_flags_carry, false, true, 1, false, false},
        {"cflag set", sets_cflag, false, true, 0, true, false},
        {"cflag 7", sets_cflag_7, false, true, 0, true, false},
        {"carry in flags", sets_flags_carry, true, true, 0, true, true},
        {"program routine, flag set", looks_at_flag, false, true, 0, false, false},
        {"program routine, flag clear", looks_at_flag, false, false, 0, false, false},
        {"service, flag set", looks_at_flag, true, true, 0, false, true},
        {"service, flag clear", looks_at_flag, true, false, 0, false, false},
    };
    for (auto &c : cases) {
        if (c.service)
            rom_service(0x70, c.routine);
        else
            setvect(0x70, c.routine);
        REGS r = {};
        r.x.cflag = c.carry_in;
        r.x.flags = c.carry_in ? FLAG_CARRY : 0;
        saw_flag = !c.flag_inside;
        if (c.caller_flag)
            enable();
        else
            disable();
        int86(0x70, &r, &r);
        bool flag_after = pc_interrupts_enabled();
        enable();
        EXPECT_EQ(r.x.cflag, c.carry ? 1 : 0) << c.name;
        EXPECT_EQ((r.x.flags & FLAG_CARRY) != 0, c.carry) << c.name;
        EXPECT_EQ(flag_after, c.caller_flag) << c.name;
        if (c.routine == looks_at_flag) {
            EXPECT_EQ(saw_flag, c.flag_inside) << c.name;
            EXPECT_EQ(r.x.bx & FLAG_INTERRUPT, c.caller_flag ? FLAG_INTERRUPT : 0) << c.name;
        }
    }
}

TEST_F(VectorsTest, TheFarAddressSpaceReachesPastOneMegabyte) {
    pokeb(0xFFFF, 0xFFFF, 0x5A);
    EXPECT_EQ(*MK_FP(0xFFFF, 0xFFFF), 0x5A);
    poke(0xB800, 0x0000, 0x0741);
    EXPECT_EQ(MK_FP(0xB800, 0)[0], 0x41);
    EXPECT_EQ(peekb(0xB000, 0x8001), 0x07); // the same byte by another segment
    EXPECT_EQ(pc_linear(0x1234, 0x0010), 0x12350u);
}

TEST_F(VectorsTest, Os2IdleCallsAreCounted) {
    pc_os2_idle();
    pc_os2_idle();
    EXPECT_EQ(os2_idle_calls, 2u);
}

} // namespace

// The keyboard BIOS with keys pushed as the console pushes them.
#include "fixture.h"

#include "pc/devices/clock.h"

namespace {

using KeyboardTest = machine_test;

TEST_F(KeyboardTest, Function01hReportsAKeyAndLeavesItFor00h) {
    // The first argument comes back in AL and the second in AH, so 27 with 01h reads as 011Bh.
    bios_key_push(0, 0x3B);  // F1
    bios_key_push(27, 0x01); // Esc
    REGS r = call(0x16, 0x0100);
    EXPECT_FALSE(r.x.flags & FLAG_ZERO);
    EXPECT_EQ(r.x.ax, 0x3B00);
    EXPECT_EQ(bios_keys_waiting(), 2);
    EXPECT_EQ(call(0x16, 0x0000).x.ax, 0x3B00);
    EXPECT_EQ(call(0x16, 0x0000).x.ax, 0x011B);
    r = call(0x16, 0x0100);
    EXPECT_TRUE(r.x.flags & FLAG_ZERO);
    EXPECT_FALSE(bios_key_waiting());
}

TEST_F(KeyboardTest, AnEmptyPollMovesTheVirtualClockAndIsNotActivity) {
    int64_t before = clock_now_us();
    uint32_t activity = pc_activity_count();
    call(0x16, 0x0100);
    EXPECT_GT(clock_now_us(), before);
    bios_key_push('a', 0x1E);
    // Counted afresh because the push is itself activity. Looking at the key with 01h must add
    // nothing, while taking it with 00h must.
    activity = pc_activity_count();
    call(0x16, 0x0100);
    EXPECT_EQ(pc_activity_count(), activity);
    call(0x16, 0x0000);
    EXPECT_GT(pc_activity_count(), activity);
}

void key_arrives(void *) { bios_key_push('q', 0x10); }

TEST_F(KeyboardTest, Function00hWaitsForAKey) {
    // The key exists only once the virtual clock reaches this event, so 00h has to move the clock
    // on while it waits or it would never return.
    clock_at_us(clock_now_us() + 2 * 1000000, key_arrives, nullptr);
    EXPECT_EQ(call(0x16, 0x0000).x.ax, 0x1071);
    EXPECT_GE(clock_now_us(), 2 * 1000000);
}

TEST_F(KeyboardTest, TheBufferHolds32KeysAndDropsTheRest) {
    for (int i = 0; i < 40; i++)
        bios_key_push((uint8_t)('0' + i), 0);
    // The oldest keys are the ones kept: '0' up to 'O' are read back in order, and the last eight
    // pushes are lost.
    EXPECT_EQ(bios_keys_waiting(), 32);
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(call(0x16, 0x0000).h.al, '0' + i);
    EXPECT_EQ(bios_keys_waiting(), 0);
}

} // namespace

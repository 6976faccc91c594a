// Boxes and windows: frames, saved areas and the cursor they hide and bring back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kit/textui.h"
#include "kit/video.h"
#include "pc/devices/cpu.h"
#include "pc/devices/mem.h"
#include "pc/firmware/bios.h"
#include "tests/support/pc/test_machine.h"

namespace {

// Reads character bytes directly from screen memory, 160 bytes to a row, so frames are checked
// without the kit's own routines.
uint8_t ch_at(int row, int col) { return peekb(UIDisplaySeg, (uint16_t)((row - 1) * 160 + (col - 1) * 2)); }

uint8_t attr_at(int row, int col) {
    return peekb(UIDisplaySeg, (uint16_t)((row - 1) * 160 + (col - 1) * 2 + 1));
}

// A copy of all 25 * 80 * 2 = 4000 bytes, attributes included, so comparing two copies finds any
// cell that was not put back.
std::vector<uint8_t> screen(void) {
    const uint8_t *p = MK_FP(UIDisplaySeg, UIDisplayOff);
    return std::vector<uint8_t>(p, p + 4000);
}

// The digit in a cell depends on row plus column and the attribute on the row, so an area restored
// one cell off would show. Cursor shape and position are set to known values before a window
// opens.
struct Window : ::testing::Test {
    void SetUp() override {
        pc_boot_test();
        UIInitialize();
        for (int r = 1; r <= 25; r++)
            for (int c = 1; c <= 80; c++)
                UIFillOne((int16_t)r, (int16_t)c, (int16_t)('0' + (r + c) % 10), (int16_t)(r % 16));
        union REGS regs;
        regs.h.ah = 0x01;
        regs.x.cx = 0x0607;
        int86(INT_VIDEO, &regs, &regs);
        UICursorMove(20, 30);
    }
};

// Style 0 draws double lines, and the others tried, 1 and 7, draw single ones. Only the border is
// written: the cell at row 4, column 6 keeps its digit, unlike in UIWinDraw.
TEST_F(Window, FramesOfEachStyle) {
    struct Case {
        int style;
        uint8_t tl, tr, bl, br, h, v;
    };
    const Case cases[] = {
        {0, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
        {1, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
        {7, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
    };
    for (const Case &c : cases) {
        UIDrawBox(3, 5, 6, 10, (int16_t)c.style, 0x1F);
        EXPECT_EQ(ch_at(3, 5), c.tl) << c.style;
        EXPECT_EQ(ch_at(3, 10), c.tr) << c.style;
        EXPECT_EQ(ch_at(6, 5), c.bl) << c.style;
        EXPECT_EQ(ch_at(6, 10), c.br) << c.style;
        EXPECT_EQ(ch_at(3, 6), c.h) << c.style;
        EXPECT_EQ(ch_at(6, 9), c.h) << c.style;
        EXPECT_EQ(ch_at(4, 5), c.v) << c.style;
        EXPECT_EQ(ch_at(5, 10), c.v) << c.style;
        EXPECT_EQ(attr_at(5, 10), 0x1F) << c.style;
        EXPECT_EQ(ch_at(4, 6), '0' + (4 + 6) % 10) << "inside untouched, style " << c.style;
    }
}

// Of the low two bits, 0 gives the double frame, 1 and 3 the single one and 2 none: 4 & 3 = 0 and
// 6 & 3 = 2. The inside is blanked in every case.
TEST_F(Window, WinDrawUsesTheLowTwoBitsOfTheStyle) {
    struct Case {
        int style;
        uint8_t corner;
    };
    const Case cases[] = {{0, 0xC9}, {1, 0xDA}, {3, 0xDA}, {4, 0xC9}, {2, ' '}, {6, ' '}};
    for (const Case &c : cases) {
        UIWinDraw(2, 2, 5, 20, 0x4E, (int16_t)c.style);
        EXPECT_EQ(ch_at(2, 2), c.corner) << c.style;
        EXPECT_EQ(ch_at(3, 3), ' ') << c.style;
        EXPECT_EQ(attr_at(5, 20), 0x4E) << c.style;
    }
}

// Each window keeps the cells under it and the cursor it found, so windows must be closed in
// reverse order. The inner one overlaps the outer and reaches beyond it, which tests both kinds of
// background.
TEST_F(Window, NestedWindowsCloseBackToTheOriginalScreenAndCursor) {
    std::vector<uint8_t> before = screen();
    UIWindow *outer = UIWinOpen(5, 10, 15, 60, 0x1F, 0);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(ch_at(5, 10), 0xC9);
    EXPECT_EQ(ch_at(8, 30), ' ');
    EXPECT_EQ(UIIsCursorOn(), 0);
    EXPECT_EQ(UICursorRow(), 5);
    EXPECT_EQ(UICursorColumn(), 10);
    std::vector<uint8_t> with_outer = screen();

    // Moved away from the outer corner so that the position kept by the inner window is a
    // different one from that of the outer.
    UICursorMove(9, 9);
    UIWindow *inner = UIWinOpen(8, 40, 20, 70, 0x70, 1);
    EXPECT_EQ(ch_at(8, 40), 0xDA);
    EXPECT_EQ(UICursorRow(), 8);
    EXPECT_EQ(UICursorColumn(), 40);

    EXPECT_EQ(UIWinClose(inner), nullptr);
    EXPECT_EQ(screen(), with_outer);
    EXPECT_EQ(UICursorRow(), 9);
    EXPECT_EQ(UICursorColumn(), 9);
    EXPECT_EQ(UIIsCursorOn(), 0); // hidden when the inner one opened: stays hidden

    EXPECT_EQ(UIWinClose(outer), nullptr);
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(UICursorRow(), 20);
    EXPECT_EQ(UICursorColumn(), 30);
    // The outer window found the cursor on, so its closing turns it on again with the shape from
    // the fixture.
    EXPECT_EQ(UIIsCursorOn(), 1);
    EXPECT_EQ(bios_cursor_shape(), 0x0607);
}

// With attribute 0 neither frame nor blanks are drawn, but the area is still saved, so closing
// brings it back whatever the caller wrote over it.
TEST_F(Window, AttributeZeroOnlySavesButStillHidesAndMovesTheCursor) {
    std::vector<uint8_t> before = screen();
    UIWindow *w = UIWinOpen(3, 3, 10, 40, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(UIIsCursorOn(), 0);
    EXPECT_EQ(UICursorRow(), 3);
    EXPECT_EQ(UICursorColumn(), 3);
    UIFill(3, 3, 10, 40, '#', 0x0C); // the caller draws its own contents
    UIWinClose(w);
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(UIIsCursorOn(), 1);
    EXPECT_EQ(UICursorRow(), 20);
    EXPECT_EQ(UICursorColumn(), 30);
}

// UIWinClose returns null with or without a window, so its result can be assigned to the pointer
// and a second close then does no harm.
TEST_F(Window, ClosingNothingDoesNothing) {
    std::vector<uint8_t> before = screen();
    EXPECT_EQ(UIWinClose(nullptr), nullptr);
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(UICursorRow(), 20);
}

TEST_F(Window, WholeScreenWindow) {
    std::vector<uint8_t> before = screen();
    // Style 2 has no frame, so even the corners are blank. The area covers rows 24 and 25 as well,
    // which scrolling leaves alone.
    UIWindow *w = UIWinOpen(1, 1, 25, 80, 0x07, 2);
    EXPECT_EQ(ch_at(1, 1), ' ');
    EXPECT_EQ(ch_at(25, 80), ' ');
    UIWinClose(w);
    EXPECT_EQ(screen(), before);
}

} // namespace

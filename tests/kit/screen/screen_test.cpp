// The local screen: cells in screen memory, teletype output, rectangles, adapters and keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/textui.h"
#include "kit/video.h"
#include "pc/devices/cga.h"
#include "pc/devices/cpu.h"
#include "pc/devices/mem.h"
#include "pc/firmware/bios.h"
#include "tests/support/pc/test_machine.h"

namespace {

// Rows and columns count from 1, with 160 bytes to a row: row 2, column 1 is at offset 160.
// Reading the memory directly keeps the check independent of the kit's own routines.
uint8_t ch_at(int row, int col) { return peekb(UIDisplaySeg, (uint16_t)((row - 1) * 160 + (col - 1) * 2)); }

// The attribute is the odd byte, right after its character.
uint8_t attr_at(int row, int col) {
    return peekb(UIDisplaySeg, (uint16_t)((row - 1) * 160 + (col - 1) * 2 + 1));
}

// Both ends of the column range are included.
std::string row_text(int row, int from = 1, int to = 80) {
    std::string s;
    for (int c = from; c <= to; c++)
        s += (char)ch_at(row, c);
    return s;
}

// Every row gets its own letter and attribute so that a misplaced row shows.
void paint_rows(void) {
    // Row 1 gets 'A' with attribute 1, and so on to row 24 with 'X' and row 25 with 'Y'. The
    // expected values in the scrolling and moving tests are worked out from this.
    for (int r = 1; r <= 25; r++)
        UIFill((int16_t)r, 1, (int16_t)r, 80, (int16_t)('A' + r - 1), (int16_t)r);
}

// Goes to the BIOS and past the kit, so the kit learns of the new mode only when UIInitialize runs
// afterwards.
void set_mode(uint8_t mode) {
    union REGS r;
    r.h.ah = 0x00;
    r.h.al = mode;
    int86(INT_VIDEO, &r, &r);
}

// A fresh machine for each test, booted before UIInitialize, which looks at the adapter and mode
// it finds.
struct Screen : ::testing::Test {
    void SetUp() override {
        pc_boot_test();
        UIInitialize();
    }
};

// Rows 1 to 23 belong to the caller and scroll; rows 24 and 25 must stay. After the scroll, row r
// shows what row r + 1 had, so its letter is 'A' + r and its attribute r + 1. The row that comes
// in is blank with attribute 07h, and the cursor keeps its column.
TEST_F(Screen, LineFeedOnRow23ScrollsOnlyTheCallersRows) {
    paint_rows();
    UICursorMove(23, 17);
    UIPutc('\n');
    for (int r = 1; r <= 22; r++) {
        EXPECT_EQ(ch_at(r, 1), 'A' + r) << "row " << r;
        EXPECT_EQ(attr_at(r, 80), r + 1) << "row " << r;
    }
    EXPECT_EQ(row_text(23), std::string(80, ' '));
    for (int c = 1; c <= 80; c++)
        ASSERT_EQ(attr_at(23, c), 0x07);
    EXPECT_EQ(row_text(24), std::string(80, 'X'));
    EXPECT_EQ(row_text(25), std::string(80, 'Y'));
    EXPECT_EQ(attr_at(24, 1), 24);
    EXPECT_EQ(UICursorRow(), 23);
    EXPECT_EQ(UICursorColumn(), 17);
}

// A line feed alone does not go back to column 1, and above row 23 nothing scrolls.
TEST_F(Screen, LineFeedAboveRow23MovesDown) {
    paint_rows();
    UICursorMove(5, 9);
    UIPutc('\n');
    EXPECT_EQ(UICursorRow(), 6);
    EXPECT_EQ(UICursorColumn(), 9);
    EXPECT_EQ(ch_at(1, 1), 'A');
}

// The attribute is the background times 16 plus the foreground: 1 * 16 + 14 = 1Eh. The wrap comes
// with the write in column 80, not with the next character.
TEST_F(Screen, CharactersTakeTheCurrentColoursAndWrapAtColumn80) {
    UIFore = 14;
    UIBack = 1;
    UICursorMove(5, 79);
    EXPECT_EQ(UIPutc('a'), 'a');
    UIPutc('b');
    EXPECT_EQ(ch_at(5, 79), 'a');
    EXPECT_EQ(ch_at(5, 80), 'b');
    EXPECT_EQ(attr_at(5, 80), 0x1E);
    EXPECT_EQ(UICursorRow(), 6);
    EXPECT_EQ(UICursorColumn(), 1);
}

// The scroll happens as part of writing the last cell. Unlike a plain line feed, the wrap also
// returns the cursor to column 1.
TEST_F(Screen, WrapOnRow23Scrolls) {
    paint_rows();
    UICursorMove(23, 80);
    UIPutc('z');
    EXPECT_EQ(ch_at(22, 80), 'z'); // the written row moved up with the rest
    EXPECT_EQ(row_text(23), std::string(80, ' '));
    EXPECT_EQ(row_text(24), std::string(80, 'X'));
    EXPECT_EQ(UICursorRow(), 23);
    EXPECT_EQ(UICursorColumn(), 1);
}

// Backspace in column 1 goes to column 80 of the row above, and in the top left corner it stays.
// The last check finds the row's own letter under the cursor, so no blank was written there.
TEST_F(Screen, BackspaceAndCarriageReturnMoveWithoutErasing) {
    struct Case {
        const char *name;
        int row, col;
        int16_t ch;
        int to_row, to_col;
    };
    const Case cases[] = {
        {"backspace mid-row", 5, 10, 0x08, 5, 9},
        {"backspace at column 1", 5, 1, 0x08, 4, 80},
        {"backspace at the top left", 1, 1, 0x08, 1, 1},
        {"carriage return", 7, 44, 0x0D, 7, 1},
    };
    for (const Case &c : cases) {
        paint_rows();
        UICursorMove((int16_t)c.row, (int16_t)c.col);
        UIPutc(c.ch);
        EXPECT_EQ(UICursorRow(), c.to_row) << c.name;
        EXPECT_EQ(UICursorColumn(), c.to_col) << c.name;
        EXPECT_EQ(ch_at(c.to_row, c.to_col), 'A' + c.to_row - 1) << c.name;
    }
}

// The first move must copy from the top down and the second from the bottom up; the wrong order
// would read rows it had already overwritten and repeat one letter. The source is given by its
// corners, the target by its top left cell.
TEST_F(Screen, OverlappingMovesCopyCorrectlyBothWays) {
    paint_rows();
    UIMove(2, 1, 23, 80, 1, 1);
    for (int r = 1; r <= 22; r++)
        ASSERT_EQ(row_text(r), std::string(80, (char)('A' + r))) << "up, row " << r;
    EXPECT_EQ(ch_at(23, 1), 'W');

    // Painted again because the first move has shifted the rows.
    paint_rows();
    UIMove(1, 1, 22, 80, 2, 1);
    for (int r = 2; r <= 23; r++) {
        ASSERT_EQ(row_text(r), std::string(80, (char)('A' + r - 2))) << "down, row " << r;
        ASSERT_EQ(attr_at(r, 40), r - 1) << "down, row " << r;
    }
    EXPECT_EQ(ch_at(1, 1), 'A');
    EXPECT_EQ(ch_at(24, 1), 'X');
}

// The same overlap, but between columns. Moving columns 1-8 to 3-10 must start at the right end
// and leaves the old "ab" in front. Moving 3-10 to 2-9 must start at the left end and leaves the
// old "h" in column 10. Two rows show that each one is handled in this way.
TEST_F(Screen, OverlappingMovesWithinARow) {
    UIFill(3, 1, 4, 80, '.', 7);
    UIOutStr(3, 1, "abcdefgh");
    UIOutStr(4, 1, "ABCDEFGH");
    UIMove(3, 1, 4, 8, 3, 3); // right, over itself
    EXPECT_EQ(row_text(3, 1, 10), "ababcdefgh");
    EXPECT_EQ(row_text(4, 1, 10), "ABABCDEFGH");
    UIMove(3, 3, 4, 10, 3, 2); // back left by one
    EXPECT_EQ(row_text(3, 1, 10), "aabcdefghh");
    EXPECT_EQ(row_text(4, 1, 10), "AABCDEFGHH");
}

TEST_F(Screen, SaveAndRestorePackRowsAndPutCellsBack) {
    paint_rows();
    UIFillOne(3, 10, 'q', 0x4F);
    // Two rows of three cells at two bytes each make 12 bytes. The rows follow each other without
    // a gap, and the caller supplies the buffer.
    uint8_t buf[3 * 2 * 2];
    UISave(3, 10, 4, 12, buf);
    const uint8_t expected[] = {'q', 0x4F, 'C', 3, 'C', 3, 'D', 4, 'D', 4, 'D', 4};
    EXPECT_EQ(0, memcmp(buf, expected, sizeof buf));
    // With the screen wiped, what appears afterwards comes from the buffer. The cells just outside
    // the rectangle must stay blank.
    UIFill(1, 1, 25, 80, ' ', 0);
    UIRestore(3, 10, 4, 12, buf);
    EXPECT_EQ(ch_at(3, 10), 'q');
    EXPECT_EQ(attr_at(3, 10), 0x4F);
    EXPECT_EQ(ch_at(4, 12), 'D');
    EXPECT_EQ(ch_at(4, 13), ' ');
    EXPECT_EQ(ch_at(3, 9), ' ');
}

// Only character bytes are written, so each cell keeps the attribute it had. The text is not cut
// at column 80: from column 78 the fourth character lands on row 2, column 1.
TEST_F(Screen, OutStrKeepsAttributesAndRunsOntoTheNextRow) {
    UIFill(1, 1, 25, 80, ' ', 0x1E);
    UIFillOne(2, 1, ' ', 0x70);
    UIOutStr(1, 78, "wxyz");
    EXPECT_EQ(row_text(1, 78, 80), "wxy");
    EXPECT_EQ(ch_at(2, 1), 'z');
    EXPECT_EQ(attr_at(1, 78), 0x1E);
    EXPECT_EQ(attr_at(2, 1), 0x70);

    UICenter(10, 40, "abcde"); // 5 / 2 = 2: starts at column 38
    EXPECT_EQ(row_text(10, 37, 43), " abcde ");
    // 2 / 2 = 1, so the text starts at column 39. The blanks on both sides are compared too, to
    // catch a shift by one.
    UICenter(11, 40, "ab");
    EXPECT_EQ(row_text(11, 38, 41), " ab ");
}

// No fixture here, since each row boots a machine with its own adapter. A set_mode of -1 keeps the
// mode the boot left. Graphics and 40-column modes are replaced by mode 3, while text modes 2, 3
// and 7 are kept. Mode 7 puts the segment at B000h, and only the CGA turns direct writing off.
TEST(ScreenAdapter, ModeSegmentAndTiming) {
    struct Case {
        const char *name;
        pc_adapter adapter;
        int set_mode;
        int mode, seg, direct, color;
    };
    const Case cases[] = {
        {"vga colour text", ADAPTER_VGA, -1, 3, 0xB800, 1, 1},
        {"vga graphics mode set to text", ADAPTER_VGA, 0x13, 3, 0xB800, 1, 1},
        {"vga in mode 2", ADAPTER_VGA, 2, 2, 0xB800, 1, 0},
        {"vga in mode 7", ADAPTER_VGA, 7, 7, 0xB000, 1, 0},
        {"ega in mode 7", ADAPTER_EGA, 7, 7, 0xB000, 1, 0},
        {"cga", ADAPTER_CGA, -1, 3, 0xB800, 0, 1},
        {"cga in 40 columns", ADAPTER_CGA, 1, 3, 0xB800, 0, 1},
        {"monochrome adapter", ADAPTER_MDA, -1, 7, 0xB000, 1, 0},
    };
    for (const Case &c : cases) {
        pc_test_config config;
        config.video = c.adapter;
        pc_boot_test(config);
        // Set to known values because a CGA row leaves UIDirect at 0, and the next row must not
        // inherit it.
        UIDirect = 1;
        UIDisplaySeg = 0xB800;
        if (c.set_mode >= 0)
            set_mode((uint8_t)c.set_mode);
        UIInitialize();
        EXPECT_EQ(bios_video_mode(), c.mode) << c.name;
        EXPECT_EQ(UIDisplaySeg, c.seg) << c.name;
        EXPECT_EQ(UIDirect, c.direct) << c.name;
        EXPECT_EQ(UIIsColor(), c.color) << c.name;
        UIFillOne(1, 1, 'M', 0x07);
        // Read through the expected segment and not through UIDisplaySeg, so that a wrong segment
        // can't confirm itself.
        EXPECT_EQ(peekb((uint16_t)c.seg, 0), 'M') << c.name;
    }
}

// A block operation on a CGA turns the picture off once, however many rows it covers, and then
// writes back the mode byte kept by the BIOS. The value 09h shows that this byte is read and not
// replaced by a fixed one.
TEST(ScreenCga, BlockCopiesSwitchVideoOffAndBackToTheBiosByte) {
    pc_test_config config;
    config.video = ADAPTER_CGA;
    pc_boot_test(config);
    UIInitialize();
    ASSERT_EQ(UIDirect, 0);
    pokeb(BDA_SEG, BDA_CRT_MODE_SET, 0x09); // a program ran with blinking off
    uint32_t before = cga_video_off_count();
    UIFill(1, 1, 2, 80, 'x', 0x07);
    EXPECT_EQ(cga_video_off_count(), before + 1);
    EXPECT_EQ(cga_mode_register(), 0x09);
    EXPECT_EQ(ch_at(2, 80), 'x');

    uint8_t buf[160];
    UISave(1, 1, 1, 80, buf);
    UIRestore(2, 1, 2, 80, buf);
    UIMove(1, 1, 1, 80, 3, 1);
    // Save, restore and move add one each to the first fill, which makes four.
    EXPECT_EQ(cga_video_off_count(), before + 4);
    EXPECT_EQ(cga_mode_register(), 0x09);
    EXPECT_EQ(ch_at(3, 1), 'x');
}

// Single cells and strings go out with the picture left on, so the count of switch-offs must not
// change. Interrupts have to be on again when the calls return.
TEST(ScreenCga, SingleCellsWaitForRetraceAndLeaveInterruptsOn) {
    pc_test_config config;
    config.video = ADAPTER_CGA;
    pc_boot_test(config);
    UIInitialize();
    uint32_t before = cga_video_off_count();
    UIFillOne(4, 4, 'c', 0x1F);
    UIOutStr(5, 1, "cga");
    EXPECT_TRUE(pc_interrupts_enabled());
    EXPECT_EQ(cga_video_off_count(), before);
    EXPECT_EQ(ch_at(4, 4), 'c');
    EXPECT_EQ(attr_at(4, 4), 0x1F);
    EXPECT_EQ(row_text(5, 1, 3), "cga");
}

// A key with a character code comes back as that code. If the code is 0, the result is 256 plus
// the scan code: 3Bh gives 256 + 59 = 315 and 20h gives 256 + 32 = 288. Keys are taken in the
// order they were pushed.
TEST_F(Screen, KeysComeBackAsCharactersOrExtendedCodes) {
    EXPECT_EQ(UIKeyPressed(), 0);
    bios_key_push(0, 0x3B);
    bios_key_push(27, 0x01);
    bios_key_push('a', 0x1E);
    bios_key_push(0, 0x20); // Alt+D
    EXPECT_EQ(UIKeyPressed(), 1);
    EXPECT_EQ(UIKeyPressed(), 1); // the key stays in the buffer
    EXPECT_EQ(UIGetKey(), 315);
    EXPECT_EQ(UIGetKey(), 27);
    EXPECT_EQ(UIGetKey(), 'a');
    EXPECT_EQ(UIGetKey(), 288);
    EXPECT_EQ(UIKeyPressed(), 0);
}

TEST_F(Screen, CursorPositionAndShape) {
    union REGS r;
    r.h.ah = 0x01;
    // The high byte is the first scan line and the low byte the last. Set before the kit hides the
    // cursor, so the shape it keeps is known.
    r.x.cx = 0x0607;
    int86(INT_VIDEO, &r, &r);

    UICursorMove(12, 34);
    EXPECT_EQ(UICursorRow(), 12);
    EXPECT_EQ(UICursorColumn(), 34);
    EXPECT_EQ(UIIsCursorOn(), 1);

    UICursorOff();
    EXPECT_EQ(UIIsCursorOn(), 0);
    EXPECT_FALSE(bios_cursor_visible());
    // A shape set behind the kit's back is not captured again: the first one comes back.
    r.h.ah = 0x01;
    r.x.cx = 0x0D0E;
    int86(INT_VIDEO, &r, &r);
    UICursorOn();
    EXPECT_EQ(bios_cursor_shape(), 0x0607);
    EXPECT_EQ(UIIsCursorOn(), 1);

    // An explicit shape replaces the one kept before, so hiding and showing now brings back 0007h
    // and not 0607h.
    UICursorSet(0, 7);
    EXPECT_EQ(bios_cursor_shape(), 0x0007);
    UICursorOff();
    UICursorOn();
    EXPECT_EQ(bios_cursor_shape(), 0x0007);
}

// Turning the cursor on without having turned it off first must keep the shape already in place,
// not put in a default.
TEST_F(Screen, FirstCursorOnCapturesTheShapeItFinds) {
    union REGS r;
    r.h.ah = 0x01;
    r.x.cx = 0x0B0C;
    int86(INT_VIDEO, &r, &r);
    UICursorOn();
    EXPECT_EQ(bios_cursor_shape(), 0x0B0C);
}

} // namespace

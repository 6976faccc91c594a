// The video BIOS: modes and adapters, the teletype, scrolling, the cursor, and the CGA's
// registers that timed writes rely on.
#include "fixture.h"

#include <cstring>

#include "pc/devices/cga.h"
#include "pc/devices/clock.h"
#include "pc/devices/mem.h"
#include "pc/devices/ports.h"
#include "pc/firmware/screen_feed.h"
#include "tests/support/pc/test_machine.h"

namespace {

uint8_t *cell(int row, int col) { return MK_FP(bios_video_segment(), (uint16_t)((row * 80 + col) * 2)); }

void put(int row, int col, char ch, uint8_t attr) {
    cell(row, col)[0] = (uint8_t)ch;
    cell(row, col)[1] = attr;
}

void cursor_to(int row, int col) { call(0x10, 0x0200, 0, 0, (uint16_t)(row << 8 | col)); }

using VideoTest = machine_test;

TEST_F(VideoTest, EachAdapterStartsInItsModeAndAnswersTheEgaTest) {
    struct {
        pc_adapter adapter;
        uint8_t set_mode; // FFh: none, as started
        uint8_t mode;
        uint16_t segment;
        uint8_t bl, bh; // after function 12h, BL 10h, BH 55h
    } cases[] = {
        {ADAPTER_VGA, 0xFF, 3, 0xB800, 0x00, 0x00}, {ADAPTER_EGA, 0xFF, 3, 0xB800, 0x00, 0x00},
        {ADAPTER_CGA, 0xFF, 3, 0xB800, 0x10, 0x55}, {ADAPTER_MDA, 0xFF, 7, 0xB000, 0x10, 0x55},
        {ADAPTER_VGA, 7, 7, 0xB000, 0x00, 0x01}, // mode 7 on a VGA: B000h, monochrome
        {ADAPTER_CGA, 2, 2, 0xB800, 0x10, 0x55},
    };
    for (auto &c : cases) {
        pc_test_config config;
        config.video = c.adapter;
        pc_boot_test(config);
        if (c.set_mode != 0xFF)
            call(0x10, c.set_mode);
        REGS r = call(0x10, 0x0F00);
        SCOPED_TRACE(testing::Message() << "adapter " << c.adapter << " mode " << (int)c.mode);
        EXPECT_EQ(r.h.al, c.mode);
        EXPECT_EQ(r.h.ah, 80);
        EXPECT_EQ(r.h.bh, 0);
        EXPECT_EQ(bios_video_segment(), c.segment);
        EXPECT_EQ(peekb(BDA_SEG, BDA_VIDEO_MODE), c.mode);
        EXPECT_EQ(peekb(BDA_SEG, BDA_CRT_MODE_SET), c.mode == 2 ? 0x2D : 0x29);
        r = call(0x10, 0x1200, 0x5510);
        EXPECT_EQ(r.h.bl, c.bl);
        EXPECT_EQ(r.h.bh, c.bh);
        EXPECT_EQ(peekb(c.segment, 0), ' ');
        EXPECT_EQ(peekb(c.segment, 3999), 0x07);
    }
}

TEST_F(VideoTest, AModeSetClearsTheScreenWithoutTouchingIt) {
    EXPECT_FALSE(bios_screen_touched());
    put(3, 3, 'x', 0x1E);
    cursor_to(5, 6);
    call(0x10, 0x0003);
    EXPECT_EQ(*cell(3, 3), ' ');
    EXPECT_EQ(cell(3, 3)[1], 0x07);
    int row, col;
    bios_cursor(&row, &col);
    EXPECT_EQ(row * 100 + col, 0);
    EXPECT_FALSE(bios_screen_touched()); // the first write came before the mode set
    put(24, 79, 'z', 0x07);
    EXPECT_TRUE(bios_screen_touched());
    call(0x10, 0x0003);
    EXPECT_TRUE(bios_screen_touched()); // and stays touched
}

TEST_F(VideoTest, ClearingABlankScreenThroughTheBiosTouchesIt) {
    call(0x10, 0x0600, 0x0700, 0, 0x184F);
    EXPECT_TRUE(bios_screen_touched());
}

TEST_F(VideoTest, AKeyboardReadTouchesTheScreen) {
    call(0x16, 0x0100);
    EXPECT_TRUE(bios_screen_touched());
}

TEST_F(VideoTest, TeletypeWritesMovesWrapsAndScrolls) {
    struct {
        const char *name;
        int row, col;
        uint8_t ch;
        int to_row, to_col;
    } cases[] = {
        {"character", 4, 10, 'A', 4, 11},
        {"column 80 wraps", 4, 79, 'B', 5, 0},
        {"backspace", 4, 10, 0x08, 4, 9},
        {"backspace at column 1 stays", 4, 0, 0x08, 4, 0},
        {"carriage return", 4, 10, 0x0D, 4, 0},
        {"line feed", 4, 10, 0x0A, 5, 10},
        {"bell", 4, 10, 0x07, 4, 10},
        {"line feed on the last row", 24, 10, 0x0A, 24, 10},
        {"column 80 of the last row", 24, 79, 'C', 24, 0},
    };
    for (auto &c : cases) {
        call(0x10, 0x0003);
        for (int col = 0; col < 80; col++) {
            put(0, col, 'a', 0x1E);
            put(24, col, 'y', 0x4F);
        }
        cursor_to(c.row, c.col);
        uint32_t writes = bios_screen_writes();
        call(0x10, (uint16_t)(0x0E00 | c.ch));
        int row, col;
        bios_cursor(&row, &col);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(row, c.to_row);
        EXPECT_EQ(col, c.to_col);
        bool printable = c.ch >= 0x20;
        bool scrolled = c.row == 24 && (c.ch == 0x0A || c.col == 79);
        if (printable) {
            // Written where the cursor was, keeping the cell's attribute.
            uint8_t *at = scrolled ? cell(23, c.col) : cell(c.row, c.col);
            EXPECT_EQ(at[0], c.ch);
            EXPECT_EQ(at[1], c.row == 24 ? 0x4F : 0x07);
        }
        if (scrolled) {
            EXPECT_EQ(*cell(0, 0), ' '); // row 1's text went off the top
            EXPECT_EQ(*cell(23, 0), 'y');
            EXPECT_EQ(*cell(24, 0), ' '); // the new row takes the cursor cell's colour
            EXPECT_EQ(cell(24, 0)[1], 0x4F);
        } else {
            EXPECT_EQ(*cell(0, 0), 'a');
        }
        EXPECT_EQ(bios_screen_writes() > writes, printable || scrolled);
    }
}

TEST_F(VideoTest, Function06hScrollsOrClearsAWindow) {
    for (int row = 0; row < 25; row++)
        for (int col = 0; col < 80; col++)
            put(row, col, (char)('A' + row), 0x07);
    call(0x10, 0x0602, 0x1F00, 0x0205, 0x0609); // rows 2-6, columns 5-9, up two
    EXPECT_EQ(*cell(2, 5), 'E');
    EXPECT_EQ(*cell(4, 9), 'G');
    EXPECT_EQ(*cell(5, 5), ' ');
    EXPECT_EQ(cell(6, 9)[1], 0x1F);
    EXPECT_EQ(*cell(2, 4), 'C'); // outside the window: untouched
    EXPECT_EQ(*cell(2, 10), 'C');
    EXPECT_EQ(*cell(7, 5), 'H');

    call(0x10, 0x0600, 0x7000, 0x0000, 0x184F); // AL 0: the whole screen blanked
    EXPECT_EQ(*cell(24, 79), ' ');
    EXPECT_EQ(cell(24, 79)[1], 0x70);
    call(0x10, 0x0600, 0x1200, 0x1000, 0xFFFF); // a window past the screen is cut to it
    EXPECT_EQ(cell(24, 79)[1], 0x12);
    EXPECT_EQ(cell(15, 79)[1], 0x70);
}

TEST_F(VideoTest, CursorPositionAndShapeGoThroughTheBiosDataArea) {
    cursor_to(12, 40);
    EXPECT_EQ(peek(BDA_SEG, BDA_CURSOR_POS), 12 << 8 | 40);
    call(0x10, 0x0100, 0, 0x2000);
    EXPECT_FALSE(bios_cursor_visible());
    REGS r = call(0x10, 0x0300);
    EXPECT_EQ(r.h.dh, 12);
    EXPECT_EQ(r.h.dl, 40);
    EXPECT_EQ(r.x.cx, 0x2000);
    // Each page keeps a cursor of its own (BH, taken modulo 8).
    call(0x10, 0x0200, 0x0300, 0, 0x0102);
    EXPECT_EQ(call(0x10, 0x0300).x.dx, 12 << 8 | 40);
    EXPECT_EQ(call(0x10, 0x0300, 0x0B00).x.dx, 0x0102);
    EXPECT_EQ(peek(BDA_SEG, BDA_CURSOR_POS + 6), 0x0102);
    call(0x10, 0x0100, 0, 0x0607);
    EXPECT_TRUE(bios_cursor_visible());
    EXPECT_EQ(peek(BDA_SEG, BDA_CURSOR_SHAPE), 0x0607);
    call(0x10, 0x0500);
    EXPECT_EQ(call(0x10, 0x0F00).h.bh, 0);
}

TEST_F(VideoTest, TheCgaStatusRegisterEndsRetraceWaits) {
    // Wait while bit 0 is set, then until it is set; then wait for a vertical retrace.
    int reads = 0;
    while ((inportb(CGA_STATUS) & CGA_STATUS_RETRACE) && reads < 100)
        reads++;
    while (!(inportb(CGA_STATUS) & CGA_STATUS_RETRACE) && reads < 100)
        reads++;
    while (!(inportb(CGA_STATUS) & CGA_STATUS_VRETRACE) && reads < 100)
        reads++;
    while ((inportb(CGA_STATUS) & CGA_STATUS_VRETRACE) && reads < 100)
        reads++;
    EXPECT_LT(reads, 20);
}

TEST_F(VideoTest, ModeRegisterWritesAreKeptAndVideoOffCounted) {
    outportb(CGA_MODE, 0x25);
    EXPECT_EQ(cga_mode_register(), 0x25);
    outportb(CGA_MODE, peekb(BDA_SEG, BDA_CRT_MODE_SET));
    EXPECT_EQ(cga_mode_register(), 0x29);
    outportb(CGA_MODE, 0x21);
    EXPECT_EQ(cga_video_off_count(), 2u);
    EXPECT_EQ(inportb(0x3B0), 0xFF); // an unmodelled port
}

TEST_F(VideoTest, TheTickCountFollowsTheClockFromLocalMidnight) {
    // The test machine starts at 21:05:00.
    uint32_t start = peek(BDA_SEG, BDA_TIMER_TICKS) | (uint32_t)peek(BDA_SEG, BDA_TIMER_TICKS + 2) << 16;
    EXPECT_EQ(start, (uint32_t)(75900LL * 1193180 / 65536));
    clock_advance_us(10 * 1000000);
    inportb(0x80);
    uint32_t later = peek(BDA_SEG, BDA_TIMER_TICKS) | (uint32_t)peek(BDA_SEG, BDA_TIMER_TICKS + 2) << 16;
    EXPECT_NEAR(later - start, 182, 1);     // 18.2 a second
    clock_advance_us(3 * 3600 * 1000000LL); // past midnight: counting starts again
    inportb(0x80);
    EXPECT_LT(peek(BDA_SEG, BDA_TIMER_TICKS + 2), 2);
    EXPECT_EQ(peekb(BDA_SEG, BDA_MIDNIGHT), 1);
}

} // namespace

namespace {

// What the console is handed: page 0 of the mode's screen memory, the cursor where the
// BIOS keeps it, hidden when its shape says so, and monochrome attributes only in mode 7.
TEST_F(VideoTest, TheConsoleIsHandedTheScreenAndCursorAsTheBiosKeepsThem) {
    struct {
        uint8_t mode;
        uint16_t shape; // cursor shape (CX of function 01h)
        bool cursor_on, mono;
    } cases[] = {{3, 0x0607, true, false}, {7, 0x0B0C, true, true}, {3, 0x2000, false, false}};
    for (auto &c : cases) {
        call(0x10, c.mode);
        call(0x10, 0x0100, 0, c.shape);
        cursor_to(12, 34);
        put(0, 0, 'Z', 0x1F);
        host_screen s = local_screen();
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(s.cells, cell(0, 0));
        EXPECT_EQ(s.cells[0], 'Z');
        EXPECT_EQ(s.cursor_y, 12);
        EXPECT_EQ(s.cursor_x, 34);
        EXPECT_EQ(s.cursor_on, c.cursor_on);
        EXPECT_EQ(s.mono, c.mono);
    }
}

} // namespace

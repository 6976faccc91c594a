// The video BIOS (interrupt 10h) and its part of the BIOS data area. Text modes only: every
// mode is 80 x 25, at B000h in mode 7 and at B800h otherwise, and only page 0 is shown.
#include "pc/firmware/bios.h"

#include <cstring>

#include "pc/devices/cga.h"
#include "pc/devices/cpu.h"
#include "pc/devices/mem.h"

namespace {

#define COLUMNS           80
#define ROWS              25
#define SCREEN_BYTES      (COLUMNS * ROWS * 2)
#define VIDEO_CLEAR_BYTES 0x4000 /* a mode set blanks the adapter's 16 KiB of pages */
#define BLANK_ATTR        0x07

pc_adapter adapter = ADAPTER_VGA;
uint32_t screen_writes;
uint8_t snapshot[SCREEN_BYTES]; // page 0 as the last mode set left it
bool touched;
bool keyboard_read;

uint8_t *cell(int row, int col) { return MK_FP(bios_video_segment(), (uint16_t)((row * COLUMNS + col) * 2)); }

void cursor_get(int page, int *row, int *col) {
    uint16_t pos = peek(BDA_SEG, (uint16_t)(BDA_CURSOR_POS + 2 * (page & 7)));
    *row = pos >> 8;
    *col = pos & 0xFF;
}

void cursor_set(int page, int row, int col) {
    poke(BDA_SEG, (uint16_t)(BDA_CURSOR_POS + 2 * (page & 7)), (uint16_t)((row & 0xFF) << 8 | (col & 0xFF)));
}

void set_mode(uint8_t al) {
    uint8_t mode = al & 0x7F;
    bool clear = !(al & 0x80); // bit 7 keeps screen memory, as EGA and VGA BIOSes do
    pokeb(BDA_SEG, BDA_VIDEO_MODE, mode);
    poke(BDA_SEG, BDA_VIDEO_COLUMNS, COLUMNS);
    poke(BDA_SEG, BDA_VIDEO_PAGE_SIZE, 0x1000);
    poke(BDA_SEG, BDA_VIDEO_PAGE_OFF, 0);
    pokeb(BDA_SEG, BDA_VIDEO_PAGE, 0);
    for (int page = 0; page < 8; page++)
        cursor_set(page, 0, 0);
    poke(BDA_SEG, BDA_CURSOR_SHAPE, mode == 7 ? 0x0B0C : 0x0607);
    poke(BDA_SEG, BDA_CRTC_BASE, mode == 7 ? 0x3B4 : 0x3D4);
    pokeb(BDA_SEG, BDA_VIDEO_ROWS, ROWS - 1);
    // The mode control value a BIOS programs: 80 columns, video on, blink; mode 2 adds
    // black and white.
    uint8_t control = mode == 2 ? 0x2D : 0x29;
    pokeb(BDA_SEG, BDA_CRT_MODE_SET, control);
    cga_bios_set_mode(control);
    uint8_t *screen = MK_FP(bios_video_segment(), 0);
    if (clear)
        for (int i = 0; i < VIDEO_CLEAR_BYTES; i += 2) {
            screen[i] = ' ';
            screen[i + 1] = BLANK_ATTR;
        }
    std::memcpy(snapshot, screen, SCREEN_BYTES);
}

// Moves the rows of a window up by lines (0 or more than its height: blanks it all), and
// blanks the rows that come free with attr. A window reaching past the screen is cut to it.
void scroll_up(int top, int left, int bottom, int right, int lines, uint8_t attr) {
    if (bottom > ROWS - 1)
        bottom = ROWS - 1;
    if (right > COLUMNS - 1)
        right = COLUMNS - 1;
    if (top > bottom || left > right)
        return;
    int height = bottom - top + 1;
    if (lines == 0 || lines > height)
        lines = height;
    size_t width_bytes = (size_t)(right - left + 1) * 2;
    for (int row = top; row + lines <= bottom; row++)
        std::memmove(cell(row, left), cell(row + lines, left), width_bytes);
    for (int row = bottom - lines + 1; row <= bottom; row++)
        for (int col = left; col <= right; col++) {
            cell(row, col)[0] = ' ';
            cell(row, col)[1] = attr;
        }
    screen_writes++;
}

// Teletype: controls act, everything else is written keeping the cell's attribute. A line
// feed on the last row scrolls the whole screen, the new row taking the cursor cell's attribute.
void teletype(uint8_t ch) {
    int row, col;
    cursor_get(0, &row, &col);
    switch (ch) {
    case 0x07: // BEL
        break;
    case 0x08: // BS: no wrap to the row above
        if (col > 0)
            col--;
        break;
    case 0x0D: // CR
        col = 0;
        break;
    case 0x0A: // LF
        if (row < ROWS - 1)
            row++;
        else
            scroll_up(0, 0, ROWS - 1, COLUMNS - 1, 1, cell(row, col)[1]);
        break;
    default:
        cell(row, col)[0] = ch;
        screen_writes++;
        touched = true;
        if (++col >= COLUMNS) {
            col = 0;
            if (row < ROWS - 1)
                row++;
            else
                scroll_up(0, 0, ROWS - 1, COLUMNS - 1, 1, cell(row, col)[1]);
        }
        break;
    }
    cursor_set(0, row, col);
}

// Every function but the cursor's read and move (bios_int10), out of line so that those two
// need none of the frame the others take.
[[gnu::noinline]] void other_function(union REGS *r) {
    switch (r->h.ah) {
    case 0x00: set_mode(r->h.al); break;
    case 0x01: poke(BDA_SEG, BDA_CURSOR_SHAPE, r->x.cx); break;
    case 0x05:
        if (r->h.al < 8) {
            pokeb(BDA_SEG, BDA_VIDEO_PAGE, r->h.al);
            poke(BDA_SEG, BDA_VIDEO_PAGE_OFF, (uint16_t)(r->h.al * 0x1000));
        }
        break;
    case 0x06:
        scroll_up(r->h.ch, r->h.cl, r->h.dh, r->h.dl, r->h.al, r->h.bh);
        // A program that clears its window has written the screen even when it was blank
        // already: the console shows it from now on.
        touched = true;
        break;
    case 0x0E: teletype(r->h.al); break;
    case 0x0F:
        r->h.al = bios_video_mode();
        r->h.ah = COLUMNS;
        r->h.bh = peekb(BDA_SEG, BDA_VIDEO_PAGE);
        break;
    case 0x12:
        // EGA information: an EGA or VGA answers (64 KiB, colour; monochrome while in
        // mode 7); a CGA or MDA BIOS knows no function 12h and leaves BL as it was.
        if (r->h.bl == 0x10 && (adapter == ADAPTER_EGA || adapter == ADAPTER_VGA)) {
            r->h.bh = bios_video_mode() == 7 ? 1 : 0;
            r->h.bl = 0;
        }
        break;
    default: break;
    }
}

} // namespace

// A door reads and moves the cursor for every character it shows: those two are a word
// each in the BIOS data area (row in the high byte, column in the low, as DH and DL).
void bios_int10(union REGS *r) {
    uint8_t ah = r->h.ah;
    uint16_t cursor = (uint16_t)(BDA_CURSOR_POS + 2 * (r->h.bh & 7));
    if (ah == 0x03) {
        r->x.dx = peek(BDA_SEG, cursor);
        r->x.cx = peek(BDA_SEG, BDA_CURSOR_SHAPE);
    } else if (ah == 0x02) {
        poke(BDA_SEG, cursor, r->x.dx);
    } else {
        other_function(r);
    }
}

uint8_t bios_video_mode(void) { return peekb(BDA_SEG, BDA_VIDEO_MODE); }
uint16_t bios_video_segment(void) { return bios_video_mode() == 7 ? VIDEO_SEG_MONO : VIDEO_SEG_COLOR; }

void bios_cursor(int *row0, int *col0) { cursor_get(0, row0, col0); }
uint16_t bios_cursor_shape(void) { return peek(BDA_SEG, BDA_CURSOR_SHAPE); }
bool bios_cursor_visible(void) { return (bios_cursor_shape() >> 8) < 0x20; }
uint32_t bios_screen_writes(void) { return screen_writes; }

bool bios_screen_touched(void) {
    if (!touched)
        touched = keyboard_read || std::memcmp(snapshot, MK_FP(bios_video_segment(), 0), SCREEN_BYTES) != 0;
    return touched;
}

void bios_note_keyboard_read(void) { keyboard_read = true; }

void bios_reset(pc_adapter a) {
    adapter = a;
    screen_writes = 0;
    touched = false;
    keyboard_read = false;
    poke(BDA_SEG, BDA_EQUIPMENT, a == ADAPTER_MDA ? 0x0030 : 0x0020);
    set_mode(a == ADAPTER_MDA ? 7 : 3);
    bios_keyboard_reset();
    bios_update_ticks();
}

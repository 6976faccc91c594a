// The local text screen and keyboard: cells written straight into screen memory, the
// video BIOS only for the mode, and the keyboard BIOS for keys.
#include "kit/video.h"

#include <cstring>

#include "pc/devices/cga.h"
#include "pc/devices/cpu.h"
#include "pc/devices/mem.h"
#include "pc/devices/ports.h"
#include "pc/firmware/bios.h"

int16_t UIDirect = 1;
uint16_t UIDisplaySeg = VIDEO_SEG_COLOR;
uint16_t UIDisplayOff = 0;
int16_t UIFore = 7;
int16_t UIBack = 0;

#define ROW_BYTES          160
#define CGA_MODE_VIDEO_OFF 0x25 // 80-column text, blinking, colour burst off, no video signal

static uint16_t cell_offset(int16_t row, int16_t col) {
    return (uint16_t)(UIDisplayOff + (row - 1) * ROW_BYTES + (col - 1) * 2);
}

static uint8_t *cell(int16_t row, int16_t col) { return MK_FP(UIDisplaySeg, cell_offset(row, col)); }

// A CGA shows snow when its memory is written while it draws: block operations switch the
// picture off for the whole copy, starting in a vertical retrace so no half frame is lost.
static void block_begin(void) {
    if (UIDirect)
        return;
    while (!(inportb(CGA_STATUS) & CGA_STATUS_VRETRACE))
        ;
    outportb(CGA_MODE, CGA_MODE_VIDEO_OFF);
}

static void block_end(void) {
    if (UIDirect)
        return;
    outportb(CGA_MODE, peekb(BDA_SEG, BDA_CRT_MODE_SET));
}

// Single cells wait for the next retrace with interrupts off, so that the store falls
// inside it even when an interrupt would have arrived in between.
static void cell_begin(void) {
    if (UIDirect)
        return;
    disable();
    while (inportb(CGA_STATUS) & CGA_STATUS_RETRACE)
        ;
    while (!(inportb(CGA_STATUS) & CGA_STATUS_RETRACE))
        ;
}

static void cell_end(void) {
    if (!UIDirect)
        enable();
}

void UIInitialize(void) {
    union REGS r;
    r.h.ah = 0x0F;
    int86(INT_VIDEO, &r, &r);
    uint8_t mode = r.h.al;
    if (mode != 2 && mode != 3 && mode != 7) {
        r.h.ah = 0x00;
        r.h.al = 3;
        int86(INT_VIDEO, &r, &r);
        mode = 3;
    }
    r.h.ah = 0x05;
    r.h.al = 0;
    int86(INT_VIDEO, &r, &r);
    if (mode == 7)
        UIDisplaySeg = VIDEO_SEG_MONO;
    r.h.ah = 0x12;
    r.h.bl = 0x10;
    int86(INT_VIDEO, &r, &r);
    if (r.h.bl == 0x10 && mode != 7)
        UIDirect = 0;
}

void UIFill(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t ch, int16_t attr) {
    int width = right - left + 1;
    if (width < 1 || bottom < top)
        return;
    block_begin();
    for (int r = top; r <= bottom; r++) {
        uint8_t *p = cell((int16_t)r, left);
        for (int i = 0; i < width; i++, p += 2) {
            p[0] = (uint8_t)ch;
            p[1] = (uint8_t)attr;
        }
    }
    block_end();
}

void UIFillOne(int16_t row, int16_t col, int16_t ch, int16_t attr) {
    uint8_t *p = cell(row, col);
    cell_begin();
    p[0] = (uint8_t)ch;
    p[1] = (uint8_t)attr;
    cell_end();
}

void UISave(int16_t top, int16_t left, int16_t bottom, int16_t right, void *buf) {
    int width = right - left + 1;
    if (width < 1 || bottom < top)
        return;
    uint8_t *out = (uint8_t *)buf;
    block_begin();
    for (int r = top; r <= bottom; r++, out += width * 2)
        memcpy(out, cell((int16_t)r, left), (size_t)width * 2);
    block_end();
}

void UIRestore(int16_t top, int16_t left, int16_t bottom, int16_t right, const void *buf) {
    int width = right - left + 1;
    if (width < 1 || bottom < top)
        return;
    const uint8_t *in = (const uint8_t *)buf;
    block_begin();
    for (int r = top; r <= bottom; r++, in += width * 2)
        memcpy(cell((int16_t)r, left), in, (size_t)width * 2);
    block_end();
}

void UIMove(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t torow, int16_t tocol) {
    int width = right - left + 1;
    int height = bottom - top + 1;
    if (width < 1 || height < 1)
        return;
    size_t bytes = (size_t)width * 2;
    block_begin();
    // A destination above the source in memory is copied from the bottom row up, so that
    // no row is overwritten before it has been copied; memmove takes care of each row.
    if (cell_offset(torow, tocol) > cell_offset(top, left)) {
        for (int i = height - 1; i >= 0; i--)
            memmove(cell((int16_t)(torow + i), tocol), cell((int16_t)(top + i), left), bytes);
    } else {
        for (int i = 0; i < height; i++)
            memmove(cell((int16_t)(torow + i), tocol), cell((int16_t)(top + i), left), bytes);
    }
    block_end();
}

void UIOutStr(int16_t row, int16_t col, const char *s) {
    uint8_t *p = cell(row, col);
    for (; *s; s++, p += 2) {
        cell_begin();
        *p = (uint8_t)*s;
        cell_end();
    }
}

void UICenter(int16_t row, int16_t col, const char *s) {
    UIOutStr(row, (int16_t)(col - (int)(strlen(s) / 2)), s);
}

int16_t UIIsColor(void) {
    union REGS r;
    r.h.ah = 0x0F;
    int86(INT_VIDEO, &r, &r);
    return (r.h.al == 0 || r.h.al == 2 || r.h.al == 7) ? 0 : 1;
}

int16_t UIKeyPressed(void) {
    union REGS r;
    r.h.ah = 0x01;
    int86(INT_KEYBOARD, &r, &r);
    return (r.x.flags & FLAG_ZERO) ? 0 : 1;
}

int16_t UIGetKey(void) {
    while (!UIKeyPressed())
        ;
    union REGS r;
    r.h.ah = 0x00;
    int86(INT_KEYBOARD, &r, &r);
    if (r.h.al == 0)
        return (int16_t)(256 + r.h.ah);
    return r.h.al;
}

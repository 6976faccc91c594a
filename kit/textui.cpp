// Cursor, teletype output, boxes and windows on the local screen.
#include "kit/textui.h"

#include <cstdarg>
#include <cstdlib>

#include "kit/video.h"
#include "pc/devices/cpu.h"
#include "pc/dos/dos.h"
#include "pc/dos/dosstdio.h"
#include "pc/firmware/bios.h"

// Draws on the local screen in 1-based rows and columns: the cursor goes through the video BIOS,
// while characters, frames and saved areas go through the cell routines of kit/video. UIPutc keeps
// no position of its own; it reads the BIOS cursor, acts there and moves it on. A window keeps the
// cells it covers and the cursor in a heap record until UIWinClose puts them back, so overlapping
// windows must be closed in reverse order of opening.
#define SHAPE_UNSET   0xFFFFu
#define CURSOR_HIDDEN 0x2000 // start line with bit 5 set: no cursor
#define SCROLL_BOTTOM 23     // rows 24-25 belong to the status line

// The cursor shape the screen had before the kit first switched the cursor off or on.
static uint16_t shape_start = SHAPE_UNSET, shape_end = SHAPE_UNSET;

// Inline where the cursor is read or moved for every character shown, so that each call
// is the interrupt's own code with its registers known. The registers live outside the
// stack (a local whose address goes to int86 costs the stack guard's check at every call);
// each caller takes what it needs from them at once.
static union REGS cursor_regs;

[[gnu::always_inline]] static inline const union REGS &cursor_get(void) {
    cursor_regs.h.ah = 0x03;
    cursor_regs.h.bh = 0;
    int86(INT_VIDEO, &cursor_regs, &cursor_regs);
    return cursor_regs;
}

[[gnu::always_inline]] static inline void cursor_move(int16_t row, int16_t col) {
    cursor_regs.h.ah = 0x02;
    cursor_regs.h.bh = 0;
    cursor_regs.h.dh = (uint8_t)(row - 1);
    cursor_regs.h.dl = (uint8_t)(col - 1);
    int86(INT_VIDEO, &cursor_regs, &cursor_regs);
}

static void capture_shape(void) {
    if (shape_start != SHAPE_UNSET || shape_end != SHAPE_UNSET)
        return;
    const union REGS &r = cursor_get();
    shape_start = r.h.ch;
    shape_end = r.h.cl;
}

void UICursorMove(int16_t row, int16_t col) { cursor_move(row, col); }

int16_t UICursorRow(void) { return (int16_t)(cursor_get().h.dh + 1); }

int16_t UICursorColumn(void) { return (int16_t)(cursor_get().h.dl + 1); }

int16_t UIIsCursorOn(void) { return cursor_get().h.ch < 0x20 ? 1 : 0; }

void UICursorOff(void) {
    capture_shape();
    union REGS r;
    r.h.ah = 0x01;
    r.x.cx = CURSOR_HIDDEN;
    int86(INT_VIDEO, &r, &r);
}

void UICursorOn(void) {
    capture_shape();
    union REGS r;
    r.h.ah = 0x01;
    r.h.ch = (uint8_t)shape_start;
    r.h.cl = (uint8_t)shape_end;
    int86(INT_VIDEO, &r, &r);
}

// The new shape replaces the captured one, so later off/on pairs return to it; the cursor is also
// made visible.
void UICursorSet(int16_t start, int16_t end) {
    shape_start = (uint16_t)start;
    shape_end = (uint16_t)end;
    UICursorOn();
}

int16_t UIPutc(int16_t ch) {
    const union REGS &r = cursor_get(); // row and column from one look at the cursor
    int16_t row = (int16_t)(r.h.dh + 1);
    int16_t col = (int16_t)(r.h.dl + 1);
    // Where the cursor goes; one move for every case that moves it.
    int16_t to_row = row, to_col;
    switch (ch) {
    case 0x08:
        if (col > 1) {
            to_col = (int16_t)(col - 1);
        } else if (row > 1) {
            to_row = (int16_t)(row - 1);
            to_col = 80;
        } else {
            return ch;
        }
        break;
    case 0x0A:
        if (row == SCROLL_BOTTOM) {
            UIMove(2, 1, SCROLL_BOTTOM, 80, 1, 1);
            UIFill(SCROLL_BOTTOM, 1, SCROLL_BOTTOM, 80, ' ', 0x07);
            return ch;
        }
        to_row = (int16_t)(row + 1);
        to_col = col;
        break;
    case 0x0D: to_col = 1; break;
    default:
        UIFillOne(row, col, ch, (int16_t)(UIBack * 16 + UIFore));
        if (col == 80) {
            UIPutc(0x0D);
            UIPutc(0x0A);
            return ch;
        }
        to_col = (int16_t)(col + 1);
        break;
    }
    cursor_move(to_row, to_col);
    return ch;
}

void UIDrawBox(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t style, int16_t attr) {
    // corners top-left, top-right, bottom-left, bottom-right; horizontal; vertical
    static const uint8_t double_frame[6] = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
    static const uint8_t single_frame[6] = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
    const uint8_t *f = style == 0 ? double_frame : single_frame;

    UIFillOne(top, left, f[0], attr);
    for (int c = left + 1; c <= right - 1; c++)
        UIFillOne(top, (int16_t)c, f[4], attr);
    UIFillOne(top, right, f[1], attr);
    for (int r = top + 1; r <= bottom - 1; r++)
        UIFillOne((int16_t)r, left, f[5], attr);
    for (int r = top + 1; r <= bottom - 1; r++)
        UIFillOne((int16_t)r, right, f[5], attr);
    UIFillOne(bottom, left, f[2], attr);
    for (int c = left + 1; c <= right - 1; c++)
        UIFillOne(bottom, (int16_t)c, f[4], attr);
    UIFillOne(bottom, right, f[3], attr);
}

void UIWinDraw(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attr, int16_t style) {
    UIFill(top, left, bottom, right, ' ', attr);
    // The low two bits choose the frame: 0 double, 1 or 3 single, 2 none.
    if ((style & 3) != 2)
        UIDrawBox(top, left, bottom, right, (int16_t)(style & 3), attr);
}

[[noreturn]] static void out_of_memory(void) {
    dos_printf("Not enough memory to open window\n");
    dos_exit(1);
}

UIWindow *UIWinOpen(int16_t top, int16_t left, int16_t bottom, int16_t right, int attr, ...) {
    UIWindow *w = (UIWindow *)malloc(sizeof(UIWindow));
    if (!w)
        out_of_memory();
    w->top = top;
    w->left = left;
    w->bottom = bottom;
    w->right = right;
    w->attribute = attr;
    w->style = 0;
    // The style argument is read only for a nonzero attr, so such a caller must pass one.
    if (attr) {
        va_list ap;
        va_start(ap, attr);
        w->style = (int16_t)va_arg(ap, int);
        va_end(ap);
    }
    // Two bytes per cell: rows 5-10 by columns 10-39 take 30 * 2 * 6 = 360. An empty area still
    // asks for one byte, since malloc(0) may return null and look like a failure.
    long bytes = (long)(right - left + 1) * 2 * (bottom - top + 1);
    w->saved = (uint8_t *)malloc(bytes > 0 ? (size_t)bytes : 1);
    if (!w->saved)
        out_of_memory();
    UISave(top, left, bottom, right, w->saved);
    if (attr)
        UIWinDraw(top, left, bottom, right, attr, w->style);
    w->cursor_row = UICursorRow();
    w->cursor_col = UICursorColumn();
    w->cursor_on = UIIsCursorOn();
    if (w->cursor_on)
        UICursorOff();
    UICursorMove(top, left);
    return w;
}

UIWindow *UIWinClose(UIWindow *w) {
    if (!w)
        return nullptr;
    UIRestore(w->top, w->left, w->bottom, w->right, w->saved);
    UICursorMove(w->cursor_row, w->cursor_col);
    // A cursor already hidden at opening stays hidden, which lets nested windows close without
    // showing it early.
    if (w->cursor_on)
        UICursorOn();
    free(w->saved);
    free(w);
    // Always null, so a caller can clear its pointer by assigning the result.
    return nullptr;
}

// The local ANSI screen emulator. The bytes the caller's terminal receives are interpreted
// here, one at a time, onto rows 1-23 of the local screen; rows 24-25 are the status bar.
// The state is the length of the sequence collected so far and survives between calls, so
// a sequence may arrive split across any number of writes.
#include "kit/ansi.h"

#include "kit/callrec.h"
#include "kit/lowlevel.h"
#include "kit/status.h"
#include "kit/textui.h"
#include "kit/video.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/dosstdio.h"

#define CALLER_ROWS 23 // the caller's area: rows 1-23, columns 1-80
#define SCREEN_COLS 80
#define ATTR_PLAIN  0x07 // light grey on black
#define ATTR_STATUS 0x70 // black on light grey

// States carried by bufferlen.
#define ST_NORMAL  0
#define ST_ESCAPE  1
#define ST_BRACKET 2 // 3 and more: collecting parameters

char buffer[ANSI_BUFFER];
int16_t bufferlen = 0;

static void move_clamped(int row, int col) {
    if (row > CALLER_ROWS)
        row = CALLER_ROWS;
    if (row < 1)
        row = 1;
    if (col > SCREEN_COLS)
        col = SCREEN_COLS;
    if (col < 1)
        col = 1;
    UICursorMove((int16_t)row, (int16_t)col);
}

static void move_by(int rows, int cols) { move_clamped(UICursorRow() + rows, UICursorColumn() + cols); }

static void clear_callers_area(void) {
    UIFill(1, 1, CALLER_ROWS, SCREEN_COLS, ' ', ATTR_PLAIN);
    UICursorMove(1, 1);
}

// Other code (a direct screen write, a shell) may leave the cursor on a status row. Before
// the next character the caller's area scrolls up one row and the status bar is restored.
// Out of line, with its own frame: the common character then costs TDAnsiEmulate no
// registers saved for the sequences' code.
[[gnu::noinline]] static void guard_status_rows(void) {
    if (UICursorRow() <= CALLER_ROWS)
        return;
    UIMove(2, 1, CALLER_ROWS, SCREEN_COLS, 1, 1);
    UIFill(CALLER_ROWS, 1, CALLER_ROWS, SCREEN_COLS, ' ', ATTR_PLAIN);
    UIFill(24, 1, 25, SCREEN_COLS, ' ', ATTR_STATUS);
    UICursorMove(CALLER_ROWS, 1);
    TDStatusLine();
}

int16_t TDParseNumber(int16_t p, int16_t *value) {
    int16_t v = 0;
    while (p >= 0 && p < ANSI_BUFFER && bindigit((uint8_t)buffer[p])) {
        // Accumulates in 16 bits as the terminal's own parser does: 65537 is 1.
        v = (int16_t)(uint16_t)(v * 10 + (buffer[p] - '0'));
        p++;
    }
    *value = v;
    return p;
}

static void tab(void) {
    // At least one blank; tab stops at columns 1, 9, 17, ... 73, and past 73 to the next row.
    do
        UIPutc(' ');
    while ((UICursorColumn() - 1) % 8 != 0);
}

static void normal_char(uint8_t c) {
    switch (c) {
    case 27:
        buffer[0] = (char)c;
        bufferlen = ST_ESCAPE;
        break;
    case 7:
        // The PC's own bell, at once: DOS standard output may hold it otherwise.
        dos_putchar(7);
        dos_fflush(dos_stdout);
        break;
    case 8:
    case 127: UIPutc(8); break;
    case 9: tab(); break;
    case 10:
        UIPutc(10);
        UIPutc(13);
        break;
    case 13: UIPutc(13); break;
    case 12: clear_callers_area(); break;
    default:
        UIPutc(c); // control characters show as their glyphs
        break;
    }
}

static void escape_char(uint8_t c) {
    if (c == '[') {
        buffer[1] = (char)c;
        bufferlen = ST_BRACKET;
    } else if (c == 27) {
        UIPutc(27); // the first ESC was no sequence; the second may be
    } else {
        UIPutc(27);
        UIPutc(c);
        bufferlen = ST_NORMAL;
    }
}

static void bracket_char(uint8_t c) {
    bufferlen = ST_NORMAL;
    switch (c) {
    case 'A': /* CUU: cursor up */ move_by(-1, 0); break;
    case 'B': /* CUD: cursor down */ move_by(1, 0); break;
    case 'C': /* CUF: cursor forward */ move_by(0, 1); break;
    case 'D': /* CUB: cursor back */ move_by(0, -1); break;
    case 'F': /* CUP: cursor home (F is taken as H) */
    case 'H': move_clamped(1, 1); break;
    case 'K': /* EL: erase to the end of the row, always in light grey on black */
        UIFill(UICursorRow(), UICursorColumn(), UICursorRow(), SCREEN_COLS, ' ', ATTR_PLAIN);
        break;
    case 's': /* SCP: save the cursor */
        crow = UICursorRow();
        ccol = UICursorColumn();
        break;
    case 'u': /* RCP: restore the cursor */ move_clamped(crow, ccol); break;
    default:
        if (bindigit(c)) {
            buffer[2] = (char)c;
            bufferlen = 3;
        }
        // anything else, a semicolon included, is dropped
        break;
    }
}

static void set_colours(void) {
    int16_t p = 2;
    for (;;) {
        int16_t n;
        p = TDParseNumber(p, &n);
        int16_t attr = SetTextAttribute((int16_t)(UIBack * 16 + UIFore), n);
        UIBack = (int16_t)(attr >> 4);
        UIFore = (int16_t)(attr & 15);
        if (buffer[p] != ';')
            break;
        p++; // an empty item counts as 0
    }
}

static void perform(uint8_t final) {
    int16_t n;
    int16_t p = TDParseNumber(2, &n);
    switch (final) {
    case 'A': /* CUU: cursor up n */ move_by(-n, 0); break;
    case 'B': /* CUD: cursor down n */ move_by(n, 0); break;
    case 'C': /* CUF: cursor forward n */ move_by(0, n); break;
    case 'D': /* CUB: cursor back n */ move_by(0, -n); break;
    case 'F': /* CUP: cursor position row;column */
    case 'H':
        if (buffer[p] == ';') {
            if (bindigit((uint8_t)buffer[p + 1])) {
                int16_t col;
                TDParseNumber((int16_t)(p + 1), &col);
                move_clamped(n, col);
            }
        } else {
            move_clamped(n, 1);
        }
        break;
    case 'J': /* ED: erase the display (2 only) */
        if (n == 2)
            clear_callers_area();
        break;
    case 'm': /* SGR: colour list */ set_colours(); break;
    case 'n': /* DSR: 6 puts the cursor where ESC[s saved it */
        if (n == 6)
            move_clamped(crow, ccol);
        break;
    default: break;
    }
}

static void parameter_char(uint8_t c) {
    if (bindigit(c) || c == ';') {
        buffer[bufferlen++] = (char)c;
        if (bufferlen == ANSI_BUFFER)
            bufferlen = ST_NORMAL; // too long: abandoned, nothing shown
        return;
    }
    // The final character ends the last number's scan.
    buffer[bufferlen] = (char)c;
    bufferlen = ST_NORMAL;
    perform(c);
}

// Every character but the common one (see TDAnsiEmulate), by the state it meets.
[[gnu::noinline]] static void in_state(uint8_t c) {
    switch (bufferlen) {
    case ST_NORMAL: normal_char(c); break;
    case ST_ESCAPE: escape_char(c); break;
    case ST_BRACKET: bracket_char(c); break;
    default: parameter_char(c); break;
    }
}

void TDAnsiEmulate(int16_t ch) {
    uint8_t c = (uint8_t)ch;
    if (bufferlen < 0 || bufferlen >= ANSI_BUFFER)
        bufferlen = ST_NORMAL; // never index past the sequence buffer
    guard_status_rows();
    // Outside a sequence, a character above ESC other than DEL is no control: it is shown.
    if (bufferlen == ST_NORMAL && c > 27 && c != 127) {
        UIPutc(c);
        return;
    }
    in_state(c);
}

void TDAnsiString(const char *text) {
    for (; *text; text++)
        TDAnsiEmulate((uint8_t)*text);
}

// Output and colour. Every character goes to the local ANSI mirror and, on a remote call
// with carrier, to the caller; nothing is buffered.
#include "kit/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/ansi.h"
#include "kit/callrec.h"
#include "kit/comm.h"
#include "kit/lowlevel.h"
#include "kit/status.h"
#include "kit/video.h"

#define PRINTF_BUFFER  1024 // TDPrintf's working buffer: 1023 characters and the terminator
#define COLOR_SEQUENCE 16   // the longest colour sequence has 14 characters

// ANSI-BBS terminals home the cursor on a clear; the terminals of today leave it where it
// was, so every screen would start below the last prompt. Each ESC[2J that reaches an ANSI
// caller, the kit's own or one inside a display file, is therefore followed by a cursor
// home. The local interpreter homes on the clear itself and gets nothing added.
static const char clear_screen[] = "\033[2J";
static const char cursor_home[] = "\033[H";
static int16_t clear_seen = 0; // how much of clear_screen the caller has just been sent

static void send_to_caller(uint8_t c) {
    TDCommPutch(c);
    if (c != (uint8_t)clear_screen[clear_seen]) {
        clear_seen = c == '\033' ? 1 : 0;
        return;
    }
    if (clear_screen[++clear_seen] != '\0')
        return;
    clear_seen = 0;
    if (TDAnsiColor != 0)
        TDCommPuts(cursor_home);
}

void TDPutch(int16_t ch) {
    // A byte taken from a text may come sign-extended; only the low 8 bits are a character.
    uint8_t c = (uint8_t)ch;
    TDAnsiEmulate(c);
    if (TDBaudRate == 0)
        return;
    if (!TDCommIsCarrier())
        return;
    if (c == '\n') {
        // Callers' terminals want a carriage return after every line feed.
        send_to_caller('\n');
        send_to_caller('\r');
    } else {
        send_to_caller(c);
    }
}

void TDPuts(const char *text) {
    for (; *text; text++)
        TDPutch((uint8_t)*text);
}

int16_t TDPrintf(const char *format, ...) {
    char *text = (char *)malloc(PRINTF_BUFFER);
    if (!text)
        return 0;

    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int n = vsnprintf(text, PRINTF_BUFFER, format, args);
    va_end(args);

    // A longer text is formatted once more into a block of its own size and sent whole,
    // rather than cut; should that block not be had, the first 1023 characters go out.
    if (n >= PRINTF_BUFFER) {
        char *whole = (char *)malloc((size_t)n + 1);
        if (whole) {
            vsnprintf(whole, (size_t)n + 1, format, again);
            free(text);
            text = whole;
        }
    }
    va_end(again);

    if (n > 0)
        TDPuts(text);
    free(text);
    return (int16_t)n;
}

void TDLocalColor(int16_t fore, int16_t back) {
    char sequence[COLOR_SEQUENCE];
    TDAnsiString(ibmtoansi((int16_t)(fore + 16 * back), sequence));
}

void TDSetColor(int16_t fore, int16_t back) {
    if (TDAnsiColor == 0)
        return;
    TDLocalColor(fore, back);
    if (TDBaudRate != 0) {
        // Straight to the line: the local screen already has its copy, and a colour
        // change is sent whatever the carrier says.
        char sequence[COLOR_SEQUENCE];
        TDCommPuts(ibmtoansi((int16_t)(fore + 16 * back), sequence));
        clear_seen = 0;
    }
}

int16_t TDGetForeground(void) { return UIFore; }

int16_t TDGetBackground(void) { return UIBack; }

void TDClrScr(void) {
    if (TDAnsiColor != 0)
        TDPrintf("\033[2J");
    else
        TDPutch(12);
    TDStatusLine();
}

void TDGotoXY(int16_t x, int16_t y) {
    if (TDAnsiColor != 0)
        TDPrintf("\033[%d;%dH", y, x);
}

void TDBeepRemote(void) {
    if (TDBaudRate != 0) {
        TDCommPutch(7);
        clear_seen = 0;
    }
}

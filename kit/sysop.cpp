// The screen copies of the shell and the chat, and the repaint from a copy.
#include "kit/sysop.h"

#include "kit/callrec.h"
#include "kit/lowlevel.h"
#include "kit/output.h"

#define CALLER_ROWS 23
#define SCREEN_COLS 80
// The repaint stops short of the caller's bottom right corner, where one more character
// would scroll both screens.
#define LAST_ROW_COLS  78
#define COLOR_SEQUENCE 16

uint8_t videobuffer[SCREEN_BYTES];
uint8_t chatbuffer[SCREEN_BYTES];
uint8_t scrollbuffer[SCROLL_BYTES];

uint8_t td_resend_char(uint8_t ch) { return ch == 0 || ch == 27 ? ' ' : ch; }

void TDRepaint(const uint8_t *image, int16_t stop_row, int16_t stop_col) {
    int16_t last = 0;
    char sequence[COLOR_SEQUENCE];
    for (int row = 1; row <= CALLER_ROWS; row++) {
        int cols = row == CALLER_ROWS ? LAST_ROW_COLS : SCREEN_COLS;
        for (int col = 1; col <= cols; col++) {
            const uint8_t *cell = image + ((row - 1) * SCREEN_COLS + (col - 1)) * 2;
            if (TDAnsiColor != 0 && cell[1] != last) {
                TDPuts(ibmtoansi(cell[1], sequence));
                last = cell[1];
            }
            // No line ends: each row's 80th character carries both screens to the next row.
            TDPutch(td_resend_char(cell[0]));
            if (row == stop_row && col == stop_col) {
                TDPuts("\b \b");
                return;
            }
        }
    }
}

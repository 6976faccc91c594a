// Display files: prepared screens (menus, bulletins, ANSI art) sent to both screens through
// the normal output path, with a "more" prompt every 22 line feeds.
#include "kit/display.h"

#include "kit/input.h"
#include "kit/output.h"
#include "pc/dos/dosfile.h"

#define PAGE_LINES 22

static const char more_prompt[] = "<N>onstop or <ENTER> for more? ";
static const char more_eraser[] = "\r                               \r";
static const char stop_prompt[] = "<S>top, <N>onstop or <ENTER> for more? ";
static const char stop_eraser[] = "\r                                       \r";

// Upper case of a key code: only a-z change, so a local key above 255 never matches a letter.
static int key_upper(int16_t k) { return (k >= 'a' && k <= 'z') ? k - ('a' - 'A') : k; }

// Counts a line feed; true when a page is full and the prompt is due.
static bool page_full(int c, int nonstop, int *lines) {
    if (c != '\n' || nonstop)
        return false;
    if (++*lines < PAGE_LINES)
        return false;
    *lines = 0;
    return true;
}

// The prompt of the plain form: the caller goes on with Enter or N (nonstop).
static bool more_prompt_answer(int *nonstop) {
    TDPuts(more_prompt);
    for (;;) {
        int16_t k = TDGetch();
        if (k == 13)
            break;
        if (key_upper(k) == 'N') {
            *nonstop = 1;
            break;
        }
    }
    TDPuts(more_eraser);
    return true;
}

// The prompt of the breakable form: false when the caller chose to stop.
static bool stop_prompt_answer(int *nonstop) {
    TDPuts(stop_prompt);
    for (;;) {
        int16_t k = TDGetch();
        int up = key_upper(k);
        if (k == 13)
            break;
        if (up == 'N') {
            *nonstop = 1;
            break;
        }
        if (up == 'S') {
            TDPuts(stop_eraser);
            return false;
        }
    }
    TDPuts(stop_eraser);
    return true;
}

// In the breakable form the space bar stops the display; any other key is swallowed.
static bool space_pressed(void) {
    if (!TDKeyPressed() || TDGetch() != ' ')
        return false;
    TDPutch(10);
    TDSetColor(7, 0);
    return true;
}

// Copies a display file byte by byte, asking at each full page whether to go on.
static void copy_file(const char *name, bool breakable, bool (*page_prompt)(int *nonstop)) {
    DFILE *file = dos_fopen(name, "r");
    if (!file)
        return;
    int lines = 0, nonstop = 0;
    int c;
    while ((c = dos_fgetc(file)) != EOF) {
        TDPutch((int16_t)c);
        if (breakable && space_pressed())
            break;
        if (page_full(c, nonstop, &lines) && !page_prompt(&nonstop))
            break;
    }
    dos_fclose(file);
}

void TDDisplayFile(const char *name) { copy_file(name, false, more_prompt_answer); }

void TDDisplayBreakableFile(const char *name) { copy_file(name, true, stop_prompt_answer); }

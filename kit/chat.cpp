// The sysop chat. An ANSI caller gets a split screen, the sysop's pane above the divider and
// the caller's below, each with its own cursor; a caller without ANSI gets one running text
// that both sides write into. Only the sysop's Esc ends either form.
#include "kit/sysop.h"

#include <cstring>

#include "kit/callrec.h"
#include "kit/comm.h"
#include "kit/input.h"
#include "kit/lowlevel.h"
#include "kit/output.h"
#include "kit/status.h"
#include "kit/textui.h"
#include "kit/video.h"
#include "pc/dos/dos.h"
#include "pc/dos/rttime.h"

#define LINE_COLS     79 // a chat line holds 79 characters; the 80th column would wrap
#define PANE_ROWS     10
#define KEPT_ROWS     4 // a scrolled pane keeps its last four lines at its top
#define SYSOP_COLOUR  15
#define CALLER_COLOUR 11
#define DIVIDER_ROW   11
#define TITLE_COL     33
#define KEY_FORM_FEED 12
#define KEY_BACKSPACE 8
#define KEY_DELETE    127 // what most terminals send for Backspace
#define KEY_ENTER     13
#define KEY_ESC       27

struct chat_pane {
    int16_t colour;
    int16_t top; // first row; the scroll row is just below the last
    int16_t col, row;
};

static chat_pane panes[2];
static chat_pane *last_written;

static int16_t pane_top(int16_t colour) { return colour == SYSOP_COLOUR ? 1 : DIVIDER_ROW + 1; }

static bool carrier_lost(void) { return TDBaudRate != 0 && !TDCommIsCarrier(); }

// The next key of each side, read the way TDGetch reads it when that side has one waiting,
// but never from the other side: after a sysop key has been acted on, a byte from the caller
// must not land in the sysop's pane, nor a caller's Esc end the chat. 0: a sysop key, done.
static int16_t sysop_key(void) {
    TDStatusLine();
    if (carrier_lost())
        dos_exit(0);
    return TDSysopKey();
}

static int16_t caller_key(void) {
    TDStatusLine();
    if (carrier_lost())
        dos_exit(0);
    return TDCommGetch();
}

static bool is_backspace(int16_t k) { return k == KEY_BACKSPACE || k == KEY_DELETE; }

void TDChatScroll(int16_t colour) {
    int16_t top = pane_top(colour);
    UISave((int16_t)(top + PANE_ROWS - KEPT_ROWS), 1, (int16_t)(top + PANE_ROWS - 1), 80, scrollbuffer);
    TDGotoXY(1, top);
    for (int i = 0; i < PANE_ROWS; i++)
        TDPuts("\033[K\n");
    TDGotoXY(1, top);
    TDSetColor(colour, 0);
    // Characters only, in the pane's colour; the four rows wrap by themselves.
    for (int i = 0; i < KEPT_ROWS * 80; i++)
        TDPutch(td_resend_char(scrollbuffer[i * 2]));
}

void TDChatWrap(const char *line, char *word, int16_t ch) {
    word[0] = '\0';
    if (ch == ' ')
        return;
    int b = LINE_COLS;
    while (b >= 1 && line[b - 1] != ' ')
        b--;
    if (b >= 1) {
        for (int i = b; i <= LINE_COLS; i++)
            TDPuts("\b \b");
        int n = 0;
        for (int c = b + 1; c <= LINE_COLS; c++)
            word[n++] = (char)td_resend_char((uint8_t)line[c - 1]);
        word[n] = '\0';
    }
    StrChar(word, ch);
}

static void new_line(chat_pane *p) {
    p->row++;
    p->col = 1;
    if (p->row == p->top + PANE_ROWS) {
        TDChatScroll(p->colour);
        p->row = (int16_t)(p->top + KEPT_ROWS);
    }
    TDGotoXY(p->col, p->row);
}

// Gives false when the key ends the chat.
static bool pane_key(chat_pane *p, int16_t k) {
    if (last_written != p) {
        last_written = p;
        TDSetColor(p->colour, 0);
        TDGotoXY(p->col, p->row);
    }
    if (p->colour == SYSOP_COLOUR && k == KEY_ESC)
        return false;
    if (k == KEY_ENTER || (k == ' ' && p->col == LINE_COLS)) {
        new_line(p);
    } else if (is_backspace(k)) {
        if (p->col != 1) {
            TDPuts("\b \b");
            p->col--;
        }
    } else if (p->col != LINE_COLS + 1) {
        TDPutch(k);
        p->col++;
    } else {
        char line[LINE_COLS + 1];
        char word[LINE_COLS + 1];
        UISave(p->row, 1, p->row, LINE_COLS, scrollbuffer);
        for (int c = 0; c < LINE_COLS; c++)
            line[c] = (char)scrollbuffer[c * 2];
        line[LINE_COLS] = '\0';
        TDChatWrap(line, word, k);
        new_line(p);
        TDPuts(word);
        p->col = (int16_t)(strlen(word) + 1);
    }
    return true;
}

static void split_screen_chat(void) {
    // The screen is cleared with ESC[2J rather than a form feed: today's terminals take a
    // form feed as a line feed and would draw the chat over the menu. The caller gets the
    // cursor home after it (TDPutch adds it); the local screen clears as on a form feed.
    TDPuts("\033[2J");
    TDGotoXY(1, DIVIDER_ROW);
    TDSetColor(14, 0);
    for (int i = 0; i < 80; i++)
        TDPutch(205);
    TDGotoXY(TITLE_COL, DIVIDER_ROW);
    TDPutch('[');
    TDSetColor(10, 0);
    TDPuts(" Chat Mode ");
    TDSetColor(14, 0);
    TDPutch(']');
    TDGotoXY(1, 1);
    TDSetColor(SYSOP_COLOUR, 0);
    panes[0] = {SYSOP_COLOUR, pane_top(SYSOP_COLOUR), 1, pane_top(SYSOP_COLOUR)};
    panes[1] = {CALLER_COLOUR, pane_top(CALLER_COLOUR), 1, pane_top(CALLER_COLOUR)};
    last_written = nullptr;

    for (;;) {
        // A caller who hangs up while neither side types ends the program too.
        if (carrier_lost())
            dos_exit(0);
        if (UIKeyPressed()) {
            int16_t k = sysop_key();
            if (k == KEY_FORM_FEED || k == 0)
                continue;
            if (!pane_key(&panes[0], k))
                return;
        } else if (TDBaudRate != 0 && TDCommKeyPressed()) {
            int16_t k = caller_key();
            if (k == KEY_FORM_FEED)
                continue;
            pane_key(&panes[1], k);
        }
    }
}

// One side's key in the running text; the caller's Esc is a character like any other.
static void running_text_key(int16_t k) {
    if (is_backspace(k))
        TDPuts("\b \b");
    else if (k == KEY_ENTER)
        TDPrintf("\n\n");
    else if (k == ' ')
        TDPutch(' ');
    else
        TDChatPutch(k);
}

static void line_mode_chat(void) {
    TDPrintf("\nChat mode entered..........\n");
    for (;;) {
        if (carrier_lost())
            dos_exit(0);
        if (UIKeyPressed()) {
            int16_t k = sysop_key();
            if (k == KEY_ESC)
                return;
            if (k != 0)
                running_text_key(k);
        }
        if (TDBaudRate != 0 && TDCommKeyPressed())
            running_text_key(caller_key());
    }
}

void TDChatPutch(int16_t ch) {
    if (UICursorColumn() == LINE_COLS + 1) {
        uint8_t cells[LINE_COLS * 2];
        UISave(UICursorRow(), 1, UICursorRow(), LINE_COLS, cells);
        // A blank in column 1 does not count: the word would fill the next line as well.
        int b = LINE_COLS;
        while (b >= 2 && cells[(b - 1) * 2] != ' ')
            b--;
        if (b >= 2) {
            for (int i = 0; i < LINE_COLS - b; i++)
                TDPuts("\b \b");
            TDPrintf(" \n");
            for (int c = b + 1; c <= LINE_COLS; c++)
                TDPutch(td_resend_char(cells[(c - 1) * 2]));
        }
    }
    TDPutch(ch);
}

void TDChat(void) {
    chat = 1;
    int16_t col = UICursorColumn(), row = UICursorRow();
    int16_t fore = TDGetForeground(), back = TDGetBackground();
    UISave(1, 1, 25, 80, chatbuffer);

    if (TDAnsiColor != 0) {
        split_screen_chat();
        chat = 0;
        TDSetColor(fore, back);
        TDClrScr();
        TDRepaint(chatbuffer);
        TDSetColor(fore, back);
        TDPuts(" \b");
        TDGotoXY(col, row);
    } else {
        line_mode_chat();
        chat = 0;
        TDPrintf("\nChat mode ended..........\n");
        delay(1000);
        TDClrScr();
        TDRepaint(chatbuffer, row, col);
    }
}

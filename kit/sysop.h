// The sysop's larger keys: the drop to DOS and the chat, and the repaint after them.
#ifndef KIT_SYSOP_H
#define KIT_SYSOP_H

#include <cstdint>

#define SCREEN_BYTES 4000 // a copy of the whole screen: 25 rows of 80 cells
#define SCROLL_BYTES 640  // four rows of 80 cells

// Screen copies
extern uint8_t videobuffer[SCREEN_BYTES];  // the local screen as the shell found it
extern uint8_t chatbuffer[SCREEN_BYTES];   // the local screen as the chat found it
extern uint8_t scrollbuffer[SCROLL_BYTES]; // rows carried over by a chat pane's scroll

// The drop to DOS: COMMAND.COM (or TDDropToDOS) with the caller told, then both screens
// repainted as they were.
void TDShell(void);
// The sysop chat, until the sysop's Esc: two panes for an ANSI caller, else one running text.
void TDChat(void);

// Sends rows 1-23 of a screen copy again to both screens (row 23 to column 78), or up to and
// including the stop cell (1-based row and column; 0 for none), which is then blanked.
void TDRepaint(const uint8_t *image, int16_t stop_row = 0, int16_t stop_col = 0);
void TDChatScroll(int16_t colour);
// line: the 79 characters of a full pane line; word: at least 80 bytes, receives the text
// carried to the next line.
void TDChatWrap(const char *line, char *word, int16_t ch);
void TDChatPutch(int16_t ch);

// A character taken back from screen memory as it is sent again: a cell holding 0 or ESC
// goes out as a blank, so a stray glyph can neither end a text nor start a sequence.
uint8_t td_resend_char(uint8_t ch);

#endif

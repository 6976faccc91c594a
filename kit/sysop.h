// The sysop's larger keys: the drop to DOS and the chat, and the repaint after them.
#ifndef KIT_SYSOP_H
#define KIT_SYSOP_H

#include <cstdint>

#define SCREEN_BYTES 4000

extern uint8_t videobuffer[SCREEN_BYTES];
extern uint8_t chatbuffer[SCREEN_BYTES];
extern uint8_t scrollbuffer[640];

void TDShell(void);
void TDChat(void);
// Sends rows 1-23 of a screen copy again (row 23 to column 78), or up to the stop cell.
void TDRepaint(const uint8_t *image, int16_t stop_row = 0, int16_t stop_col = 0);
void TDChatScroll(int16_t colour);
void TDChatWrap(const char *line, char *word, int16_t ch);
void TDChatPutch(int16_t ch);

#endif

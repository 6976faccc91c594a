// Cursor, teletype output, boxes and windows on the local screen.
#ifndef KIT_TEXTUI_H
#define KIT_TEXTUI_H

#include <cstdint>

struct UIWindow {
    int16_t top, left, bottom, right;
    int16_t attribute; // 0: the window only saves the area
    int16_t style;     // frame style, set only when attribute is nonzero
    uint8_t *saved;    // the saved cells of the area, owned by the record
    int16_t cursor_row, cursor_col;
    int16_t cursor_on; // 1 when the cursor was visible at opening
};

// Cursor (video BIOS, page 0)
void UICursorMove(int16_t row, int16_t col);
int16_t UICursorRow(void);
int16_t UICursorColumn(void);
int16_t UIIsCursorOn(void);
void UICursorOff(void);
void UICursorOn(void);
void UICursorSet(int16_t start, int16_t end);

// Teletype output with rows 1-23 as the scrolling region
int16_t UIPutc(int16_t ch);

// Boxes and windows
void UIDrawBox(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t style, int16_t attr);
void UIWinDraw(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attr, int16_t style);
// attr is an int: the last named parameter before the style must be of a promoted type.
UIWindow *UIWinOpen(int16_t top, int16_t left, int16_t bottom, int16_t right, int attr, ...);
UIWindow *UIWinClose(UIWindow *w);

#endif

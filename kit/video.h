// The local text screen and keyboard: screen memory and the keyboard BIOS.
#ifndef KIT_VIDEO_H
#define KIT_VIDEO_H

#include <cstdint>

// Public variables
extern int16_t UIDirect;      // 1: write screen memory at any time; 0: a CGA, writes timed to the retrace
extern uint16_t UIDisplaySeg; // B800h colour, B000h mode 7 (kept as the 16-bit value)
extern uint16_t UIDisplayOff; // offset of display page 0
extern int16_t UIFore;        // foreground UIPutc writes with (set by the ANSI interpreter)
extern int16_t UIBack;        // background UIPutc writes with

// Screen (rows 1-25, columns 1-80; not validated)
void UIInitialize(void);
void UIFill(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t ch, int16_t attr);
void UIFillOne(int16_t row, int16_t col, int16_t ch, int16_t attr);
void UISave(int16_t top, int16_t left, int16_t bottom, int16_t right, void *buf);
void UIRestore(int16_t top, int16_t left, int16_t bottom, int16_t right, const void *buf);
void UIMove(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t torow, int16_t tocol);
void UIOutStr(int16_t row, int16_t col, const char *s);
void UICenter(int16_t row, int16_t col, const char *s);
int16_t UIIsColor(void);

// Keyboard
int16_t UIKeyPressed(void);
int16_t UIGetKey(void); // character 1-255, or 256 + scan code for an extended key

#endif

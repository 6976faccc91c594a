// The PC BIOS: video services (interrupt 10h), keyboard services (interrupt 16h), the
// BIOS data area, and the video adapter the machine is fitted with.
#ifndef PC_FIRMWARE_BIOS_H
#define PC_FIRMWARE_BIOS_H

#include <cstdint>

// Adapters (PC_VIDEO)
enum pc_adapter { ADAPTER_VGA, ADAPTER_EGA, ADAPTER_CGA, ADAPTER_MDA };

// Interrupt 10h functions served: 00h set mode (02h, 03h, 07h; others are set as 03h's
// geometry), 01h cursor shape, 02h set cursor, 03h get cursor, 05h select page, 06h scroll up /
// clear window, 0Eh teletype, 0Fh get mode, 12h/BL=10h EGA information (unchanged BL on a
// CGA or MDA). Mode 7 uses B000h, all others B800h.
#define INT_VIDEO    0x10
#define INT_KEYBOARD 0x16

// The BIOS data area (segment BDA_SEG) as the BIOS keeps it.
#define BDA_EQUIPMENT       0x0010 /* word: bits 4-5 initial video, 10b colour 80x25, 11b mono */
#define BDA_SHIFT_FLAGS     0x0017 /* keyboard shift state (nothing held here) */
#define BDA_VIDEO_MODE      0x0049 /* current video mode */
#define BDA_VIDEO_COLUMNS   0x004A /* word: 80 */
#define BDA_VIDEO_PAGE_SIZE 0x004C /* word: bytes of one display page */
#define BDA_VIDEO_PAGE_OFF  0x004E /* word: offset of the active page */
#define BDA_CURSOR_POS      0x0050 /* 8 words, one per page: column low byte, row high byte */
#define BDA_CURSOR_SHAPE    0x0060 /* word: end line low byte, start line high byte */
#define BDA_VIDEO_PAGE      0x0062 /* active display page */
#define BDA_CRTC_BASE       0x0063 /* word: 3D4h colour, 3B4h mono */
// BDA_CRT_MODE_SET (0065h), which the CGA keeps, is in pc/devices/mem.h.
#define BDA_TIMER_TICKS 0x006C /* timer tick count, 32-bit, 18.2 a second; the kit reads the low word */
#define BDA_MIDNIGHT    0x0070 /* set when the tick count passed midnight */
#define BDA_VIDEO_ROWS  0x0084 /* rows - 1 (EGA and VGA) */

// Video state for the console and for tests.
uint8_t bios_video_mode(void);
uint16_t bios_video_segment(void);      // B800h, or B000h in mode 7
void bios_cursor(int *row0, int *col0); // 0-based, as the BIOS keeps it
uint16_t bios_cursor_shape(void);       // CH in the high byte, CL in the low byte
bool bios_cursor_visible(void);         // start line below 20h
uint32_t bios_screen_writes(void);      // grows whenever a BIOS service writes screen memory
// A program's first write into screen memory (not a clearing mode set) or first keyboard
// read lets the console take the terminal; the console asks this.
bool bios_screen_touched(void);

// The keyboard buffer (interrupt 16h functions 00h and 01h; AH scan code, AL character).
// The console and tests push keys; 32 keys at most wait, further keys are dropped.
#define BIOS_KEY_BUFFER 32
void bios_key_push(uint8_t ch, uint8_t scan);
bool bios_key_waiting(void);
int bios_keys_waiting(void);

// The BIOS timer (bios_timer.cpp): the tick count at 0040:006C, brought up to date from
// the clock.
void bios_update_ticks(void);
// The machine time at which the tick count next moves on.
int64_t bios_next_tick_us(void);
// Machine side: the local time of day, in microseconds since midnight, at machine time 0
// (clock_now_us() == 0); the tick count counts from it.
void bios_set_clock_origin(int64_t local_us_of_day);

// Machine side: the interrupt 10h and 16h services, and the keyboard's part of a reset.
union REGS;
void bios_int10(union REGS *regs);
void bios_int16(union REGS *regs);
void bios_keyboard_reset(void);
void bios_note_keyboard_read(void); // the program read the keyboard (int 16h)

void bios_reset(pc_adapter adapter);

#endif

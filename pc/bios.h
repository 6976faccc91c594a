// The PC BIOS: video services (interrupt 10h), keyboard services (interrupt 16h), the
// BIOS data area, and the video adapter the machine is fitted with.
#ifndef PC_BIOS_H
#define PC_BIOS_H

#include <cstdint>

// Adapters (PC_VIDEO)
enum pc_adapter { ADAPTER_VGA, ADAPTER_EGA, ADAPTER_CGA, ADAPTER_MDA };

// Interrupt 10h functions served: 00h set mode (02h, 03h, 07h; others are set as 03h's
// geometry), 01h cursor shape, 02h set cursor, 03h get cursor, 05h select page, 06h scroll up /
// clear window, 0Eh teletype, 0Fh get mode, 12h/BL=10h EGA information (unchanged BL on a
// CGA or MDA). Mode 7 uses B000h, all others B800h.
#define INT_VIDEO    0x10
#define INT_KEYBOARD 0x16

// Video state for the console and for tests.
pc_adapter bios_adapter(void);
uint8_t bios_video_mode(void);
uint16_t bios_video_segment(void);    // B800h, or B000h in mode 7
void bios_cursor(int *row0, int *col0);  // 0-based, as the BIOS keeps it
uint16_t bios_cursor_shape(void);     // CH in the high byte, CL in the low byte
bool bios_cursor_visible(void);       // start line below 20h
uint32_t bios_screen_writes(void);    // grows whenever a BIOS service writes screen memory
// A program's first write into screen memory (not a clearing mode set) or first keyboard
// read lets the console take the terminal; the console asks this.
bool bios_screen_touched(void);

// The keyboard buffer (interrupt 16h functions 00h and 01h; AH scan code, AL character).
// The console and tests push keys; 32 keys at most wait, further keys are dropped.
void bios_key_push(uint8_t ch, uint8_t scan);
bool bios_key_waiting(void);
int bios_keys_waiting(void);

// The BIOS timer tick count at 0040:006C, brought up to date from the clock.
void bios_update_ticks(void);

void bios_reset(pc_adapter adapter);

#endif

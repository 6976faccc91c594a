// The CGA's status and mode control registers. Every adapter model answers 3DAh so that
// the retrace waits of a program written for a CGA end.
#ifndef PC_DEVICES_CGA_H
#define PC_DEVICES_CGA_H

#include <cstdint>

#define CGA_MODE            0x3D8 /* Out: mode control register (reads FFh, write-only) */
#define CGA_MODE_80COL      0x01
#define CGA_MODE_ENABLE     0x08 /* video signal on */
#define CGA_MODE_BLINK      0x20
#define CGA_STATUS          0x3DA /* In:  status register */
#define CGA_STATUS_RETRACE  0x01  /* display enable off: horizontal or vertical retrace */
#define CGA_STATUS_VRETRACE 0x08  /* vertical retrace */

// Tests: the last value written to the mode register, and how many times video was switched off.
uint8_t cga_mode_register(void);
uint32_t cga_video_off_count(void);

// Machine side: the BIOS programs the mode register when it sets a mode (not counted).
void cga_bios_set_mode(uint8_t value);
void cga_reset(void);

#endif

// The two cascaded 8259 interrupt controllers of an AT: master at 20h/21h (IRQ 0-7),
// slave at A0h/A1h (IRQ 8-15) on the master's line 2.
#ifndef PC_PIC_H
#define PC_PIC_H

#include <cstdint>

#define PIC1_CMD    0x20    /* Out: OCW2/ICW1; In: IRR or ISR */
#define PIC1_DATA   0x21    /* In/Out: interrupt mask register (OCW1) */
#define PIC2_CMD    0xA0
#define PIC2_DATA   0xA1
    #define PIC_OCW2_EOI   0x20  /* non-specific end of interrupt */
#define PIC1_VECTOR 0x08    /* vectors of IRQ 0-7 */
#define PIC2_VECTOR 0x70    /* vectors of IRQ 8-15 */
#define PIC_CASCADE_LINE 2

// Device side: a device raises or lowers its interrupt line (0-15); level-triggered.
void pic_set_line(int line, bool high);

// For tests and the machine line.
uint8_t pic_mask(int controller);         // 0 master, 1 slave
uint8_t pic_in_service(int controller);
uint8_t pic_requests(int controller);
// The highest-priority line that may interrupt now (pending, unmasked, not below a line in
// service), or -1. pic_acknowledge marks it in service and gives its vector.
int pic_next(void);
int pic_acknowledge(int line);

// Masks all lines but the timer and keyboard, as the BIOS leaves them (B8h on the master).
void pic_reset(void);

#endif

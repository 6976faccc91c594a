// The direct path: the UART's interrupt routine, its receive ring, and polled sending.
#ifndef KIT_SERIAL_H
#define KIT_SERIAL_H

#include "pc/devices/cpu.h"
#include <cstdint>

#define INBUFF_SIZE 1024

extern uint16_t base; // I/O base of the UART
// The interrupt vector taken over (08h-0Fh, or 70h-77h for IRQ 8-15), not the IRQ line: the
// kit's published name, kept though it says less than it holds.
extern uint16_t irq;
extern uint16_t pic_mask;    // the line's bit in its controller's mask register
extern uint16_t pic_address; // 20h or A0h
extern int16_t ATIRQ;        // 1: the line is on the second controller
extern farptr_t oldvect;     // the vector before TDCommOpen
extern uint8_t inbuff[INBUFF_SIZE];
extern volatile uint16_t eibuff; // write index, advanced only by handler
extern volatile uint16_t sibuff; // read index, advanced only by TDCommGetch8250
extern int16_t tx_rts;
extern int16_t tx_xon;
extern volatile int16_t tx_xonoff; // 1 while the caller has sent XOFF
// 1 once a character's wait ran out with the line still held (CTS down, XOFF, THR full):
// further output is dropped at once until the hold lifts.
extern int16_t tx_held;
// 1 from the exit routine on: a held line is never waited for, so the end can't hang.
extern int16_t tx_nowait;

void handler(union REGS *regs);
int16_t TDCommGetch8250(void);
int16_t TDCommPutch8250(int16_t ch);

#endif

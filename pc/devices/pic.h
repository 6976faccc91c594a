// The two cascaded 8259 interrupt controllers of an AT: master at 20h/21h (IRQ 0-7),
// slave at A0h/A1h (IRQ 8-15) on the master's IRQ 2.
#ifndef PC_DEVICES_PIC_H
#define PC_DEVICES_PIC_H

#include <cstdint>

#include "pc/devices/pic_regs.h"

// Device side. Requests are level-triggered: an IRQ that stays high is delivered again after
// its end of interrupt. A device that may share its IRQ with others (COM1 and COM3 on IRQ 4)
// takes a handle on it and says only whether it wants an interrupt; the IRQ is high while
// any source on it is. Handles are taken after pic_reset and live until the next one.
struct pic_irq;
pic_irq *pic_irq_connect(int irq); // irq 0-15
void pic_irq_set(pic_irq *source, bool wanted);
// The source moves to another IRQ (a card jumpered elsewhere), its request with it.
void pic_irq_move(pic_irq *source, int irq);
// A source of its own on each IRQ, for a device alone on it (and for tests).
void pic_set_irq(int irq, bool high);

// For tests and the machine's catch-up at each entry.
uint8_t pic_mask(int controller); // 0 master, 1 slave
uint8_t pic_in_service(int controller);
uint8_t pic_requests(int controller);
// The highest-priority IRQ that may interrupt now (pending, unmasked, not below an IRQ in
// service), or -1. Priority runs 0, 1, then 8-15 through the cascade, then 3-7. Whether
// there is one is kept in pc_attention's IRQ bit (machine_hooks.h) after every change of a
// request, a mask or an in-service bit, so an entry with none costs no look here.
// pic_acknowledge marks it in service (a slave IRQ on both controllers) and gives its vector.
int pic_next(void);
int pic_acknowledge(int irq);

// Masks as the BIOS leaves them: B8h on the master (timer, keyboard, cascade and floppy
// open), FFh on the slave. Registers the ports.
void pic_reset(void);

#endif

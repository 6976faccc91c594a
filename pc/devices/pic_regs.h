// The 8259 interrupt controllers' ports, commands and vectors as an AT sets them up: the
// chip's names, shared by its model and by the programs that drive it.
#ifndef PC_DEVICES_PIC_REGS_H
#define PC_DEVICES_PIC_REGS_H

#define PIC1_CMD          0x20 /* Out: ICW1, OCW2, OCW3; In: IRR, or ISR after OCW3 asks for it */
#define PIC1_DATA         0x21 /* In/Out: interrupt mask register (OCW1); Out: ICW2-ICW4 */
#define PIC2_CMD          0xA0
#define PIC2_DATA         0xA1
#define PIC_ICW1_INIT     0x10 /* starts initialisation */
#define PIC_ICW1_ICW4     0x01 /* an ICW4 follows */
#define PIC_ICW1_SINGLE   0x02 /* no ICW3 */
#define PIC_OCW2_EOI      0x20 /* non-specific end of interrupt */
#define PIC_OCW2_SEOI     0x60 /* specific end of interrupt of the IRQ in bits 0-2 */
#define PIC_OCW3          0x08 /* marks an OCW3 */
#define PIC_OCW3_READ_ISR 0x03 /* next command port read gives ISR (02h: IRR) */
#define PIC1_VECTOR       0x08 /* vectors of IRQ 0-7 */
#define PIC2_VECTOR       0x70 /* vectors of IRQ 8-15 */
#define PIC_CASCADE_IRQ   2

#endif

// The CPU as a DOS program sees it: registers for software interrupts, the interrupt flag,
// the vector table and the run-time primitives that stand for single instructions.
#ifndef PC_DEVICES_CPU_H
#define PC_DEVICES_CPU_H

#include <cstdint>

#include "pc/devices/mem.h"

// Constants
#define FLAG_CARRY     0x0001
#define FLAG_ZERO      0x0040
#define FLAG_INTERRUPT 0x0200

struct WORDREGS {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    struct WORDREGS x;
    struct BYTEREGS h;
};

// An interrupt routine. Software interrupts hand it the registers (it may change them);
// a hardware interrupt hands it the registers of the interrupted program, which it must
// leave alone. Installed through setvect, each routine gets a far entry point of its own.
typedef void (*pc_isr)(union REGS *regs);

// Software interrupt: runs whatever the vector table holds for intno. A vector that
// points at no routine acts as an IRET. The program's own routines run with the interrupt
// flag cleared, as after INT; the machine's services keep it, as a BIOS does after its STI.
// Carry comes back in both out->x.cflag and out->x.flags. Returns out->x.ax.
int int86(int intno, const union REGS *in, union REGS *out);

// The interrupt flag: CLI and STI.
void disable(void);
void enable(void);
bool pc_interrupts_enabled(void);

// The vector table at 0000:0000.
farptr_t getvect(int intno);
void setvect(int intno, farptr_t vector);
void setvect(int intno, pc_isr isr); // gives isr an entry point, then sets it
farptr_t pc_entry_point(pc_isr isr); // the far entry point of isr (made on first use)
pc_isr pc_isr_at(farptr_t vector);   // the routine at a far address, or nullptr

// OS/2 2.1's idle call of a DOS program: STI, HLT, then the bytes 35h CAh.
// The machine counts these calls (os2_idle_calls) and gives up the host's processor briefly.
void pc_os2_idle(void);
extern uint32_t os2_idle_calls;

// Machine side: installs a ROM service (a host function reached through a ROM entry point
// of its own, F000:1000h + 16 x intno, which holds an IRET) and points the vector at it.
farptr_t rom_service(int intno, pc_isr service);
// Machine side: a hardware interrupt acknowledged by the PIC. Runs the routine at vector
// with the interrupt flag cleared, then restores the flag, as INT and IRET do.
void cpu_hardware_interrupt(int vector);
void cpu_reset(void);

#endif

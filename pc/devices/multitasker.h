// What a multitasking environment answers to the probes a DOS program makes (PC_MULTITASKER):
// DESQview's set-date call (int 21h AX=2B01h CX=4445h DX=5351h), Windows' enhanced-mode
// check (int 2Fh AX=1600h), the DOS version (int 21h AH=30h), and the calls that give up
// a time slice (int 15h AX=1000h/101Ah/1025h, int 2Fh AX=1680h, the OS/2 idle call).
#ifndef PC_DEVICES_MULTITASKER_H
#define PC_DEVICES_MULTITASKER_H

#include <cstdint>

enum pc_multitasker { MT_NONE, MT_DESQVIEW, MT_WINDOWS, MT_OS2_20, MT_OS2_21 };

#define INT_SYSTEM    0x15 /* AT BIOS system services; DESQview's slice calls */
#define INT_MULTIPLEX 0x2F

pc_multitasker mt_kind(void);
// DOS version answer for the environment: plain DOS 6.22 (AL 6, AH 22), OS/2 2.0 gives
// 20.00, OS/2 2.1 20.10.
void mt_dos_version(uint8_t *major, uint8_t *minor);
// AL of DESQview's probe (int 21h AX=2B01h CX=4445h DX=5351h): DESQview's minor version
// (never FFh) under DESQview, FFh (the set-date call refused) otherwise. AH gets
// mt_desqview_ah() when AL is not FFh.
uint8_t mt_desqview_al(void);
uint8_t mt_desqview_ah(void);
// Counts of slices given up, by kind, for tests.
extern uint32_t mt_int15_calls, mt_int2f_1680_calls;

// Tests can script the answers directly (AL of int 2Fh 1600h, AL of the DESQview test,
// the DOS version), overriding the environment; a negative value keeps the environment's.
void mt_script(int win_al, int dv_al, int dos_major, int dos_minor);

// Machine side: the interrupt 15h and 2Fh services (installed by the machine at boot).
union REGS;
void mt_int15(union REGS *regs);
void mt_int2f(union REGS *regs);
void mt_reset(pc_multitasker kind);

#endif

// DOS (interrupt 21h) and the parts of the C run time that stand on it: running COMMAND.COM,
// the program's end and its exit routines. Drives and directories are in dospath.h.
#ifndef PC_DOS_DOS_H
#define PC_DOS_DOS_H

#include <cstdint>

// Interrupt 21h functions served: 02h character out, 09h string out ('$' ended), 0Ah buffered
// line input, 0Eh select drive, 19h current drive, 25h set vector, 2Ah get date, 2Bh set date
// (refused, AL FFh; DESQview's probe is answered per PC_MULTITASKER), 2Ch get time, 30h DOS
// version, 35h get vector, 3Bh change directory, 47h current directory, 4Ch exit.
#define INT_DOS 0x21

// The register union carries no segment registers: the functions that take or give a far
// address (09h, 0Ah, 3Bh and 47h buffers at DS, 25h's vector in DS:DX, 35h's in ES:BX) use
// these. DS starts at the segment the machine keeps free for a program's DOS buffers.
#define DOS_DATA_SEG 0x1000
extern uint16_t dos_ds, dos_es;

// Runs COMMAND.COM (the command of PC_SHELL) on the terminal and waits for it. Returns its
// exit status, or -1 when there is no COMMAND.COM (no PC_SHELL) or it can't be started.
int dos_spawn_command(void);

// The program's end. dos_exit runs the exit routines in reverse order of registration while
// the machine is still whole, flushes the streams, gives the terminal back and ends the
// process. A signal during an exit routine does not start a second exit.
[[noreturn]] void dos_exit(int code);
int dos_atexit(void (*routine)(void)); // 0, or -1 when 32 routines are registered
// True once the program's end has begun: pc_catch_up starts no second exit for a signal.
bool dos_exiting(void);

// The program's entry point: the program defines it; the machine boots, calls it and passes
// its result to dos_exit.
int dos_main(int argc, char **argv);

// Machine side: the interrupt 21h service (installed by the machine at boot).
union REGS;
void dos_int21(union REGS *regs);
void dos_reset(void);

// ---- Test hooks (unit tests only; they set this module's own state) ----

// Intercepts the end of the program in-process. While a hook is set, dos_exit runs the exit
// routines and then calls the hook (which must not return: longjmp or throw).
typedef void (*dos_exit_hook_fn)(int code);
void dos_set_exit_hook(dos_exit_hook_fn hook);

#endif

// The CPU as a DOS program sees it: registers for software interrupts, the interrupt flag,
// the vector table and the run-time primitives that stand for single instructions.
#ifndef PC_DEVICES_CPU_H
#define PC_DEVICES_CPU_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pc/devices/machine_hooks.h"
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
// Always inline (below): the door makes a few calls for every byte it shows, and a link-time
// optimiser would otherwise make it a call of its own again.
inline int int86(int intno, const union REGS *in, union REGS *out);

// The interrupt flag: CLI and STI.
inline void disable(void);
inline void enable(void);
inline bool pc_interrupts_enabled(void);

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

// Machine side: what the inline int86 reads (cpu.cpp alone changes it).
// The interrupt flag.
extern bool cpu_interrupt_flag;
// The routine each vector reached when last called, kept beside the vector it was found for:
// while the table still holds that vector, a call goes straight to the routine. An entry of
// zeros is true (no routine at 0000:0000); all are made so again whenever the routines
// behind the entry points change.
struct cpu_vector_seen {
    farptr_t vector;
    bool clears_flag; // a routine of the program's: INT clears the flag for it
    pc_isr isr;
};
extern cpu_vector_seen cpu_seen[256];
// Finds the routine at vector for intno's entry of cpu_seen.
void cpu_see(int intno, farptr_t vector);

// Calls that only look at something (a clock, a status, a waiting key, the environment) or
// give up a slice are polls: they must not keep the idle wait from blocking. Looked up by
// interrupt number, then by AH: CPU_POLL_ANY for every AL, CPU_POLL_AL01 only with AL = 01h.
// A constant table, so a call with constant registers knows at compile time.
#define CPU_POLL_ANY  0x01
#define CPU_POLL_AL01 0x02
enum cpu_poll_row {
    CPU_ROW_NONE,
    CPU_ROW_ALL,
    CPU_ROW_VIDEO,
    CPU_ROW_FOSSIL,
    CPU_ROW_KEYBOARD,
    CPU_ROW_DOS,
    CPU_POLL_ROWS
};
struct cpu_poll_table {
    uint8_t row[256];                  // by interrupt number
    uint8_t by_ah[CPU_POLL_ROWS][256]; // by AH
};
constexpr cpu_poll_table cpu_make_poll_table() {
    cpu_poll_table t{};
    for (int ah = 0; ah < 256; ah++)
        t.by_ah[CPU_ROW_ALL][ah] = CPU_POLL_ANY;
    t.row[0x10] = CPU_ROW_VIDEO;
    for (int ah : {0x03, 0x0F, 0x12})
        t.by_ah[CPU_ROW_VIDEO][ah] = CPU_POLL_ANY;
    t.row[0x14] = CPU_ROW_FOSSIL;
    for (int ah : {0x03, 0x0C}) // FOSSIL status, peek ahead
        t.by_ah[CPU_ROW_FOSSIL][ah] = CPU_POLL_ANY;
    t.row[0x15] = CPU_ROW_ALL;
    t.row[0x16] = CPU_ROW_KEYBOARD;
    for (int ah : {0x01, 0x02, 0x11, 0x12})
        t.by_ah[CPU_ROW_KEYBOARD][ah] = CPU_POLL_ANY;
    t.row[0x21] = CPU_ROW_DOS;
    for (int ah : {0x0B, 0x19, 0x2A, 0x2C, 0x30, 0x35, 0x47})
        t.by_ah[CPU_ROW_DOS][ah] = CPU_POLL_ANY;
    t.by_ah[CPU_ROW_DOS][0x2B] = CPU_POLL_AL01; // the multitasker's check for itself
    t.row[0x2F] = CPU_ROW_ALL;
    return t;
}
inline constexpr cpu_poll_table cpu_polls = cpu_make_poll_table();

inline bool cpu_is_poll(int intno, const union REGS &r) {
    uint8_t rule = cpu_polls.by_ah[cpu_polls.row[intno & 0xFF]][r.h.ah];
    return (rule & CPU_POLL_ANY) || ((rule & CPU_POLL_AL01) && r.h.al == 0x01);
}

// INT saves the flag and IRET restores it, also when a test's exit hook unwinds a routine.
struct cpu_flag_saved {
    bool saved;
    cpu_flag_saved(bool now, bool clear) : saved(now) {
        if (clear)
            cpu_interrupt_flag = false;
    }
    ~cpu_flag_saved() { cpu_interrupt_flag = saved; }
    cpu_flag_saved(const cpu_flag_saved &) = delete;
    cpu_flag_saved &operator=(const cpu_flag_saved &) = delete;
};

// The vector table holds offset, then segment: on a little-endian host one load is the far
// pointer as it is kept here.
inline farptr_t cpu_vector(int intno) {
    uint16_t slot = (uint16_t)((intno & 0xFF) * 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    farptr_t v;
    std::memcpy(&v, pc_memory + slot, sizeof v);
    return v;
#else
    return MK_FARPTR(peek(0, (uint16_t)(slot + 2)), peek(0, slot));
#endif
}

[[gnu::always_inline]] inline int int86(int intno, const union REGS *in, union REGS *out) {
    bool poll = cpu_is_poll(intno, *in); // before any call: known here for constant registers
    pc_catch_up();
    // The routine works on out itself: a program mostly passes one union as both, which is
    // then not copied (a copy right after the program's byte-wide stores stalls the CPU).
    if (out != in)
        *out = *in;
    union REGS &r = *out;
    bool flag = cpu_interrupt_flag;
    // cflag 0 and flags with the interrupt flag (bit 9) in one store: they lie side by side.
    static_assert(offsetof(WORDREGS, flags) == offsetof(WORDREGS, cflag) + 2, "cflag, then flags");
    uint32_t carry_and_flags = (uint32_t)(0x0002 | (unsigned)flag << 9) << 16;
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    carry_and_flags = carry_and_flags >> 16 | carry_and_flags << 16;
#endif
    std::memcpy(&r.x.cflag, &carry_and_flags, sizeof carry_and_flags);
    if (!poll)
        pc_activity();
    farptr_t v = cpu_vector(intno);
    const cpu_vector_seen &s = cpu_seen[intno & 0xFF];
    if (s.vector != v) [[unlikely]]
        cpu_see(intno, v);
    if (pc_isr isr = s.isr) {
        // INT clears the flag for the program's own routines; the machine's services run
        // with interrupts enabled, as a BIOS does after its STI.
        cpu_flag_saved iret(flag, s.clears_flag);
        isr(&r);
    }
    // Carry from either form, in both; with neither set both already say so. One load of the
    // two words (cflag, then flags), as they were stored.
    uint32_t after;
    std::memcpy(&after, &r.x.cflag, sizeof after);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint32_t carry_in_either = 0xFFFFu | (uint32_t)FLAG_CARRY << 16;
#else
    const uint32_t carry_in_either = 0xFFFFu << 16 | FLAG_CARRY;
#endif
    if ((after & carry_in_either) != 0) {
        r.x.cflag = 1;
        r.x.flags |= FLAG_CARRY;
    }
    return r.x.ax;
}

[[gnu::always_inline]] inline void disable(void) {
    pc_catch_up();
    cpu_interrupt_flag = false;
}

// STI: what was held off is taken right away.
[[gnu::always_inline]] inline void enable(void) {
    cpu_interrupt_flag = true;
    pc_catch_up();
}

inline bool pc_interrupts_enabled(void) { return cpu_interrupt_flag; }

#endif

// Software interrupts, the vector table and the interrupt flag. A routine of the machine or
// of the program is reached through a far entry point in the ROM segment; the table maps
// each entry point back to its routine, so a vector saved with getvect and put back with
// setvect reaches the same routine, and a vector that points anywhere else acts as an IRET.
#include "pc/devices/cpu.h"

#include <cassert>
#include <cstring>
#include <sched.h>

#include "pc/devices/machine_hooks.h"

uint32_t os2_idle_calls;

namespace {

#define OP_IRET 0xCF

// INT saves the flag and IRET restores it, also when a test's exit hook unwinds a routine.
struct flag_saved {
    bool saved;
    flag_saved(bool now, bool clear);
    ~flag_saved();
};

#define ROM_SERVICE_OFF 0x1000 /* F000:1000h, one 16-byte entry per interrupt number */
#define ROM_HANDLER_OFF 0x4000 /* F000:4000h, entries of routines installed by setvect */
#define ROM_ENTRY_SIZE  16
#define ROM_HANDLERS    256

pc_isr services[256];
pc_isr handlers[ROM_HANDLERS];
int handler_count;
bool interrupt_flag = true;

// The vector table holds offset, then segment: on a little-endian host one load is the far
// pointer as it is kept here.
farptr_t read_vector(int intno) {
    uint16_t slot = (uint16_t)((intno & 0xFF) * 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    farptr_t v;
    std::memcpy(&v, pc_memory + slot, sizeof v);
    return v;
#else
    return MK_FARPTR(peek(0, (uint16_t)(slot + 2)), peek(0, slot));
#endif
}

// The routine each vector reached when last called, kept beside the vector it was found for:
// while the table still holds that vector, a call goes straight to the routine. An entry of
// zeros is true (no routine at 0000:0000); all are made so again whenever the routines
// behind the entry points change.
struct vector_seen {
    farptr_t vector;
    bool clears_flag; // a routine of the program's (INT clears the flag for it)
    pc_isr isr;
};
vector_seen seen[256];

void forget_seen(void) {
    for (vector_seen &s : seen)
        s = vector_seen{};
}

// The routine at a linear address, and whether it is one of the machine's own services.
pc_isr routine_at(uint32_t linear, bool *is_service) {
    const uint32_t rom = (uint32_t)ROM_SEG << 4;
    *is_service = false;
    if (linear >= rom + ROM_SERVICE_OFF && linear < rom + ROM_SERVICE_OFF + 256 * ROM_ENTRY_SIZE) {
        uint32_t at = linear - rom - ROM_SERVICE_OFF;
        if (at % ROM_ENTRY_SIZE)
            return nullptr;
        *is_service = true;
        return services[at / ROM_ENTRY_SIZE];
    }
    if (linear >= rom + ROM_HANDLER_OFF &&
        linear < rom + ROM_HANDLER_OFF + (uint32_t)handler_count * ROM_ENTRY_SIZE) {
        uint32_t at = linear - rom - ROM_HANDLER_OFF;
        return at % ROM_ENTRY_SIZE ? nullptr : handlers[at / ROM_ENTRY_SIZE];
    }
    return nullptr;
}

// Calls that only look at something (a clock, a status, a waiting key, the environment) or
// give up a slice are polls: they must not keep the idle wait from blocking. Looked up by
// interrupt number, then by AH: POLL_ANY for every AL, POLL_AL01 only with AL = 01h.
#define POLL_ANY  0x01
#define POLL_AL01 0x02

enum poll_row { ROW_NONE, ROW_ALL, ROW_VIDEO, ROW_FOSSIL, ROW_KEYBOARD, ROW_DOS, POLL_ROWS };

struct poll_table {
    uint8_t row[256];              // by interrupt number
    uint8_t by_ah[POLL_ROWS][256]; // by AH
};

constexpr poll_table make_poll_table() {
    poll_table t{};
    for (int ah = 0; ah < 256; ah++)
        t.by_ah[ROW_ALL][ah] = POLL_ANY;
    t.row[0x10] = ROW_VIDEO;
    for (int ah : {0x03, 0x0F, 0x12})
        t.by_ah[ROW_VIDEO][ah] = POLL_ANY;
    t.row[0x14] = ROW_FOSSIL;
    for (int ah : {0x03, 0x0C}) // FOSSIL status, peek ahead
        t.by_ah[ROW_FOSSIL][ah] = POLL_ANY;
    t.row[0x15] = ROW_ALL;
    t.row[0x16] = ROW_KEYBOARD;
    for (int ah : {0x01, 0x02, 0x11, 0x12})
        t.by_ah[ROW_KEYBOARD][ah] = POLL_ANY;
    t.row[0x21] = ROW_DOS;
    for (int ah : {0x0B, 0x19, 0x2A, 0x2C, 0x30, 0x35, 0x47})
        t.by_ah[ROW_DOS][ah] = POLL_ANY;
    t.by_ah[ROW_DOS][0x2B] = POLL_AL01; // the multitasker's check for itself
    t.row[0x2F] = ROW_ALL;
    return t;
}

constexpr poll_table polls = make_poll_table();

inline bool is_poll(int intno, const union REGS &r) {
    uint8_t rule = polls.by_ah[polls.row[intno & 0xFF]][r.h.ah];
    return (rule & POLL_ANY) || ((rule & POLL_AL01) && r.h.al == 0x01);
}

flag_saved::flag_saved(bool now, bool clear) : saved(now) {
    if (clear)
        interrupt_flag = false;
}

flag_saved::~flag_saved() { interrupt_flag = saved; }

} // namespace

int int86(int intno, const union REGS *in, union REGS *out) {
    pc_catch_up();
    // The routine works on out itself: a program mostly passes one union as both, which is
    // then not copied (a copy right after the program's byte-wide stores stalls the CPU).
    if (out != in)
        *out = *in;
    union REGS &r = *out;
    bool flag = interrupt_flag;
    r.x.flags = (uint16_t)(0x0002 | (unsigned)flag << 9); // FLAG_INTERRUPT
    r.x.cflag = 0;
    pc_activity_counter += !is_poll(intno, r);
    farptr_t v = read_vector(intno);
    vector_seen &s = seen[intno & 0xFF];
    if (s.vector != v) [[unlikely]] {
        bool is_service;
        s.vector = v;
        s.isr = routine_at(pc_linear(FP_SEG(v), FP_OFF(v)), &is_service);
        s.clears_flag = !is_service;
    }
    if (pc_isr isr = s.isr) {
        // INT clears the flag for the program's own routines; the machine's services run
        // with interrupts enabled, as a BIOS does after its STI. IRET puts it back, also
        // when a test's exit hook unwinds the routine.
        flag_saved iret(flag, s.clears_flag);
        isr(&r);
    }
    // Carry from either form, in both.
    uint16_t flags = r.x.flags;
    uint16_t carry = (uint16_t)((r.x.cflag != 0) | (flags & FLAG_CARRY));
    r.x.cflag = carry;
    r.x.flags = (uint16_t)((flags & ~FLAG_CARRY) | carry);
    return r.x.ax;
}

void cpu_hardware_interrupt(int vector) {
    farptr_t v = read_vector(vector);
    bool is_service;
    pc_isr isr = routine_at(pc_linear(FP_SEG(v), FP_OFF(v)), &is_service);
    if (!isr)
        return;
    flag_saved iret(interrupt_flag, true);
    union REGS r = {};
    isr(&r);
}

void disable(void) {
    pc_catch_up();
    interrupt_flag = false;
}

// STI: what was held off is taken right away.
void enable(void) {
    interrupt_flag = true;
    pc_catch_up();
}

bool pc_interrupts_enabled(void) { return interrupt_flag; }

farptr_t getvect(int intno) {
    pc_catch_up();
    return read_vector(intno);
}

void setvect(int intno, farptr_t vector) {
    pc_catch_up();
    pc_activity();
    uint16_t slot = (uint16_t)((intno & 0xFF) * 4);
    poke(0, slot, FP_OFF(vector));
    poke(0, (uint16_t)(slot + 2), FP_SEG(vector));
}

void setvect(int intno, pc_isr isr) { setvect(intno, pc_entry_point(isr)); }

farptr_t pc_entry_point(pc_isr isr) {
    if (!isr)
        return 0;
    int i = 0;
    while (i < handler_count && handlers[i] != isr)
        i++;
    if (i == handler_count) {
        assert(handler_count < ROM_HANDLERS);
        if (handler_count == ROM_HANDLERS)
            return 0;
        handlers[handler_count++] = isr;
        forget_seen(); // a vector that reached nothing there now reaches isr
    }
    uint16_t off = (uint16_t)(ROM_HANDLER_OFF + i * ROM_ENTRY_SIZE);
    pokeb(ROM_SEG, off, OP_IRET);
    return MK_FARPTR(ROM_SEG, off);
}

pc_isr pc_isr_at(farptr_t vector) {
    bool is_service;
    return routine_at(pc_linear(FP_SEG(vector), FP_OFF(vector)), &is_service);
}

farptr_t rom_service(int intno, pc_isr service) {
    uint16_t off = (uint16_t)(ROM_SERVICE_OFF + (intno & 0xFF) * ROM_ENTRY_SIZE);
    services[intno & 0xFF] = service;
    forget_seen();
    pokeb(ROM_SEG, off, OP_IRET);
    farptr_t entry = MK_FARPTR(ROM_SEG, off);
    uint16_t slot = (uint16_t)((intno & 0xFF) * 4);
    poke(0, slot, FP_OFF(entry));
    poke(0, (uint16_t)(slot + 2), FP_SEG(entry));
    return entry;
}

// OS/2 sees the idle call and runs something else; here the host gets the processor back
// for a moment. The idle wait itself is the keyboard poll's business.
void pc_os2_idle(void) {
    pc_catch_up();
    os2_idle_calls++;
    sched_yield();
}

void cpu_reset(void) {
    for (pc_isr &s : services)
        s = nullptr;
    for (pc_isr &h : handlers)
        h = nullptr;
    handler_count = 0;
    forget_seen();
    interrupt_flag = true;
    os2_idle_calls = 0;
}

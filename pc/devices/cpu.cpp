// Software interrupts, the vector table and the interrupt flag. A routine of the machine or
// of the program is reached through a far entry point in the ROM segment; the table maps
// each entry point back to its routine, so a vector saved with getvect and put back with
// setvect reaches the same routine, and a vector that points anywhere else acts as an IRET.
#include "pc/devices/cpu.h"

#include <cassert>
#include <sched.h>

#include "pc/devices/machine_hooks.h"

uint32_t os2_idle_calls;

namespace {

#define OP_IRET 0xCF

// INT saves the flag and IRET restores it, also when a test's exit hook unwinds a routine.
struct flag_saved {
    bool saved;
    explicit flag_saved(bool clear);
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

farptr_t read_vector(int intno) {
    uint16_t slot = (uint16_t)((intno & 0xFF) * 4);
    return MK_FARPTR(peek(0, (uint16_t)(slot + 2)), peek(0, slot));
}

// The routine each vector reached when last called, kept beside the vector it was found for:
// while the table still holds that vector, a call goes straight to the routine. An entry of
// zeros is true (no routine at 0000:0000); all are made so again whenever the routines
// behind the entry points change.
struct vector_seen {
    farptr_t vector;
    pc_isr isr;
    bool is_service;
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
// give up a slice are polls: they must not keep the idle wait from blocking.
bool is_poll(int intno, const union REGS &r) {
    uint8_t ah = r.h.ah;
    switch (intno) {
    case 0x10: return ah == 0x03 || ah == 0x0F || ah == 0x12;
    case 0x14: return ah == 0x03 || ah == 0x0C; // FOSSIL status, peek ahead
    case 0x15: return true;
    case 0x16: return ah == 0x01 || ah == 0x02 || ah == 0x11 || ah == 0x12;
    case 0x21:
        return ah == 0x0B || ah == 0x19 || ah == 0x2A || ah == 0x2C || ah == 0x30 || ah == 0x35 ||
               ah == 0x47 || r.x.ax == 0x2B01;
    case 0x2F: return true;
    default: return false;
    }
}

flag_saved::flag_saved(bool clear) : saved(interrupt_flag) {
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
    r.x.flags = (uint16_t)(0x0002 | (interrupt_flag ? FLAG_INTERRUPT : 0));
    r.x.cflag = 0;
    if (!is_poll(intno & 0xFF, r))
        pc_activity();
    farptr_t v = read_vector(intno);
    vector_seen &s = seen[intno & 0xFF];
    if (s.vector != v) {
        s.vector = v;
        s.isr = routine_at(pc_linear(FP_SEG(v), FP_OFF(v)), &s.is_service);
    }
    if (pc_isr isr = s.isr) {
        // INT clears the flag for the program's own routines; the machine's services run
        // with interrupts enabled, as a BIOS does after its STI.
        flag_saved iret(!s.is_service);
        isr(&r);
    }
    bool carry = r.x.cflag != 0 || (r.x.flags & FLAG_CARRY);
    r.x.cflag = carry ? 1 : 0;
    r.x.flags = (uint16_t)(carry ? r.x.flags | FLAG_CARRY : r.x.flags & ~FLAG_CARRY);
    return r.x.ax;
}

void cpu_hardware_interrupt(int vector) {
    farptr_t v = read_vector(vector);
    bool is_service;
    pc_isr isr = routine_at(pc_linear(FP_SEG(v), FP_OFF(v)), &is_service);
    if (!isr)
        return;
    flag_saved iret(true);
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

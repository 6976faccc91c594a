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
bool cpu_interrupt_flag = true;
cpu_vector_seen cpu_seen[256];

namespace {

#define OP_IRET 0xCF

#define ROM_SERVICE_OFF 0x1000 /* F000:1000h, one 16-byte entry per interrupt number */
#define ROM_HANDLER_OFF 0x4000 /* F000:4000h, entries of routines installed by setvect */
#define ROM_ENTRY_SIZE  16
#define ROM_HANDLERS    256

pc_isr services[256];
pc_isr handlers[ROM_HANDLERS];
int handler_count;

void forget_seen(void) {
    for (cpu_vector_seen &s : cpu_seen)
        s = cpu_vector_seen{};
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

} // namespace

void cpu_see(int intno, farptr_t vector) {
    cpu_vector_seen &s = cpu_seen[intno & 0xFF];
    bool is_service;
    s.vector = vector;
    s.isr = routine_at(pc_linear(FP_SEG(vector), FP_OFF(vector)), &is_service);
    s.clears_flag = !is_service;
}

void cpu_hardware_interrupt(int vector) {
    farptr_t v = cpu_vector(vector);
    bool is_service;
    pc_isr isr = routine_at(pc_linear(FP_SEG(v), FP_OFF(v)), &is_service);
    if (!isr)
        return;
    cpu_flag_saved iret(cpu_interrupt_flag, true);
    union REGS r = {};
    isr(&r);
}

farptr_t getvect(int intno) {
    pc_catch_up();
    return cpu_vector(intno);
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
    cpu_interrupt_flag = true;
    os2_idle_calls = 0;
}

// The I/O port bus. Unmodelled ports read FFh and ignore writes.
#ifndef PC_DEVICES_PORTS_H
#define PC_DEVICES_PORTS_H

#include <cstdint>

#include "pc/devices/machine_hooks.h"

// Machine side: a device claims ports [first, last]. A write to them is activity for the idle
// wait (machine_hooks.h) unless the device says it changes nothing the host would wait for.
typedef uint8_t (*port_read_fn)(void *device, uint16_t port);
typedef void (*port_write_fn)(void *device, uint16_t port, uint8_t value);
void port_register(uint16_t first, uint16_t last, port_read_fn rd, port_write_fn wr, void *device,
                   bool writes_are_activity = true);
void ports_reset(void);

// The bus itself, for the two accesses below: each port names the latest claim that covers
// it, and each claim has its routines, its device and whether its writes are quiet, each
// in a table of its own so that an access is a look in each and a call. Claim 0, every
// port nobody claimed, is no device: its routines read FFh and take nothing.
extern uint8_t port_claim_of[0x10000];
extern port_read_fn port_reads[];
extern port_write_fn port_writes[];
extern void *port_devices[];
extern bool port_quiet[];

// A port access is an entry (pc_catch_up) that does not count toward the host's next look:
// a polled sender makes several for every byte it sends, and the look comes after so many
// entries of any kind. It still takes news and interrupts at once, and makes the look when
// the next entry is the one it is due at (which under the virtual clock is every entry).
[[gnu::always_inline]] inline void port_entry(void) {
    if (pc_entries_until_due == 1 || pc_attention.load(std::memory_order_relaxed))
        pc_catch_up();
}

// An access the device found a poll that changed nothing (a status read repeating the one
// before) counts toward the look, so that a loop that only waits on a port still comes to
// it; the look itself is made at the next entry.
inline void port_poll_counts(void) {
    if (pc_entries_until_due > 1)
        pc_entries_until_due--;
}

[[gnu::always_inline]] inline uint8_t inportb(uint16_t port) {
    port_entry();
    unsigned c = port_claim_of[port];
    return port_reads[c](port_devices[c], port);
}

// A port write is activity, except to a port its device registered as quiet. An interrupt
// the write lets through (an unmask, an end of interrupt) is taken right after it.
[[gnu::always_inline]] inline void outportb(uint16_t port, uint8_t value) {
    port_entry();
    unsigned c = port_claim_of[port];
    if (!port_quiet[c])
        pc_activity();
    port_writes[c](port_devices[c], port, value);
    if (pc_attention.load(std::memory_order_relaxed) & PC_ATTENTION_IRQ)
        pc_take_interrupts();
}

#endif

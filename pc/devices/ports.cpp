// The I/O port bus: devices claim ranges of ports; a later claim of a port wins, so a test
// device can stand in for a modelled one.
#include "pc/devices/ports.h"

#include <cassert>

#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"

namespace {

struct port_claim {
    port_read_fn rd;
    port_write_fn wr;
    void *device;
    uint16_t first, last;
    bool quiet; // writes are not activity
};

#define PORT_CLAIMS 32
#define PORT_COUNT  0x10000

// Claim 0 is no device; each port names the latest claim that covers it. Only the entries
// of claimed ports are ever written, so only the page or two of the table where the
// devices sit is ever resident.
port_claim claims[PORT_CLAIMS + 1];
int claim_count;
uint8_t claim_of[PORT_COUNT];

} // namespace

uint8_t inportb(uint16_t port) {
    pc_catch_up();
    const port_claim &c = claims[claim_of[port]];
    return c.rd ? c.rd(c.device, port) : 0xFF;
}

// A port write is activity, except to a port its device registered as quiet. An interrupt
// the write lets through (an unmask, an end of interrupt) is taken right after it.
void outportb(uint16_t port, uint8_t value) {
    pc_catch_up();
    const port_claim &c = claims[claim_of[port]];
    port_write_fn wr = c.wr;
    void *device = c.device;
    if (!c.quiet)
        pc_activity();
    if (wr)
        wr(device, port, value);
    if (pic_direct_levels | pic_sources_wanted)
        pc_take_interrupts();
}

void port_register(uint16_t first, uint16_t last, port_read_fn rd, port_write_fn wr, void *device,
                   bool writes_are_activity) {
    assert(claim_count < PORT_CLAIMS);
    if (claim_count == PORT_CLAIMS)
        return;
    claims[++claim_count] = {rd, wr, device, first, last, !writes_are_activity};
    for (uint32_t p = first; p <= last; p++)
        claim_of[p] = (uint8_t)claim_count;
}

void ports_reset(void) {
    for (int i = 1; i <= claim_count; i++)
        for (uint32_t p = claims[i].first; p <= claims[i].last; p++)
            claim_of[p] = 0;
    claim_count = 0;
}

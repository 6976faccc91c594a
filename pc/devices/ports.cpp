// The I/O port bus: devices claim ranges of ports; a later claim of a port wins, so a test
// device can stand in for a modelled one.
#include "pc/devices/ports.h"

#include <cassert>

namespace {

#define PORT_CLAIMS 64
#define PORT_COUNT  0x10000

uint8_t read_nothing(void *, uint16_t) { return 0xFF; }
void write_nothing(void *, uint16_t, uint8_t) {}

int claim_count;

} // namespace

// Claim 0 is no device (a write to it is activity, as to any port). Only the entries of
// claimed ports are ever written, so only the page or two of the table where the devices sit
// is ever resident.
port_claim port_claims[PORT_CLAIMS + 1] = {{read_nothing, write_nothing, nullptr, false, 0, 0}};
uint8_t port_claim_of[PORT_COUNT];

void port_register(uint16_t first, uint16_t last, port_read_fn rd, port_write_fn wr, void *device,
                   bool writes_are_activity) {
    assert(claim_count < PORT_CLAIMS);
    if (claim_count == PORT_CLAIMS)
        return;
    port_claims[++claim_count] = {
        rd ? rd : read_nothing, wr ? wr : write_nothing, device, !writes_are_activity, first, last};
    for (uint32_t p = first; p <= last; p++)
        port_claim_of[p] = (uint8_t)claim_count;
}

void ports_reset(void) {
    for (int i = 1; i <= claim_count; i++)
        for (uint32_t p = port_claims[i].first; p <= port_claims[i].last; p++)
            port_claim_of[p] = 0;
    claim_count = 0;
}

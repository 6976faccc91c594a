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
uint16_t claim_first[PORT_CLAIMS + 1], claim_last[PORT_CLAIMS + 1];

} // namespace

// Claim 0 is no device (a write to it is activity, as to any port). Only the entries of
// claimed ports are ever written, so only the page or two of the table where the devices sit
// is ever resident.
uint8_t port_claim_of[PORT_COUNT];
port_read_fn port_reads[PORT_CLAIMS + 1] = {read_nothing};
port_write_fn port_writes[PORT_CLAIMS + 1] = {write_nothing};
void *port_devices[PORT_CLAIMS + 1];
bool port_quiet[PORT_CLAIMS + 1];

void port_register(uint16_t first, uint16_t last, port_read_fn rd, port_write_fn wr, void *device,
                   bool writes_are_activity) {
    assert(claim_count < PORT_CLAIMS);
    if (claim_count == PORT_CLAIMS)
        return;
    int c = ++claim_count;
    port_reads[c] = rd ? rd : read_nothing;
    port_writes[c] = wr ? wr : write_nothing;
    port_devices[c] = device;
    port_quiet[c] = !writes_are_activity;
    claim_first[c] = first;
    claim_last[c] = last;
    for (uint32_t p = first; p <= last; p++)
        port_claim_of[p] = (uint8_t)c;
}

void ports_reset(void) {
    for (int i = 1; i <= claim_count; i++)
        for (uint32_t p = claim_first[i]; p <= claim_last[i]; p++)
            port_claim_of[p] = 0;
    claim_count = 0;
}

// The I/O port bus: devices claim ranges of ports; a later claim of a port wins, so a test
// device can stand in for a modelled one.
#include "pc/devices/ports.h"

#include <cassert>

#include "pc/devices/cga.h"
#include "pc/devices/cpu.h"
#include "pc/devices/service.h"

namespace {

struct port_range {
    uint16_t first, last;
    port_read_fn rd;
    port_write_fn wr;
    void *device;
};

#define PORT_RANGES 32

port_range ranges[PORT_RANGES];
int range_count;

const port_range *last_found; // a program mostly talks to one device at a time

const port_range *find(uint16_t port) {
    if (last_found && port >= last_found->first && port <= last_found->last)
        return last_found;
    for (int i = range_count - 1; i >= 0; --i)
        if (port >= ranges[i].first && port <= ranges[i].last) {
            // Only a range no later claim overlaps may answer first next time.
            bool covered = false;
            for (int j = i + 1; j < range_count; j++)
                covered = covered || (ranges[j].first <= ranges[i].last && ranges[j].last >= ranges[i].first);
            last_found = covered ? nullptr : &ranges[i];
            return &ranges[i];
        }
    return nullptr;
}

} // namespace

uint8_t inportb(uint16_t port) {
    pc_service();
    const port_range *r = find(port);
    return r && r->rd ? r->rd(r->device, port) : 0xFF;
}

// A port write is activity, except the CGA mode register: a program on a CGA switches the
// picture off and on around every block copy, which changes nothing the host would wait for.
// An interrupt the write lets through (an unmask, an end of interrupt) is taken right after it.
void outportb(uint16_t port, uint8_t value) {
    pc_service();
    if (port != CGA_MODE)
        pc_activity();
    const port_range *r = find(port);
    if (r && r->wr)
        r->wr(r->device, port, value);
    pc_take_interrupts();
}

void port_register(uint16_t first, uint16_t last, port_read_fn rd, port_write_fn wr, void *device) {
    assert(range_count < PORT_RANGES);
    if (range_count == PORT_RANGES)
        return;
    ranges[range_count++] = {first, last, rd, wr, device};
    last_found = nullptr;
}

void ports_reset(void) {
    range_count = 0;
    last_found = nullptr;
}

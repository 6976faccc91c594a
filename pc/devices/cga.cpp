// The CGA's status and mode registers. There is no beam to follow: the status register
// steps on each read, bit 0 every read and bit 3 every fourth, so that a program's "wait
// while set, then until set" loops end after a few reads, deterministically.
#include "pc/devices/cga.h"

#include "pc/devices/ports.h"

namespace {

uint8_t mode_register = 0x29;
uint32_t video_off_count;
uint32_t status_reads;

uint8_t cga_read(void *device, uint16_t port) {
    (void)device;
    if (port != CGA_STATUS)
        return 0xFF;
    status_reads++;
    uint8_t status = 0;
    if (status_reads & 1)
        status |= CGA_STATUS_RETRACE;
    if (status_reads & 4)
        status |= CGA_STATUS_VRETRACE;
    return status;
}

void cga_write(void *device, uint16_t port, uint8_t value) {
    (void)device;
    if (port != CGA_MODE)
        return;
    mode_register = value;
    if (!(value & CGA_MODE_ENABLE))
        video_off_count++;
}

} // namespace

uint8_t cga_mode_register(void) { return mode_register; }
uint32_t cga_video_off_count(void) { return video_off_count; }

void cga_bios_set_mode(uint8_t value) { mode_register = value; }

void cga_reset(void) {
    mode_register = 0x29;
    video_off_count = 0;
    status_reads = 0;
    // A program on a CGA switches the picture off and on around every block copy, which
    // changes nothing the host would wait for: a write to the mode register is no activity.
    port_register(CGA_MODE, CGA_MODE, cga_read, cga_write, nullptr, false);
    port_register(CGA_MODE + 1, CGA_STATUS, cga_read, cga_write, nullptr);
}

// The I/O port bus. Unmodelled ports read FFh and ignore writes.
#ifndef PC_DEVICES_PORTS_H
#define PC_DEVICES_PORTS_H

#include <cstdint>

uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

// Machine side: a device claims ports [first, last]. A write to them is activity for the idle
// wait (machine_hooks.h) unless the device says it changes nothing the host would wait for.
typedef uint8_t (*port_read_fn)(void *device, uint16_t port);
typedef void (*port_write_fn)(void *device, uint16_t port, uint8_t value);
void port_register(uint16_t first, uint16_t last, port_read_fn rd, port_write_fn wr, void *device,
                   bool writes_are_activity = true);
void ports_reset(void);

#endif

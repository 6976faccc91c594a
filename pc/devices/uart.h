// The four 8250/16550 UARTs at 3F8h, 2F8h, 3E8h and 2E8h, each connected to a serial line
// (pc/base/serial_line.h) and raising its IRQ (COM1/3: IRQ 4, COM2/4: IRQ 3, or the one the line's
// ,irq=N option gives).
#ifndef PC_DEVICES_UART_H
#define PC_DEVICES_UART_H

#include <cstddef>
#include <cstdint>

#include "pc/devices/uart_regs.h"

#define UART_FIFO_SIZE 16

// The base address and standard IRQ of COM port com (1-4).
uint16_t uart_base(int com);
int uart_standard_irq(int com);

// Machine side. Registers the four UARTs on the port bus with nothing connected, on their
// standard IRQs; the machine calls it when it is built, before the FOSSIL driver's set-up.
void serial_setup(void);
// Lets each port's line take in what its back-end handed over, moves received bytes into
// the UARTs as far as they have room (a port the FOSSIL driver owns is the driver's), and
// brings modem status and the interrupt requests up to date. pc_catch_up runs
// it (registered with pc_register_poller by serial_setup).
void serial_poll(void);
// A status poll of a serial port that found nothing new: moves the virtual clock on, or
// on the host clock waits a moment.
void serial_empty_poll(void);
// Whether a port not owned by the FOSSIL driver holds a received byte the program can take
// now (in its UART, or in its line when its speed allows); *due_us is lowered to when a
// paced line has its next byte.
bool serial_input_pending(int64_t *due_us);
// Lets each port's line take in what a back-end handed over and hand on what the program
// sent (before the machine idles).
void serial_lines_poll(void);

// The IRQ a UART raises (0-15); for a card jumpered to another one.
void uart_set_irq(int com, int irq);
// The port is being driven by the FOSSIL driver instead of its UART registers.
void uart_set_fossil_owned(int com, bool owned);
// Brings the line into use at the program's first use of the port.
void serial_activate(int com);
// The port's setting is none: the program's first use of it for a call ends the program
// with code 1 and a line in the diagnostics.
void serial_set_none(int com);
// A port has been activated (the program talks to a caller on some line).
bool serial_any_activated(void);

#endif

// The four 8250/16550 UARTs at 3F8h, 2F8h, 3E8h and 2E8h, each connected to a serial line
// (pc/line.h) and raising its IRQ (COM1/3: IRQ 4, COM2/4: IRQ 3, or the one the line's
// ,irq=N option gives).
#ifndef PC_DEVICES_UART_H
#define PC_DEVICES_UART_H

#include <cstddef>
#include <cstdint>

#define UART_RX               0    /* In:  Receive buffer (DLAB=0) */
#define UART_TX               0    /* Out: Transmit buffer (DLAB=0) */
#define UART_DLL              0    /* Out: Divisor Latch Low (DLAB=1) */
#define UART_DLM              1    /* Out: Divisor Latch High (DLAB=1) */
#define UART_IER              1    /* Out: Interrupt Enable Register */
#define UART_IER_MSI          0x08 /* Enable Modem status interrupt */
#define UART_IER_RLSI         0x04 /* Enable receiver line status interrupt */
#define UART_IER_THRI         0x02 /* Enable Transmitter holding register int. */
#define UART_IER_RDI          0x01 /* Enable receiver data interrupt */
#define UART_IER_MASK         0x0f /* the bits IER keeps */
#define UART_IIR              2    /* In:  Interrupt ID Register */
#define UART_IIR_NO_INT       0x01 /* No interrupts pending */
#define UART_IIR_ID           0x0e /* Mask for the interrupt ID */
#define UART_IIR_MSI          0x00 /* Modem status interrupt */
#define UART_IIR_THRI         0x02 /* Transmitter holding register empty */
#define UART_IIR_RDI          0x04 /* Receiver data interrupt */
#define UART_IIR_RLSI         0x06 /* Receiver line status interrupt */
#define UART_IIR_CTI          0x0c /* Character timeout */
#define UART_IIR_FIFO         0xc0 /* FIFOs enabled (16550) */
#define UART_FCR              2    /* Out: FIFO Control Register */
#define UART_FCR_ENABLE_FIFO  0x01
#define UART_FCR_CLEAR_RCVR   0x02
#define UART_FCR_CLEAR_XMIT   0x04
#define UART_FCR_TRIGGER_MASK 0xc0 /* 1, 4, 8 or 14 bytes */
#define UART_LCR              3    /* Out: Line Control Register */
#define UART_LCR_DLAB         0x80 /* Divisor latch access bit */
#define UART_LCR_SBC          0x40 /* Set break control */
#define UART_LCR_SPAR         0x20 /* Stick parity */
#define UART_LCR_EPAR         0x10 /* Even parity select */
#define UART_LCR_PARITY       0x08 /* Parity Enable */
#define UART_LCR_STOP         0x04 /* Stop bits: 0=1 bit, 1=2 bits */
#define UART_LCR_WLEN         0x03 /* Word length - 5 */
#define UART_MCR              4    /* Out: Modem Control Register */
#define UART_MCR_LOOP         0x10 /* Enable loopback test mode */
#define UART_MCR_OUT2         0x08 /* Out2 complement: gates the IRQ onto the bus */
#define UART_MCR_OUT1         0x04 /* Out1 complement */
#define UART_MCR_RTS          0x02 /* RTS complement */
#define UART_MCR_DTR          0x01 /* DTR complement */
#define UART_MCR_MASK         0x1f /* the bits MCR keeps */
#define UART_LSR              5    /* In:  Line Status Register */
#define UART_LSR_FIFOE        0x80 /* Fifo error */
#define UART_LSR_TEMT         0x40 /* Transmitter empty */
#define UART_LSR_THRE         0x20 /* Transmit-hold-register empty */
#define UART_LSR_BI           0x10 /* Break interrupt indicator */
#define UART_LSR_FE           0x08 /* Frame error indicator */
#define UART_LSR_PE           0x04 /* Parity error indicator */
#define UART_LSR_OE           0x02 /* Overrun error indicator */
#define UART_LSR_DR           0x01 /* Receiver data ready */
#define UART_LSR_INT_ANY      0x1e /* Any of the line status interrupt bits (BI/FE/PE/OE) */
#define UART_MSR              6    /* In:  Modem Status Register */
#define UART_MSR_DCD          0x80 /* Data Carrier Detect */
#define UART_MSR_RI           0x40 /* Ring Indicator */
#define UART_MSR_DSR          0x20 /* Data Set Ready */
#define UART_MSR_CTS          0x10 /* Clear to Send */
#define UART_MSR_DDCD         0x08 /* Delta DCD */
#define UART_MSR_TERI         0x04 /* Trailing edge ring indicator */
#define UART_MSR_DDSR         0x02 /* Delta DSR */
#define UART_MSR_DCTS         0x01 /* Delta CTS */
#define UART_MSR_ANY_DELTA    0x0f /* Any of the delta bits */
#define UART_SCR              7    /* I/O: Scratch Register */

#define UART_FIFO_SIZE 16

// The base address and standard IRQ of COM port com (1-4).
uint16_t uart_base(int com);
int uart_standard_irq(int com);

// Machine side. Registers the four UARTs on the port bus with nothing connected, on their
// standard IRQs; the machine calls it when it is built, before the FOSSIL driver's set-up.
void serial_setup(void);
// Lets each port's line take in what its back-end handed over, moves received bytes into
// the UARTs as far as they have room (a port the FOSSIL driver owns is the driver's), and
// brings modem status and the interrupt requests up to date. pc_service runs
// it (registered with pc_register_poller by serial_setup).
void serial_poll(void);
// A status poll of a serial port that found nothing new: moves the virtual clock on, or
// on the host clock waits a moment.
void serial_empty_poll(void);
// Received bytes enter a port no faster than its line would bring them: at the speed the
// program set, never slower than this, so a paste can't overrun what a real line would
// not. The first bytes of a quiet line come at once.
#define SERIAL_PACE_MIN_RATE 38400
class serial_pace {
public:
    // How many of room bytes may come now at rate bits a second, after a quiet spell at
    // most burst; then took() what came.
    size_t allowed(uint32_t rate, size_t burst, size_t room);
    void took(size_t count);
    // The machine time at which the next byte may come.
    int64_t next_due_us(uint32_t rate) const;

private:
    int64_t busy_until_ns_ = INT64_MIN / 2; // the line is busy bringing bytes until then
    int64_t byte_ns_ = 0;
};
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

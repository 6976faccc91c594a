// The serial port operations over both paths: the FOSSIL driver (interrupt 14h, AH the
// function, DX the port number minus one) and the direct path (the UART and the 8259).
//
// A local call (TDBaudRate 0) never touches a port, nor does a call whose port is outside
// 1-4 (a BBS's own logon may name COM0 with a rate): then the carrier is present and
// nothing is sent or received, so the sysop at the console can still use the door.
#include "kit/comm.h"

#include "kit/callrec.h"
#include "kit/serial.h"
#include "pc/devices/cpu.h"
#include "pc/devices/mem.h"
#include "pc/devices/pic_regs.h"
#include "pc/devices/ports.h"
#include "pc/devices/uart_regs.h"
#include "pc/firmware/fossil.h"

// FOSSIL functions (interrupt 14h, AH).
#define FOSSIL_SET_RATE   0x00 /* AL: rate code, 8 data bits, no parity, 1 stop bit */
#define FOSSIL_SEND       0x01 /* AL: the character, waiting for room */
#define FOSSIL_RECEIVE    0x02 /* AL: the character, waiting for one */
#define FOSSIL_AH_ERROR   0x80 /*   AH bit 7: the receive failed */
#define FOSSIL_STATUS     0x03 /* AH, AL: FOSSIL_AH_*, FOSSIL_AL_* */
#define FOSSIL_ACTIVATE   0x04 /* BX 0 */
#define FOSSIL_DEACTIVATE 0x05
#define FOSSIL_DTR        0x06 /* AL: 1 raise, 0 lower */
#define FOSSIL_FLOW       0x0F /* AL: FOSSIL_FLOW_* */
// The driver's signature lies this far into its entry point.
#define FOSSIL_SIGNATURE_OFFSET 6

// The divisor latch counts the UART's 1.8432 MHz clock in sixteens: divisor 1 is this rate.
#define UART_BASE_RATE 115200

// A controller's mask register (OCW1) is the port after its command port.
#define PIC_MASK_OFFSET (PIC1_DATA - PIC1_CMD)

namespace {

struct port_entry {
    uint16_t base;
    int line;
};
const port_entry ports[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

bool local_call(void) { return TDBaudRate == 0; }

bool no_port(void) { return TDSerialPort < 1 || TDSerialPort > 4; }

// The operations that talk to the caller do nothing at all on a local call or without a port.
bool silent(void) { return local_call() || no_port(); }

// Interrupt 14h: AH the function, AL its argument (0 where it takes none), BX 0, DX the
// port; gives AX. Inline with only those set, so a per-character call builds no whole REGS
// and the machine knows from the constant AH whether it is a poll. The registers live
// outside the stack (a local whose address goes to int86 costs the stack guard's check at
// every call); AX is taken from them at once.
union REGS fossil_regs;

[[gnu::always_inline]] inline uint16_t fossil(uint8_t function, uint8_t al = 0) {
    union REGS &r = fossil_regs;
    r.x.ax = (uint16_t)(function << 8 | al);
    r.x.bx = 0;
    r.x.dx = (uint16_t)(TDSerialPort - 1);
    int86(INT_FOSSIL, &r, &r);
    return r.x.ax;
}

// The FOSSIL path of the per-character operations, each a function of its own so that the
// direct path's operations stay as small as they were.
[[gnu::noinline]] void fossil_putch(int16_t ch) {
    // At the end a driver with no room left is not waited for.
    if (tx_nowait && !((fossil(FOSSIL_STATUS) >> 8) & FOSSIL_AH_THRE))
        return;
    fossil(FOSSIL_SEND, (uint8_t)ch);
}

[[gnu::noinline]] int16_t fossil_carrier(void) { return (fossil(FOSSIL_STATUS) & FOSSIL_AL_DCD) ? 1 : 0; }

void open_direct(int16_t port) {
    int line = ports[port - 1].line;
    ATIRQ = TDNonStandardIRQ > 7 ? 1 : 0;
    pic_address = ATIRQ == 1 ? PIC2_CMD : PIC1_CMD;
    base = ports[port - 1].base;
    if (TDNonStandardIRQ >= 1 && TDNonStandardIRQ <= 15)
        line = TDNonStandardIRQ;
    irq = (uint16_t)(line < 8 ? PIC1_VECTOR + line : PIC2_VECTOR + (line - 8));
    pic_mask = (uint16_t)(1 << (line % 8));

    (void)inportb(base + UART_RX);
    (void)inportb(base + UART_IIR);

    disable();
    oldvect = getvect(irq);
    setvect(irq, handler);
    eibuff = 0;
    sibuff = 0;
    outportb(base + UART_MCR,
             (uint8_t)(inportb(base + UART_MCR) | UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2));
    outportb(base + UART_IER, UART_IER_RDI);
    outportb(pic_address + PIC_MASK_OFFSET, (uint8_t)(inportb(pic_address + PIC_MASK_OFFSET) & ~pic_mask));
    enable();

    TDCommSetFIFO(14);
    port_open = 1;
}

void close_direct(void) {
    port_open = 0;
    TDCommSetFIFO(0);
    disable();
    outportb(pic_address + PIC_MASK_OFFSET, (uint8_t)(inportb(pic_address + PIC_MASK_OFFSET) | pic_mask));
    outportb(base + UART_IER, 0x00);
    outportb(base + UART_MCR, (uint8_t)(inportb(base + UART_MCR) & ~UART_MCR_OUT2));
    setvect(irq, oldvect);
    enable();
    outportb(base + UART_MCR, (uint8_t)(inportb(base + UART_MCR) & ~UART_MCR_RTS));
}

} // namespace

int16_t TDDetectFOSSIL(void) {
    farptr_t v = getvect(INT_FOSSIL);
    TDFOSSIL = peek(FP_SEG(v), (uint16_t)(FP_OFF(v) + FOSSIL_SIGNATURE_OFFSET)) == FOSSIL_SIGNATURE ? 1 : 0;
    return TDFOSSIL;
}

void TDCommOpen(int16_t port) {
    // A local call opens nothing, whatever port its drop file names.
    if (port_open || port < 1 || port > 4 || local_call())
        return;
    if (TDFOSSIL) {
        union REGS r = {};
        r.h.ah = FOSSIL_ACTIVATE;
        r.x.bx = 0;
        r.x.dx = (uint16_t)(port - 1);
        int86(INT_FOSSIL, &r, &r);
        r = {};
        r.h.ah = FOSSIL_FLOW;
        r.h.al = FOSSIL_FLOW_XONXOFF_TX | FOSSIL_FLOW_CTSRTS;
        r.x.dx = (uint16_t)(port - 1);
        int86(INT_FOSSIL, &r, &r);
        port_open = 1;
        return;
    }
    open_direct(port);
}

void TDCommClose(void) {
    if (!port_open)
        return;
    if (TDFOSSIL) {
        port_open = 0;
        fossil(FOSSIL_DEACTIVATE);
        return;
    }
    close_direct();
}

void TDCommSetPort(int32_t rate, int16_t databits, int16_t parity, int16_t stopbits) {
    if (!port_open)
        return;
    TDCommSetBaudRate(rate);
    TDCommSetDataFormat(databits, parity, stopbits);
}

void TDCommSetBaudRate(int32_t rate) {
    if (rate == 0)
        return;
    if (TDFOSSIL) {
        static const struct {
            int32_t rate;
            uint8_t code;
        } codes[] = {
            {300, 0x43}, {1200, 0x83}, {2400, 0xA3}, {4800, 0xC3}, {9600, 0xE3}, {19200, 0x03}, {38400, 0x23},
        };
        if (no_port())
            return;
        for (const auto &c : codes) {
            if (c.rate == rate) {
                fossil(FOSSIL_SET_RATE, c.code);
                return;
            }
        }
        return;
    }
    if (base == 0)
        return; // no UART is known before a port was opened
    int32_t divisor = UART_BASE_RATE / rate;
    disable();
    uint8_t lcr = inportb(base + UART_LCR);
    outportb(base + UART_LCR, (uint8_t)(lcr | UART_LCR_DLAB));
    outportb(base + UART_DLL, (uint8_t)(divisor & 0xFF));
    outportb(base + UART_DLM, (uint8_t)((divisor >> 8) & 0xFF));
    outportb(base + UART_LCR, lcr);
    enable();
}

void TDCommSetDataFormat(int16_t databits, int16_t parity, int16_t stopbits) {
    if (TDFOSSIL || base == 0)
        return;
    if (databits < 5 || databits > 8 || parity < 0 || parity > 2 || stopbits < 1 || stopbits > 2)
        return;
    uint8_t lcr = (uint8_t)(databits - 5); // UART_LCR_WLEN
    if (stopbits == 2)
        lcr |= UART_LCR_STOP;
    if (parity == 1)
        lcr |= UART_LCR_PARITY | UART_LCR_EPAR;
    else if (parity == 2)
        lcr |= UART_LCR_PARITY;
    disable();
    outportb(base + UART_LCR, lcr);
    enable();
}

void TDCommSetFIFO(int16_t level) {
    if (TDFOSSIL || base == 0)
        return;
    uint8_t fcr;
    switch (level) {
    case 1: fcr = UART_FCR_ENABLE_FIFO | UART_FCR_TRIGGER_1; break;
    case 4: fcr = UART_FCR_ENABLE_FIFO | UART_FCR_TRIGGER_4; break;
    case 8: fcr = UART_FCR_ENABLE_FIFO | UART_FCR_TRIGGER_8; break;
    case 14: fcr = UART_FCR_ENABLE_FIFO | UART_FCR_TRIGGER_14; break;
    default: fcr = 0x00; break; // FIFO off; the clearing bits are never set
    }
    outportb(base + UART_FCR, fcr);
}

int16_t TDCommGetch(void) {
    if (silent())
        return 0;
    if (TDFOSSIL) {
        uint16_t ax = fossil(FOSSIL_RECEIVE);
        return ((ax >> 8) & FOSSIL_AH_ERROR) ? 0 : (int16_t)(ax & 0xFF);
    }
    return TDCommGetch8250();
}

void TDCommPutch(int16_t ch) {
    if (silent())
        return;
    if (TDFOSSIL) {
        fossil_putch(ch);
        return;
    }
    if (port_open)
        TDCommPutch8250((int16_t)(ch & 0xFF));
}

void TDCommPuts(const char *s) {
    while (*s)
        TDCommPutch((uint8_t)*s++);
}

int16_t TDCommKeyPressed(void) {
    if (silent())
        return 0;
    if (TDFOSSIL)
        return ((fossil(FOSSIL_STATUS) >> 8) & FOSSIL_AH_RDA) ? 1 : 0;
    return eibuff != sibuff ? 1 : 0;
}

int16_t TDCommIsCarrier(void) {
    if (silent())
        return 1;
    if (TDFOSSIL)
        return fossil_carrier();
    if (!port_open)
        return 1; // no UART known: as an absent card reads, all bits set
    return (inportb(base + UART_MSR) & UART_MSR_DCD) ? 1 : 0;
}

void TDCommSetDTR(int16_t on) {
    if (silent())
        return;
    if (TDFOSSIL) {
        fossil(FOSSIL_DTR, on ? 1 : 0);
        return;
    }
    if (!port_open)
        return;
    uint8_t mcr = inportb(base + UART_MCR);
    outportb(base + UART_MCR, (uint8_t)(on ? (mcr | UART_MCR_DTR) : (mcr & ~UART_MCR_DTR)));
}

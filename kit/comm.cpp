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
#include "pc/devices/ports.h"

#define INT_FOSSIL 0x14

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

union REGS fossil(uint8_t function, uint8_t al = 0, uint16_t bx = 0) {
    union REGS r = {};
    r.h.ah = function;
    r.h.al = al;
    r.x.bx = bx;
    r.x.dx = (uint16_t)(TDSerialPort - 1);
    int86(INT_FOSSIL, &r, &r);
    return r;
}

void open_direct(int16_t port) {
    int line = ports[port - 1].line;
    ATIRQ = TDNonStandardIRQ > 7 ? 1 : 0;
    pic_address = ATIRQ == 1 ? 0xA0 : 0x20;
    base = ports[port - 1].base;
    if (TDNonStandardIRQ >= 1 && TDNonStandardIRQ <= 15)
        line = TDNonStandardIRQ;
    irq = (uint16_t)(line < 8 ? line + 8 : line + 0x68);
    pic_mask = (uint16_t)(1 << (line % 8));

    (void)inportb(base);
    (void)inportb(base + 2);

    disable();
    oldvect = getvect(irq);
    setvect(irq, handler);
    eibuff = 0;
    sibuff = 0;
    outportb(base + 4, (uint8_t)(inportb(base + 4) | 0x0B));
    outportb(base + 1, 0x01);
    outportb(pic_address + 1, (uint8_t)(inportb(pic_address + 1) & ~pic_mask));
    enable();

    TDCommSetFIFO(14);
    port_open = 1;
}

void close_direct(void) {
    port_open = 0;
    TDCommSetFIFO(0);
    disable();
    outportb(pic_address + 1, (uint8_t)(inportb(pic_address + 1) | pic_mask));
    outportb(base + 1, 0x00);
    outportb(base + 4, (uint8_t)(inportb(base + 4) & 0xF7));
    setvect(irq, oldvect);
    enable();
    outportb(base + 4, (uint8_t)(inportb(base + 4) & 0xFD));
}

} // namespace

int16_t TDDetectFOSSIL(void) {
    farptr_t v = getvect(INT_FOSSIL);
    TDFOSSIL = peek(FP_SEG(v), (uint16_t)(FP_OFF(v) + 6)) == 0x1954 ? 1 : 0;
    return TDFOSSIL;
}

void TDCommOpen(int16_t port) {
    // A local call opens nothing, whatever port its drop file names.
    if (port_open || port < 1 || port > 4 || local_call())
        return;
    if (TDFOSSIL) {
        union REGS r = {};
        r.h.ah = 0x04;
        r.x.bx = 0;
        r.x.dx = (uint16_t)(port - 1);
        int86(INT_FOSSIL, &r, &r);
        r = {};
        r.h.ah = 0x0F;
        r.h.al = 0x03;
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
        fossil(0x05);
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
                fossil(0x00, c.code);
                return;
            }
        }
        return;
    }
    if (base == 0)
        return; // no UART is known before a port was opened
    int32_t divisor = 115200 / rate;
    disable();
    uint8_t lcr = inportb(base + 3);
    outportb(base + 3, (uint8_t)(lcr | 0x80));
    outportb(base, (uint8_t)(divisor & 0xFF));
    outportb(base + 1, (uint8_t)((divisor >> 8) & 0xFF));
    outportb(base + 3, lcr);
    enable();
}

void TDCommSetDataFormat(int16_t databits, int16_t parity, int16_t stopbits) {
    if (TDFOSSIL || base == 0)
        return;
    if (databits < 5 || databits > 8 || parity < 0 || parity > 2 || stopbits < 1 || stopbits > 2)
        return;
    uint8_t lcr = (uint8_t)(databits - 5);
    if (stopbits == 2)
        lcr |= 0x04;
    if (parity == 1)
        lcr |= 0x18;
    else if (parity == 2)
        lcr |= 0x08;
    disable();
    outportb(base + 3, lcr);
    enable();
}

void TDCommSetFIFO(int16_t level) {
    if (TDFOSSIL || base == 0)
        return;
    uint8_t fcr;
    switch (level) {
    case 1: fcr = 0x01; break;
    case 4: fcr = 0x41; break;
    case 8: fcr = 0x81; break;
    case 14: fcr = 0xC1; break;
    default: fcr = 0x00; break;
    }
    outportb(base + 2, fcr);
}

int16_t TDCommGetch(void) {
    if (silent())
        return 0;
    if (TDFOSSIL) {
        union REGS r = fossil(0x02);
        return (r.h.ah & 0x80) ? 0 : r.h.al;
    }
    return TDCommGetch8250();
}

void TDCommPutch(int16_t ch) {
    if (silent())
        return;
    if (TDFOSSIL) {
        // At the end a driver with no room left is not waited for.
        if (tx_nowait && !(fossil(0x03).h.ah & 0x20))
            return;
        fossil(0x01, (uint8_t)ch);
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
        return (fossil(0x03).h.ah & 0x01) ? 1 : 0;
    return eibuff != sibuff ? 1 : 0;
}

int16_t TDCommIsCarrier(void) {
    if (silent())
        return 1;
    if (TDFOSSIL)
        return (fossil(0x03).h.al & 0x80) ? 1 : 0;
    if (!port_open)
        return 1; // no UART known: as an absent card reads, all bits set
    return (inportb(base + 6) & 0x80) ? 1 : 0;
}

void TDCommSetDTR(int16_t on) {
    if (silent())
        return;
    if (TDFOSSIL) {
        fossil(0x06, on ? 1 : 0);
        return;
    }
    if (!port_open)
        return;
    uint8_t mcr = inportb(base + 4);
    outportb(base + 4, (uint8_t)(on ? (mcr | 0x01) : (mcr & ~0x01)));
}

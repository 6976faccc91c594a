// The direct path: the UART's interrupt routine fills the receive ring; characters are
// sent by polling, one at a time, with RTS/CTS and XON/XOFF flow control.
#include "kit/serial.h"

#include "pc/base/diag.h"
#include "pc/devices/mem.h"
#include "pc/devices/pic_regs.h"
#include "pc/devices/ports.h"
#include "pc/devices/uart_regs.h"
#include "pc/firmware/bios.h"

uint16_t base = 0;
uint16_t irq = 0;
uint16_t pic_mask = 0;
uint16_t pic_address = 0;
int16_t ATIRQ = 0;
farptr_t oldvect = 0;
uint8_t inbuff[INBUFF_SIZE];
volatile uint16_t eibuff = 0;
volatile uint16_t sibuff = 0;
int16_t tx_rts = 1;
int16_t tx_xon = 1;
volatile int16_t tx_xonoff = 0;
int16_t tx_held = 0;
int16_t tx_nowait = 0;

// 2160 changes of the BIOS tick count, about 119 seconds: how long one character may wait
// for the line in all.
#define SEND_BUDGET_TICKS 2160

#define XON  0x11
#define XOFF 0x13

// The 8250's interrupt identification: the no-interrupt bit and the two ID bits. Through
// them the 16550's character time-out (0Ch) reads as received data (04h).
#define IIR_8250_MASK 0x07

void handler(union REGS *regs) {
    (void)regs;
    if ((inportb(base + UART_IIR) & IIR_8250_MASK) == UART_IIR_RDI) {
        for (;;) {
            uint8_t ch = inportb(base + UART_RX);
            // The caller's XOFF and XON steer the sender and are not stored; the rest of
            // what the UART holds raises its interrupt again.
            if (tx_xon == 1 && ch == XOFF) {
                tx_xonoff = 1;
                break;
            }
            if (tx_xon == 1 && ch == XON) {
                tx_xonoff = 0;
                break;
            }
            tx_xonoff = 0;
            // A full ring keeps what the caller sent before: the new character is dropped,
            // rather than the 1023 unread ones.
            uint16_t next = (uint16_t)(eibuff + 1 == INBUFF_SIZE ? 0 : eibuff + 1);
            if (next != sibuff) {
                inbuff[eibuff] = ch;
                eibuff = next;
            }
            if (!(inportb(base + UART_LSR) & UART_LSR_DR))
                break;
        }
    }
    if (ATIRQ == 1)
        outportb(PIC2_CMD, PIC_OCW2_EOI);
    outportb(PIC1_CMD, PIC_OCW2_EOI);
}

int16_t TDCommGetch8250(void) {
    if (eibuff == sibuff)
        return -1;
    uint8_t ch = inbuff[sibuff];
    sibuff = (uint16_t)(sibuff + 1 == INBUFF_SIZE ? 0 : sibuff + 1);
    return ch;
}

namespace {

// One pass of a wait: spends a unit of the budget whenever the tick word has moved on.
// False once the budget is spent.
bool spend(uint16_t *last_tick, int *budget) {
    uint16_t now = peek(BDA_SEG, BDA_TIMER_TICKS);
    if (now != *last_tick) {
        *last_tick = now;
        if (--*budget <= 0)
            return false;
    }
    return true;
}

} // namespace

// Whether anything holds the transmitter back right now: one look, no wait.
static bool held(void) {
    uint8_t msr = inportb(base + UART_MSR);
    if (tx_rts == 1 && !(msr & UART_MSR_CTS))
        return true;
    if (tx_xon == 1 && tx_xonoff == 1 && (msr & UART_MSR_DCD))
        return true;
    return !(inportb(base + UART_LSR) & UART_LSR_THRE);
}

// A character whose wait ran out: dropped, and so is the output after it until the hold
// lifts, so that the door still reaches its next key wait, its limits and its exit.
static int16_t give_up(const char *why) {
    if (!tx_held)
        pc_diagnostic("Output to the caller dropped: %s for two minutes", why);
    tx_held = 1;
    return 0;
}

// Where a character's send found something to wait for, each after one look.
enum send_wait { WAIT_HELD, WAIT_CTS, WAIT_XOFF, WAIT_THRE };

// The rest of a send from the look that found a wait (TDCommPutch8250): the same waits, in
// the same order and on the same budget, without asking again what that look found.
[[gnu::noinline]] static int16_t send_after_wait(int16_t ch, uint16_t last_tick, send_wait from) {
    int budget = SEND_BUDGET_TICKS;

    if (from == WAIT_HELD) {
        if (held())
            return 0;
        tx_held = 0;
    }
    if (from <= WAIT_CTS && tx_rts == 1) {
        bool down = from == WAIT_CTS; // as the look found it
        while (down || !(inportb(base + UART_MSR) & UART_MSR_CTS)) {
            down = false;
            if (!spend(&last_tick, &budget))
                return give_up("CTS (or room on the connection) stayed away");
        }
    }
    // A caller's XOFF holds the character back, but only within the same budget, so a
    // Ctrl-S can't hold the node for ever.
    if (from <= WAIT_XOFF && tx_xon == 1) {
        while (tx_xonoff == 1 && (inportb(base + UART_MSR) & UART_MSR_DCD)) {
            if (!spend(&last_tick, &budget))
                return give_up("the caller's XOFF held");
        }
    }
    bool full = from == WAIT_THRE; // as the look found it
    while (full || !(inportb(base + UART_LSR) & UART_LSR_THRE)) {
        full = false;
        if (!spend(&last_tick, &budget))
            return give_up("the line took nothing");
    }
    disable();
    outportb(base + UART_TX, (uint8_t)ch);
    enable();
    return ch;
}

// The common character finds nothing to wait for: each condition is looked at once, and
// the first that holds it back hands the send on to send_after_wait.
int16_t TDCommPutch8250(int16_t ch) {
    uint16_t last_tick = peek(BDA_SEG, BDA_TIMER_TICKS);
    const uint16_t uart = base; // looked up once, not again after every access

    outportb(uart + UART_MCR,
             (uint8_t)(inportb(uart + UART_MCR) | UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2));
    if (tx_held || tx_nowait)
        return send_after_wait(ch, last_tick, WAIT_HELD);
    if (tx_rts == 1 && !(inportb(uart + UART_MSR) & UART_MSR_CTS))
        return send_after_wait(ch, last_tick, WAIT_CTS);
    if (tx_xon == 1 && tx_xonoff == 1)
        return send_after_wait(ch, last_tick, WAIT_XOFF);
    if (!(inportb(uart + UART_LSR) & UART_LSR_THRE))
        return send_after_wait(ch, last_tick, WAIT_THRE);
    disable();
    outportb(uart + UART_TX, (uint8_t)ch);
    enable();
    return ch;
}

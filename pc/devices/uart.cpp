// The 8250/16550 UART model. One function (uart_update_irq) works the interrupt
// identification out of the whole state and tells the PIC whether the UART wants an
// interrupt; every register access that changes state ends by calling it.
//
// Each register is a port of its own on the bus. The registers a polled sender touches for
// every byte (MCR, MSR, LSR, THR) first try a short path for the case where the access
// changes nothing but what it must (a repeated MCR, a modem status or line status read that
// finds what it found before, a byte the line takes at once); anything else goes the whole
// way (read_any, write_any), which stays the one account of what an access does.
#include "pc/devices/uart.h"

#include <atomic>
#include <vector>

#include "pc/base/diag.h"
#include "pc/base/pacing.h"
#include "pc/base/serial_line.h"
#include "pc/devices/clock.h"
#include "pc/devices/machine_hooks.h"
#include "pc/devices/pic.h"
#include "pc/devices/ports.h"

namespace {

// A change count that never matches (a stand has not been seen).
const uint64_t NEVER = UINT64_MAX;
// What a UART with no line looks at for its line's change count.
const std::atomic<uint32_t> no_changes{0};

struct uart {
    int com = 0;
    uint16_t base = 0;
    pic_irq *irq_source = nullptr; // the UART's request on its IRQ
    com_line *line = nullptr;
    bool activated = false;
    bool fossil_owned = false;
    bool set_none = false; // PC_COMn=none: a call on this port has nobody to talk to

    uint8_t ier = 0, lcr = 0, mcr = 0, scr = 0, fcr = 0;
    uint8_t dll = 0x0C, dlm = 0;
    uint8_t lsr_errors = 0; // OE/PE/FE/BI, cleared by reading LSR
    uint8_t msr_lines = 0;  // CTS/DSR/RI/DCD as last seen
    uint8_t msr_deltas = 0; // DCTS/DDSR/TERI/DDCD, cleared by reading MSR
    bool msr_known = false;
    // The line's change count (com_line::change_count), looked at in place.
    const std::atomic<uint32_t> *changes = &no_changes;
    // msr_lines came from the line at its change count msr_at (not from a loopback, and the
    // line keeps a count; otherwise NEVER): until the count moves on they stand.
    uint64_t msr_at = NEVER;
    // The line had no input at its change count empty_at (NEVER: not known): until the count
    // moves on no byte has arrived.
    uint64_t empty_at = NEVER;
    bool irq_level = false; // as last told to the PIC

    uint8_t rx[UART_FIFO_SIZE] = {};
    int rx_head = 0, rx_count = 0;
    bool thr_full = false; // a byte waits in THR for the line to take it
    uint8_t thr = 0;
    bool thri_pending = false;
    bool timeout_pending = false;
    uint8_t iir = UART_IIR_NO_INT;

    line_params sent_params;
    bool params_sent = false;
    int last_dtr_rts = -1;

    // The previous access: (register << 8) | value read, or -1 for a write.
    int last_access = -1;

    // The short paths' settings, worked out again (set_short_paths) whenever what they
    // depend on may have changed: a write of THR goes straight to the line (activated,
    // connected, no loopback, the divisor latch closed, no transmitter interrupt to work
    // out); a write of MCR with these bits changes nothing (none: 0xFF, which no write
    // matches).
    bool thr_direct = false;
    uint8_t mcr_steady = 0xFF;

    serial_pace pace;
};

uart uarts[4];
// The activated ones, in the order of their ports: the ones the periodic service looks at.
uart *activated_uarts[4];
int activated_count;

bool fifo_on(const uart &u) { return (u.fcr & UART_FCR_ENABLE_FIFO) != 0; }

int rx_capacity(const uart &u) { return fifo_on(u) ? UART_FIFO_SIZE : 1; }

int trigger_level(const uart &u) {
    static const int levels[4] = {1, 4, 8, 14};
    return fifo_on(u) ? levels[(u.fcr & UART_FCR_TRIGGER_MASK) >> 6] : 1;
}

bool loopback(const uart &u) { return (u.mcr & UART_MCR_LOOP) != 0; }

void rx_push(uart &u, uint8_t byte) {
    u.rx[(u.rx_head + u.rx_count) % UART_FIFO_SIZE] = byte;
    u.rx_count++;
}

uint8_t rx_pop(uart &u) {
    uint8_t byte = u.rx[u.rx_head];
    u.rx_head = (u.rx_head + 1) % UART_FIFO_SIZE;
    u.rx_count--;
    return byte;
}

void uart_update_irq(uart &u) {
    uint8_t id = UART_IIR_NO_INT;
    // The 16550's priority order: line status, received data (or its time-out), transmitter
    // empty, modem status. Without the FIFO the trigger level is one byte.
    if ((u.ier & UART_IER_RLSI) && (u.lsr_errors & UART_LSR_INT_ANY))
        id = UART_IIR_RLSI;
    else if ((u.ier & UART_IER_RDI) && u.rx_count > 0 && u.rx_count >= trigger_level(u))
        id = UART_IIR_RDI;
    else if ((u.ier & UART_IER_RDI) && u.timeout_pending && u.rx_count > 0)
        id = UART_IIR_CTI;
    else if ((u.ier & UART_IER_THRI) && u.thri_pending)
        id = UART_IIR_THRI;
    else if ((u.ier & UART_IER_MSI) && (u.msr_deltas & UART_MSR_ANY_DELTA))
        id = UART_IIR_MSI;
    u.iir = id;

    // OUT2 gates the UART's interrupt output onto the bus; in loopback it is looped back
    // inside the chip instead.
    bool level = id != UART_IIR_NO_INT && (u.mcr & UART_MCR_OUT2) && !loopback(u);
    if (level != u.irq_level) {
        u.irq_level = level;
        pic_irq_set(u.irq_source, level);
    }
}

int dtr_rts_of(const uart &u) {
    return ((u.mcr & UART_MCR_DTR) ? LINE_DTR : 0) | ((u.mcr & UART_MCR_RTS) ? LINE_RTS : 0);
}

// Modem outputs as the line sees them: in loopback they are held inactive at the pins, but
// the line is left as it was, so a loopback self-test never hangs the caller up.
void drive_modem(uart &u) {
    if (!u.line || loopback(u))
        return;
    int lines = dtr_rts_of(u);
    if (lines != u.last_dtr_rts) {
        u.last_dtr_rts = lines;
        u.line->set_modem(lines);
    }
}

void set_short_paths(uart &u) {
    bool connected = u.activated && u.line && !loopback(u);
    u.thr_direct = connected && !(u.lcr & UART_LCR_DLAB) && !(u.ier & UART_IER_THRI);
    u.mcr_steady = connected && u.last_dtr_rts == dtr_rts_of(u) ? u.mcr : 0xFF;
}

uint8_t modem_lines(uart &u) {
    if (loopback(u)) {
        uint8_t v = 0;
        if (u.mcr & UART_MCR_RTS)
            v |= UART_MSR_CTS;
        if (u.mcr & UART_MCR_DTR)
            v |= UART_MSR_DSR;
        if (u.mcr & UART_MCR_OUT1)
            v |= UART_MSR_RI;
        if (u.mcr & UART_MCR_OUT2)
            v |= UART_MSR_DCD;
        return v;
    }
    if (!u.line)
        return 0;
    int s = u.line->modem_status();
    uint8_t v = 0;
    if (s & LINE_CTS)
        v |= UART_MSR_CTS;
    if (s & LINE_DSR)
        v |= UART_MSR_DSR;
    if (s & LINE_RI)
        v |= UART_MSR_RI;
    if (s & LINE_DCD)
        v |= UART_MSR_DCD;
    return v;
}

// Whether msr_lines still stand: kept from the line and its change count has not moved.
bool msr_current(const uart &u) { return u.changes->load(std::memory_order_acquire) == u.msr_at; }

// Reads the modem lines again, noting the deltas (refresh_msr, below, only when they may
// have changed). True: the state may have changed.
[[gnu::noinline]] bool read_modem_lines(uart &u) {
    // The count before asking, so no change is missed.
    u.msr_at = u.line && !loopback(u) && u.line->keeps_change_count() ? u.line->change_count() : NEVER;
    uint8_t now = modem_lines(u);
    if (u.msr_known) {
        uint8_t changed = now ^ u.msr_lines;
        if (changed & UART_MSR_CTS)
            u.msr_deltas |= UART_MSR_DCTS;
        if (changed & UART_MSR_DSR)
            u.msr_deltas |= UART_MSR_DDSR;
        if (changed & UART_MSR_DCD)
            u.msr_deltas |= UART_MSR_DDCD;
        if ((u.msr_lines & UART_MSR_RI) && !(now & UART_MSR_RI))
            u.msr_deltas |= UART_MSR_TERI;
        if (changed)
            pc_activity();
    }
    u.msr_lines = now;
    u.msr_known = true;
    return true;
}

inline bool refresh_msr(uart &u) { return !msr_current(u) && read_modem_lines(u); }

void send_params(uart &u) {
    if (!u.line || (u.lcr & UART_LCR_DLAB))
        return;
    line_params p;
    p.divisor = (uint32_t)u.dll | ((uint32_t)u.dlm << 8);
    p.data_bits = 5 + (u.lcr & UART_LCR_WLEN);
    p.stop_bits = (u.lcr & UART_LCR_STOP) ? 2 : 1;
    if (!(u.lcr & UART_LCR_PARITY))
        p.parity = 'N';
    else if (u.lcr & UART_LCR_SPAR)
        p.parity = (u.lcr & UART_LCR_EPAR) ? 'S' : 'M';
    else
        p.parity = (u.lcr & UART_LCR_EPAR) ? 'E' : 'O';
    if (u.params_sent && p.divisor == u.sent_params.divisor && p.data_bits == u.sent_params.data_bits &&
        p.parity == u.sent_params.parity && p.stop_bits == u.sent_params.stop_bits)
        return;
    u.sent_params = p;
    u.params_sent = true;
    u.line->set_params(p);
}

uint32_t set_rate(const uart &u) {
    line_params p;
    p.divisor = (uint32_t)u.dll | ((uint32_t)u.dlm << 8);
    return line_rate(p);
}

// Whether the line is known to have had nothing since it was last found empty.
bool known_empty(const uart &u) { return u.changes->load(std::memory_order_acquire) == u.empty_at; }

// Moves received bytes from the line into the receive register and FIFO, as many as they
// have room for and the line's speed has brought by now; the rest wait in the line. True
// when bytes came. refill, below, comes here only when the line may have some.
[[gnu::noinline]] bool take_arrivals(uart &u) {
    if (!u.line || !u.activated || u.fossil_owned || loopback(u))
        return false;
    int room = rx_capacity(u) - u.rx_count;
    if (room <= 0)
        return false;
    uint32_t count = u.line->change_count(); // before asking, so no arrival is missed
    if (!u.line->has_input()) {
        u.empty_at = u.line->keeps_change_count() ? count : NEVER;
        return false;
    }
    u.empty_at = NEVER;
    size_t allowed = u.pace.allowed(set_rate(u), UART_FIFO_SIZE, (size_t)room, clock_now_us());
    if (allowed == 0)
        return false;
    uint8_t buf[UART_FIFO_SIZE];
    size_t n = u.line->read(buf, allowed);
    for (size_t i = 0; i < n; i++)
        rx_push(u, buf[i]);
    if (n > 0) {
        u.pace.took(n);
        pc_received(n);
    }
    return n > 0;
}

inline bool refill(uart &u) { return !known_empty(u) && take_arrivals(u); }

void transmit(uart &u, uint8_t byte) {
    if (loopback(u)) {
        if (u.rx_count < rx_capacity(u))
            rx_push(u, byte);
        else
            u.lsr_errors |= UART_LSR_OE;
        u.thri_pending = true;
        return;
    }
    if (u.line && u.line->write(&byte, 1) == 0) {
        u.thr_full = true;
        u.thr = byte;
        return;
    }
    // The byte left at once (or, with nothing connected, into nothing): THR is empty again.
    u.thri_pending = true;
}

void drain_thr(uart &u) {
    if (u.thr_full && u.line && u.line->write(&u.thr, 1) == 1) {
        u.thr_full = false;
        u.thri_pending = true;
    }
}

void activate(uart &u) {
    if (u.activated)
        return;
    u.activated = true;
    activated_count = 0;
    for (uart &a : uarts)
        if (a.activated)
            activated_uarts[activated_count++] = &a;
    set_short_paths(u);
    if (u.line)
        u.line->activate();
    if (u.set_none) {
        // Not a silent dead line that holds the node: the set-up names the wrong port.
        pc_diagnostic("COM%d is used for a call, but PC_COM%d is none: ending", u.com, u.com);
        pc_end_program(1);
    }
}

[[gnu::noinline]] uint8_t polled_again(int access) {
    port_poll_counts();
    serial_empty_poll();
    return (uint8_t)access;
}

// Whether a status read repeats the previous access unchanged: a polling loop that found
// nothing, which moves the virtual clock on. Returns the value read.
inline uint8_t note_read(uart &u, int reg, uint8_t value) {
    int access = (reg << 8) | value;
    bool again = (reg == UART_LSR || reg == UART_MSR) && u.last_access == access;
    u.last_access = access;
    return again ? polled_again(value) : value;
}

// The same for a status read (LSR, MSR) whose access, (register << 8) | value, is worked out
// once.
inline uint8_t note_status_read(uart &u, int access) {
    bool again = u.last_access == access;
    u.last_access = access;
    return again ? polled_again(access) : (uint8_t)access;
}

[[gnu::noinline]] uint8_t read_any(void *device, uint16_t port) {
    uart &u = *static_cast<uart *>(device);
    int reg = port - u.base;
    uint8_t value = 0xFF;
    switch (reg) {
    case UART_RX:
        if (u.lcr & UART_LCR_DLAB) {
            value = u.dll;
            break;
        }
        value = u.rx_count > 0 ? rx_pop(u) : 0;
        // Reading RBR clears data ready (once the FIFO is empty) and restarts the time-out;
        // the line refills the room at once.
        u.timeout_pending = false;
        refill(u);
        break;
    case UART_IER:
        // Reading IER, LCR, MCR or SCR changes nothing: no interrupt to work out again.
        value = (u.lcr & UART_LCR_DLAB) ? u.dlm : u.ier;
        note_read(u, reg, value);
        return value;
    case UART_IIR:
        value = u.iir | (fifo_on(u) ? UART_IIR_FIFO : 0);
        // Reading IIR clears a pending transmitter-empty interrupt it reports.
        if (u.iir == UART_IIR_THRI)
            u.thri_pending = false;
        break;
    case UART_LCR: note_read(u, reg, u.lcr); return u.lcr;
    case UART_MCR: note_read(u, reg, u.mcr); return u.mcr;
    case UART_LSR: {
        // A status poll that finds what it found before changes nothing the interrupt
        // depends on: no byte came, none left, no error to clear.
        bool changed = u.thr_full || u.lsr_errors;
        drain_thr(u);
        changed |= refill(u);
        value = u.lsr_errors | (u.rx_count > 0 ? UART_LSR_DR : 0) |
                (u.thr_full ? 0 : UART_LSR_THRE | UART_LSR_TEMT);
        // Reading LSR clears overrun, parity, framing and break.
        u.lsr_errors = 0;
        if (!changed) {
            note_read(u, reg, value);
            return value;
        }
        break;
    }
    case UART_MSR: {
        bool changed = refresh_msr(u) || u.msr_deltas;
        value = u.msr_lines | u.msr_deltas;
        // Reading MSR clears the deltas.
        u.msr_deltas = 0;
        if (!changed) {
            note_read(u, reg, value);
            return value;
        }
        break;
    }
    case UART_SCR: note_read(u, reg, u.scr); return u.scr;
    }
    uart_update_irq(u);
    note_read(u, reg, value);
    return value;
}

[[gnu::noinline]] void write_any(void *device, uint16_t port, uint8_t value) {
    uart &u = *static_cast<uart *>(device);
    int reg = port - u.base;
    u.last_access = -1;
    activate(u);
    switch (reg) {
    case UART_TX:
        if (u.lcr & UART_LCR_DLAB) {
            u.dll = value;
            break;
        }
        u.thri_pending = false;
        if (u.thr_full)
            drain_thr(u);
        if (u.thr_full)
            u.thr = value; // overwrites the byte still waiting, as the chip does
        else
            transmit(u, value);
        break;
    case UART_IER:
        if (u.lcr & UART_LCR_DLAB) {
            u.dlm = value;
            break;
        }
        // Enabling the transmitter interrupt with THR empty raises it at once.
        if ((value & UART_IER_THRI) && !(u.ier & UART_IER_THRI) && !u.thr_full)
            u.thri_pending = true;
        u.ier = value & UART_IER_MASK;
        break;
    case UART_FCR:
        // Unlike the chip, switching the FIFO on or off keeps what it holds: a received
        // byte is never lost inside the machine. The clear bits do clear.
        if (value & UART_FCR_CLEAR_RCVR) {
            u.rx_count = 0;
            u.timeout_pending = false;
        }
        u.fcr = value & (UART_FCR_ENABLE_FIFO | UART_FCR_TRIGGER_MASK);
        refill(u);
        break;
    case UART_LCR:
        u.lcr = value;
        send_params(u);
        break;
    case UART_MCR: {
        // A program that sets the same bits again before every byte changes nothing: the
        // modem lines stand, and the interrupt is worked out only if the line brought news.
        bool changed = (value & UART_MCR_MASK) != u.mcr;
        if ((u.mcr ^ value) & UART_MCR_LOOP)
            u.msr_at = NEVER; // the modem lines come from elsewhere now
        u.mcr = value & UART_MCR_MASK;
        drive_modem(u);
        changed |= refresh_msr(u);
        changed |= refill(u);
        set_short_paths(u);
        if (!changed)
            return;
        break;
    }
    case UART_LSR:
    case UART_MSR: break;
    case UART_SCR: u.scr = value; break;
    }
    set_short_paths(u);
    uart_update_irq(u);
}

// The short paths: each does what read_any or write_any would do in its case, and leaves
// every other case to them.

uint8_t read_mcr(void *device, uint16_t) {
    uart &u = *static_cast<uart *>(device);
    return note_read(u, UART_MCR, u.mcr);
}

// The modem lines stand and no change is left to report: the word read before.
uint8_t read_msr(void *device, uint16_t port) {
    uart &u = *static_cast<uart *>(device);
    if (u.msr_deltas || !msr_current(u))
        return read_any(device, port);
    return note_status_read(u, UART_MSR << 8 | u.msr_lines);
}

// Nothing waits in THR, no error to clear, and the line has had nothing since it was
// found empty.
uint8_t read_lsr(void *device, uint16_t port) {
    uart &u = *static_cast<uart *>(device);
    if (u.thr_full || u.lsr_errors || !known_empty(u))
        return read_any(device, port);
    int access = UART_LSR << 8 | UART_LSR_THRE | UART_LSR_TEMT | (u.rx_count != 0);
    return note_status_read(u, access);
}

// The same bits again, with the modem lines and the line's input as they were: nothing
// changes.
void write_mcr(void *device, uint16_t port, uint8_t value) {
    uart &u = *static_cast<uart *>(device);
    // One look at the change count for both: the modem lines and the input as of one moment.
    uint64_t now = u.changes->load(std::memory_order_acquire);
    if ((value & UART_MCR_MASK) != u.mcr_steady || now != u.msr_at || now != u.empty_at)
        return write_any(device, port, value);
    u.last_access = -1;
}

// THR empty and the byte straight to the line. No interrupt depends on what this changes
// (the transmitter interrupt is off), so none is worked out again.
void write_thr(void *device, uint16_t port, uint8_t value) {
    uart &u = *static_cast<uart *>(device);
    if (!u.thr_direct || u.thr_full)
        return write_any(device, port, value);
    u.last_access = -1;
    u.thr = value; // kept only if the line does not take it
    if (u.line->write(&u.thr, 1)) [[likely]] {
        u.thri_pending = true;
        return;
    }
    u.thr_full = true;
    u.thri_pending = false;
}

const port_read_fn register_reads[8] = {read_any, read_any, read_any, read_any,
                                        read_mcr, read_lsr, read_msr, read_any};
const port_write_fn register_writes[8] = {write_thr, write_any, write_any, write_any,
                                          write_mcr, write_any, write_any, write_any};

void reset_uart(uart &u, int com) {
    com_line *line = u.line;
    u = uart();
    u.com = com;
    u.base = uart_base(com);
    u.irq_source = pic_irq_connect(uart_standard_irq(com));
    u.line = line;
    u.changes = line ? line->change_counter() : &no_changes;
    set_short_paths(u);
}

} // namespace

uint16_t uart_base(int com) {
    static const uint16_t bases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    return (com >= 1 && com <= 4) ? bases[com - 1] : 0;
}

int uart_standard_irq(int com) { return (com == 2 || com == 4) ? 3 : 4; }

void serial_setup(void) {
    activated_count = 0;
    for (int i = 0; i < 4; i++) {
        uarts[i].line = nullptr;
        reset_uart(uarts[i], i + 1);
        for (int reg = 0; reg < 8; reg++) {
            uint16_t port = (uint16_t)(uarts[i].base + reg);
            port_register(port, port, register_reads[reg], register_writes[reg], &uarts[i]);
        }
    }
    pc_register_poller(serial_poll);
}

void serial_attach(int com, com_line *line) {
    if (com < 1 || com > 4)
        return;
    uarts[com - 1].line = line;
    uarts[com - 1].msr_known = false;
    uarts[com - 1].changes = line ? line->change_counter() : &no_changes;
    uarts[com - 1].msr_at = NEVER;
    uarts[com - 1].empty_at = NEVER;
    uarts[com - 1].last_dtr_rts = -1;
    set_short_paths(uarts[com - 1]);
}

com_line *serial_line(int com) { return (com >= 1 && com <= 4) ? uarts[com - 1].line : nullptr; }

void uart_set_irq(int com, int irq) {
    if (com < 1 || com > 4 || irq < 0 || irq > 15)
        return;
    uart &u = uarts[com - 1];
    pic_irq_move(u.irq_source, irq);
    uart_update_irq(u);
}

void uart_set_fossil_owned(int com, bool owned) {
    if (com >= 1 && com <= 4)
        uarts[com - 1].fossil_owned = owned;
}

void serial_activate(int com) {
    if (com >= 1 && com <= 4)
        activate(uarts[com - 1]);
}

void serial_set_none(int com) {
    if (com >= 1 && com <= 4)
        uarts[com - 1].set_none = true;
}

bool serial_any_activated(void) {
    for (const uart &u : uarts)
        if (u.activated)
            return true;
    return false;
}

void serial_empty_poll(void) {
    // A waiting loop (for CTS, for THR, for an XON, for an answer): on the host clock it
    // gives the processor up once it has shown it is idle; a received byte or a drained
    // line wakes it at once.
    pc_empty_poll(PC_POLL_PORT);
}

void serial_lines_poll(void) {
    for (uart &u : uarts)
        if (u.line && u.activated)
            u.line->poll();
}

bool serial_input_pending(int64_t *due_us) {
    bool any = false;
    for (uart &u : uarts) {
        // A port the FOSSIL driver owns has its own buffers; the driver answers for it.
        if (!u.line || !u.activated || u.fossil_owned || loopback(u))
            continue;
        if (u.rx_count > 0)
            any = true;
        else if (u.line->has_input()) {
            int64_t due = u.pace.next_due_us(set_rate(u));
            if (due <= clock_now_us())
                any = true;
            else if (due < *due_us)
                *due_us = due;
        }
    }
    return any;
}

void serial_poll(void) {
    for (int i = 0; i < activated_count; i++) {
        uart &u = *activated_uarts[i];
        if (!u.line)
            continue;
        u.line->poll();
        if (u.fossil_owned)
            continue;
        // The interrupt is worked out again only when something it depends on changed.
        bool changed = u.thr_full;
        drain_thr(u);
        changed = (changed && !u.thr_full) | refill(u);
        // The line has gone quiet with bytes below the trigger level: the character time-out.
        if (fifo_on(u) && u.rx_count > 0 && u.rx_count < trigger_level(u) && !u.timeout_pending &&
            !u.line->has_input()) {
            u.timeout_pending = true;
            changed = true;
        }
        changed |= refresh_msr(u);
        if (changed)
            uart_update_irq(u);
    }
}

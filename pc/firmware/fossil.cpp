// The FOSSIL driver. It drives the port's line itself, with a receive and a transmit
// buffer of its own; the UART's registers are not used while a port is active here.
#include "pc/firmware/fossil.h"

#include "pc/base/diag.h"
#include "pc/base/pacing.h"
#include "pc/base/serial_line.h"
#include "pc/devices/clock.h"
#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"
#include "pc/devices/mem.h"
#include "pc/devices/uart.h"

namespace {

static_assert((FOSSIL_BUFFER_SIZE & (FOSSIL_BUFFER_SIZE - 1)) == 0, "a ring wraps with a mask");

struct ring {
    uint8_t bytes[FOSSIL_BUFFER_SIZE];
    int head = 0, count = 0;
    bool full() const { return count == FOSSIL_BUFFER_SIZE; }
    void push(uint8_t b) {
        bytes[(unsigned)(head + count) & (FOSSIL_BUFFER_SIZE - 1)] = b;
        count++;
    }
    uint8_t pop() {
        uint8_t b = bytes[head];
        head = (int)((unsigned)(head + 1) & (FOSSIL_BUFFER_SIZE - 1));
        count--;
        return b;
    }
};

struct fossil_port {
    bool active = false;
    ring rx, tx;
    int flow = 0;      // function 0Fh bits
    bool xoff = false; // the caller sent XOFF (transmit XON/XOFF on)
    bool dtr = false;
    bool rts = false;
    int last_status = -1; // for telling a polling loop that finds nothing
    uint32_t rate = 0;    // as function 00h set it (0: never set)
    serial_pace pace;
    bool dropping = false; // a send's wait for room ran out: drop at once until there is room
    // The line's modem status as it was at the line's change count line_changes: it stands
    // until the count moves on (for a line that keeps one).
    const com_line *status_of = nullptr;
    uint32_t line_changes = 0;
    int modem = 0;
    // The line had no input at its change count empty_at: until the count moves on, none
    // has come (for a line that keeps one).
    const com_line *empty_of = nullptr;
    uint32_t empty_at = 0;
    // Both of the above at one change count known_at, for the line known_of (else null).
    const com_line *known_of = nullptr;
    uint32_t known_at = 0;
    bool cts_holds = false;   // CTS down in modem, under CTS/RTS flow control
    uint8_t modem_al = 0;     // the status word's AL for modem
    com_line *line = nullptr; // the port's line, looked up at every entry into the driver
};

// How long a send waits for room in all: 2160 changes of the BIOS tick count, about 119
// seconds, as the direct path's budget for one character.
#define SEND_WAIT_TICKS 2160

bool loaded = false;
fossil_port ports[4];

void drive_modem(fossil_port &p) {
    com_line *line = p.line;
    if (line)
        line->set_modem((p.dtr ? LINE_DTR : 0) | (p.rts ? LINE_RTS : 0));
}

// Keeps known_of and known_at in step with what they stand for.
void note_known(fossil_port &p) {
    bool both = p.status_of == p.empty_of && p.line_changes == p.empty_at;
    p.known_of = both ? p.status_of : nullptr;
    p.known_at = p.line_changes;
}

void note_flow_hold(fossil_port &p) { p.cts_holds = (p.flow & FOSSIL_FLOW_CTSRTS) && !(p.modem & LINE_CTS); }

[[gnu::noinline]] int ask_modem_status(com_line *line, fossil_port &p) {
    p.status_of = line->keeps_change_count() ? line : nullptr;
    p.line_changes = line->change_count(); // before asking, so no change is missed
    p.modem = line->modem_status();
    p.modem_al = (uint8_t)(FOSSIL_AL_ALWAYS | (p.modem & LINE_DCD ? FOSSIL_AL_DCD : 0));
    note_flow_hold(p);
    note_known(p);
    return p.modem;
}

inline int modem_status(com_line *line, fossil_port &p) {
    if (p.status_of == line && line->change_count() == p.line_changes) [[likely]]
        return p.modem;
    return ask_modem_status(line, p);
}

bool connected(fossil_port &p) { return p.line && (modem_status(p.line, p) & LINE_DCD); }

void take_arrivals(fossil_port &p, com_line *line) {
    uint8_t buf[256];
    for (;;) {
        int room = FOSSIL_BUFFER_SIZE - p.rx.count;
        if (room <= 0)
            break;
        uint32_t count = line->change_count(); // before asking, so no arrival is missed
        if (!line->has_input()) {
            p.empty_of = line->keeps_change_count() ? line : nullptr;
            p.empty_at = count;
            note_known(p);
            break;
        }
        p.empty_of = nullptr;
        note_known(p);
        size_t allowed = p.pace.allowed(p.rate, FOSSIL_RX_BURST,
                                        room < (int)sizeof buf ? (size_t)room : sizeof buf, clock_now_us());
        if (allowed == 0)
            break;
        size_t n = line->read(buf, allowed);
        if (n == 0)
            break;
        p.pace.took(n);
        pc_received(n);
        for (size_t i = 0; i < n; i++) {
            uint8_t ch = buf[i];
            if (p.flow & FOSSIL_FLOW_XONXOFF_TX) {
                if (ch == 0x13) {
                    p.xoff = true;
                    continue;
                }
                if (ch == 0x11) {
                    p.xoff = false;
                    continue;
                }
            }
            p.rx.push(ch);
        }
    }
}

// The common case, no input since the line was last found empty, is one look at the line's
// change count, here.
inline void take_input(fossil_port &p) {
    com_line *line = p.line;
    if (line && !(p.empty_of == line && line->change_count() == p.empty_at))
        take_arrivals(p, line);
}

// Output held by the caller: XOFF, or CTS down under CTS/RTS flow control.
inline bool held(const fossil_port &p, int status) {
    return p.xoff || ((p.flow & FOSSIL_FLOW_CTSRTS) && !(status & LINE_CTS));
}

void send_waiting(fossil_port &p) {
    com_line *line = p.line;
    if (!line) {
        p.tx.count = 0;
        return;
    }
    int status = modem_status(line, p);
    if (!(status & LINE_DCD)) {
        // The caller is gone: what waits drains into nothing, so an exit never waits.
        p.tx.count = 0;
        p.xoff = false;
        return;
    }
    if (held(p, status))
        return;
    while (p.tx.count > 0) {
        if (line->write(&p.tx.bytes[p.tx.head], 1) == 0)
            break;
        p.tx.pop();
    }
}

inline void send_output(fossil_port &p) {
    if (p.tx.count == 0 && !p.xoff) // nothing to send and nothing to forget
        return;
    // Held with the caller there, as the door mostly finds a full line: nothing to do.
    if (com_line *line = p.line) {
        int status = modem_status(line, p);
        if ((status & LINE_DCD) && held(p, status))
            return;
    }
    send_waiting(p);
}

void service(fossil_port &p) {
    take_input(p);
    send_output(p);
}

// The status after taking in what arrived and sending what may go. The receive buffer takes
// in only what fits, so it never overruns: FOSSIL_AH_OVRN stays clear. The modem status the
// send looked at is the one reported, unless the send went to the line.
[[gnu::always_inline]] inline uint16_t status_word(fossil_port &p) {
    take_input(p);
    int modem = 0;
    if (com_line *line = p.line) {
        modem = modem_status(line, p);
        if ((p.tx.count > 0 || p.xoff) && !((modem & LINE_DCD) && held(p, modem))) {
            send_waiting(p);
            modem = modem_status(line, p);
        }
    } else {
        send_output(p);
    }
    unsigned ah = (p.rx.count > 0 ? FOSSIL_AH_RDA : 0) | (!p.tx.full() ? FOSSIL_AH_THRE : 0) |
                  (p.tx.count == 0 ? FOSSIL_AH_TSRE : 0);
    unsigned al = FOSSIL_AL_ALWAYS | (modem & LINE_DCD ? FOSSIL_AL_DCD : 0);
    return (uint16_t)(ah << 8 | al);
}

// One pass of a wait inside the driver: let the machine take in what arrived (and act on a
// hang-up or a signal), then idle until something happens.
void wait_pass(fossil_port &p, pc_poll_kind kind) {
    pc_catch_up();
    service(p);
    pc_empty_poll(kind);
}

// Waits for room in the transmit buffer while the caller is there, within the send budget.
// False when the budget ran out with the buffer still full.
bool wait_for_room(fossil_port &p) {
    uint16_t last_tick = peek(0x0000, 0x046C);
    int budget = SEND_WAIT_TICKS;
    while (p.tx.full() && connected(p)) {
        wait_pass(p, PC_POLL_PORT);
        uint16_t now = peek(0x0000, 0x046C);
        if (now != last_tick) {
            last_tick = now;
            if (--budget <= 0)
                return !p.tx.full() || !connected(p);
        }
    }
    return true;
}

// Rate bits 7-5 of function 00h's AL.
const int32_t fossil_rates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

void set_rate_format(int com, uint8_t al) {
    com_line *line = serial_line(com);
    if (!line)
        return;
    line_params params;
    ports[com - 1].rate = (uint32_t)fossil_rates[al >> 5];
    params.divisor = (uint32_t)(115200 / fossil_rates[al >> 5]);
    params.data_bits = 5 + (al & 0x03);
    params.stop_bits = (al & 0x04) ? 2 : 1;
    switch ((al >> 3) & 0x03) {
    case 1: params.parity = 'O'; break;
    case 3: params.parity = 'E'; break;
    default: params.parity = 'N'; break;
    }
    line->set_params(params);
}

// Function 01h when what came before still waits or is held (or the port is not active).
[[gnu::noinline]] void send_behind(fossil_port &p, int com, uint8_t ch) {
    if (!p.active)
        return;
    send_output(p);
    if (!p.tx.full())
        p.dropping = false;
    if (!p.dropping && !wait_for_room(p)) {
        // A caller who never takes output (XOFF, CTS down, a connection that is full)
        // can't hold the program: what follows is dropped until there is room.
        pc_diagnostic("Output to the caller on COM%d dropped: the line took nothing for two minutes", com);
        p.dropping = true;
    }
    if (connected(p) && !p.tx.full())
        p.tx.push(ch);
    send_output(p);
}

// Function 01h: the character goes behind what waits in the transmit buffer. The caller
// there and room in the buffer, the two common cases are short: with nothing waiting and
// nothing held it goes to the line at once (or waits alone when the line has no room);
// held, it joins the buffer.
inline void send_char(fossil_port &p, int com, uint8_t ch) {
    com_line *line = p.line;
    if (p.active && line && !p.tx.full()) [[likely]] {
        int status = modem_status(line, p);
        if (status & LINE_DCD) {
            bool hold = held(p, status);
            if (hold || p.tx.count == 0) {
                // Into the buffer; sent from there at once when nothing else waits.
                p.dropping = false;
                p.tx.push(ch);
                if (!hold && line->write(&p.tx.bytes[p.tx.head], 1) != 0)
                    p.tx.pop();
                return;
            }
        }
    }
    send_behind(p, com, ch);
}

// Every function but the send and the status the door uses for each character.
[[gnu::noinline]] void other_function(fossil_port &p, int com, union REGS *r) {
    switch (r->h.ah) {
    case 0x00: /* set rate and format */
        set_rate_format(com, r->h.al);
        r->x.ax = status_word(p);
        break;
    case 0x02: /* receive a character, waiting for one */
        for (;;) {
            take_input(p);
            if (p.rx.count > 0) {
                r->h.al = p.rx.pop();
                r->h.ah = 0;
                break;
            }
            if (!p.active || !connected(p)) {
                // Nothing will come: the error bit instead of waiting for ever.
                r->h.al = 0;
                r->h.ah = 0x80;
                break;
            }
            wait_pass(p, PC_POLL_INPUT);
        }
        break;
    case 0x04: /* activate the port */
        if (!p.active) {
            p.active = true;
            p.rx.count = 0;
            p.tx.count = 0;
            p.xoff = false;
            p.dropping = false;
            uart_set_fossil_owned(com, true);
            serial_activate(com);
        }
        p.dtr = p.rts = true;
        drive_modem(p);
        r->x.ax = FOSSIL_SIGNATURE;
        r->x.bx = 0x051B; // revision 5, highest function 1Bh
        break;
    case 0x05: /* deactivate the port; DTR stays as it is */
        if (p.active) {
            send_output(p);
            p.active = false;
            uart_set_fossil_owned(com, false);
        }
        break;
    case 0x06: /* raise or lower DTR */
        p.dtr = r->h.al != 0;
        drive_modem(p);
        break;
    case 0x0F: /* flow control */
        p.flow = r->h.al & (FOSSIL_FLOW_XONXOFF_TX | FOSSIL_FLOW_CTSRTS | FOSSIL_FLOW_XONXOFF_RX);
        note_flow_hold(p);
        if (!(p.flow & FOSSIL_FLOW_XONXOFF_TX))
            p.xoff = false;
        break;
    default: break;
    }
    p.last_status = -1;
}

// Nothing changed on the line since the driver last looked at it: no input has come and
// the modem status stands.
inline bool known(const fossil_port &p, const com_line *line) {
    return line && p.known_of == line && line->change_count() == p.known_at;
}

// What status_word gives on a line that is known, when nothing may be sent: nothing waits
// (nor an XOFF to forget), or the caller holds it.
inline bool nothing_to_send(const fossil_port &p) {
    return (p.tx.count == 0 && !p.xoff) || ((p.modem & LINE_DCD) && (p.xoff || p.cts_holds));
}

inline uint16_t kept_word(const fossil_port &p) {
    unsigned ah = (p.rx.count > 0 ? FOSSIL_AH_RDA : 0) | (!p.tx.full() ? FOSSIL_AH_THRE : 0) |
                  (p.tx.count == 0 ? FOSSIL_AH_TSRE : 0);
    return (uint16_t)(ah << 8 | p.modem_al);
}

inline bool quiet(const fossil_port &p, const com_line *line) { return known(p, line) && nothing_to_send(p); }

// kept_word with nothing waiting.
inline uint16_t idle_word(const fossil_port &p) {
    return (uint16_t)(((p.rx.count > 0 ? FOSSIL_AH_RDA : 0) | FOSSIL_AH_THRE | FOSSIL_AH_TSRE) << 8 |
                      p.modem_al);
}

// Function 03h's end: a status the same as the last one is a poll that found nothing.
inline void status_done(fossil_port &p, union REGS *r, uint16_t ax) {
    r->x.ax = ax;
    bool same = p.last_status == ax;
    p.last_status = ax;
    if (same)
        serial_empty_poll();
}

// Functions 01h and 03h the whole way.
[[gnu::noinline]] void send_call(fossil_port &p, int com, union REGS *r) {
    send_char(p, com, r->h.al);
    r->x.ax = status_word(p);
    p.last_status = -1;
}

[[gnu::noinline]] void status_call(fossil_port &p, union REGS *r) { status_done(p, r, status_word(p)); }

// Function 01h on a known line with the caller there and room in the buffer, when nothing
// waits or the caller holds what does: what send_char does then. The character joins the
// buffer, and unless held it is written from there at once.
[[gnu::noinline]] void send_known(fossil_port &p, com_line *line, union REGS *r, bool hold) {
    p.dropping = false;
    if (hold) {
        p.tx.push(r->h.al);
    } else {
        // Nothing waits: the slot at the head, written from there and taken out again
        // when the line took it.
        p.tx.bytes[p.tx.head] = r->h.al;
        if (line->write(&p.tx.bytes[p.tx.head], 1) != 0) {
            p.tx.head = (int)((unsigned)(p.tx.head + 1) & (FOSSIL_BUFFER_SIZE - 1));
            if (line->change_count() == p.known_at) [[likely]] {
                // Still known, and nothing waits.
                r->x.ax = idle_word(p);
                p.last_status = -1;
                return;
            }
        } else {
            p.tx.count = 1;
        }
    }
    r->x.ax = quiet(p, line) ? kept_word(p) : status_word(p);
    p.last_status = -1;
}

// A door calls 03h (for the carrier) and 01h for every character it shows: on a known line
// both are a few looks at what the driver keeps, each a call of its own with no frame here.
void fossil_int14(union REGS *r) {
    size_t port = r->x.dx;
    if (port > 3)
        return; // no such port: registers come back as they went in
    int com = (int)port + 1;
    fossil_port &p = ports[port];
    com_line *line = p.line = serial_line(com);
    switch (r->h.ah) {
    case 0x01: /* send a character, waiting for room */
        if (p.active && known(p, line) && (p.modem & LINE_DCD) && !p.tx.full()) [[likely]] {
            bool hold = p.xoff || p.cts_holds;
            if (hold || p.tx.count == 0) {
                send_known(p, line, r, hold);
                break;
            }
        }
        send_call(p, com, r);
        break;
    case 0x03: /* status */
        if (known(p, line)) [[likely]] {
            if (p.tx.count == 0 && !p.xoff) [[likely]] {
                status_done(p, r, idle_word(p));
                break;
            }
            if (nothing_to_send(p)) {
                status_done(p, r, kept_word(p));
                break;
            }
        }
        status_call(p, r);
        break;
    default: other_function(p, com, r); break;
    }
}

bool port_input_pending(int com, int64_t *due_us) {
    if (!ports[com - 1].active)
        return false;
    fossil_port &p = ports[com - 1];
    if (p.rx.count > 0)
        return true;
    com_line *line = p.line = serial_line(com);
    if (!line || !line->has_input() || p.rx.full())
        return false;
    int64_t due = p.pace.next_due_us(p.rate);
    if (due <= clock_now_us())
        return true;
    if (due < *due_us)
        *due_us = due;
    return false;
}

} // namespace

void fossil_setup(bool load) {
    loaded = load;
    for (fossil_port &p : ports)
        p = fossil_port();
    // After the UARTs' poller: the lines have taken in what their threads handed over.
    pc_register_poller(fossil_poll);
    if (!load)
        return;
    farptr_t entry = rom_service(INT_FOSSIL, fossil_int14);
    poke(FP_SEG(entry), (uint16_t)(FP_OFF(entry) + 6), FOSSIL_SIGNATURE);
}

bool fossil_input_pending(int64_t *due_us) {
    bool any = false;
    for (int com = 1; com <= 4 && loaded; com++)
        any = port_input_pending(com, due_us) || any;
    return any;
}

void fossil_poll(void) {
    if (!loaded)
        return;
    for (int i = 0; i < 4; i++) {
        if (ports[i].active) {
            ports[i].line = serial_line(i + 1);
            service(ports[i]);
        }
    }
}

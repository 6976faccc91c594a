// The kit's serial driver on the machine: the direct path through the UART and the PIC,
// the FOSSIL path through interrupt 14h, and the answers without a port.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/callrec.h"
#include "kit/comm.h"
#include "kit/serial.h"
#include "pc/base/serial_line.h"
#include "pc/devices/clock.h"
#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"
#include "pc/devices/mem.h"
#include "pc/devices/ports.h"
#include "pc/devices/uart.h"
#include "tests/support/pc/test_line.h"
#include "tests/support/pc/test_machine.h"

namespace {

// OCW3: read the in-service register of the controller at cmd.
uint8_t in_service(uint16_t cmd) {
    outportb(cmd, 0x0B);
    uint8_t isr = inportb(cmd);
    // 0Ah turns reads at cmd back to the interrupt request register, the controller's default, so
    // that the probe does not change what later reads there return.
    outportb(cmd, 0x0A);
    return isr;
}

struct Direct : ::testing::Test {
    test_line *line = nullptr;
    void SetUp() override {
        pc_boot_test();
        line = serial_test_line(1);
        TDBaudRate = 2400;
        TDSerialPort = 1;
    }
    void open() {
        TDCommOpen(TDSerialPort);
        TDCommSetPort(TDBaudRate, 8, 0, 1);
    }
    // Lets the machine deliver what the line holds, at the line's speed.
    void settle() {
        for (int i = 0; i < 2000 && (line->has_input() || (inportb(base + 5) & 1)); i++) {
            pc_catch_up();
            if (line->has_input())
                clock_advance_us(1000);
        }
    }
    std::string ring() {
        std::string s;
        for (int c; (c = TDCommGetch8250()) >= 0;)
            s.push_back((char)c);
        return s;
    }
};

TEST_F(Direct, OpenAndCloseTakeAndGiveBackThePort) {
    // IRQ 4 of COM1 arrives at vector 08h + 4 = 0Ch. The old vector is kept to compare after the
    // close.
    farptr_t before = getvect(0x0C);
    open();
    EXPECT_EQ(port_open, 1);
    EXPECT_EQ(pc_isr_at(getvect(0x0C)), &handler);
    EXPECT_EQ(inportb(0x3F9), 0x01) << "IER: received data only";
    // 0Bh is DTR (1), RTS (2) and OUT2 (8). On a PC OUT2 gates the UART's interrupt onto the bus,
    // so without it no received byte would reach the handler. It does not leave the card, which is
    // why modem_out below shows only DTR and RTS.
    EXPECT_EQ(inportb(0x3FC) & 0x0B, 0x0B) << "DTR, RTS, OUT2";
    EXPECT_EQ(inportb(0x21) & 0x10, 0) << "IRQ 4 unmasked";
    EXPECT_EQ(inportb(0x3FA) & 0xC0, 0xC0) << "FIFO on";
    EXPECT_EQ(line->modem_out, LINE_DTR | LINE_RTS);

    TDCommOpen(1); // a second open does nothing
    // If the second open saved the vector again, it would save the kit's own handler, and the
    // close below could not bring back the earlier one.
    EXPECT_EQ(getvect(0x0C), MK_FARPTR(FP_SEG(pc_entry_point(handler)), FP_OFF(pc_entry_point(handler))));

    TDCommClose();
    EXPECT_EQ(port_open, 0);
    EXPECT_EQ(getvect(0x0C), before);
    EXPECT_EQ(inportb(0x3F9), 0x00);
    EXPECT_EQ(inportb(0x3FC) & 0x0B, 0x01) << "DTR stays raised so the modem keeps the line";
    EXPECT_EQ(inportb(0x21) & 0x10, 0x10);
    EXPECT_EQ(inportb(0x3FA) & 0xC0, 0x00) << "FIFO off";
    EXPECT_EQ(line->modem_out, LINE_DTR);
}

TEST_F(Direct, NoPortOpensForAPortOutsideOneToFourOrALocalCall) {
    struct row {
        const char *name;
        int16_t port;
        int32_t rate;
    };
    // The last row names a valid port, but a rate of 0 marks a local call and wins over it.
    const row rows[] = {{"port 0", 0, 2400}, {"port 5", 5, 2400}, {"local call naming COM1", 1, 0}};
    for (const row &r : rows) {
        TDSerialPort = r.port;
        TDBaudRate = r.rate;
        TDCommOpen(r.port);
        TDCommSetPort(2400, 8, 0, 1);
        // Closing a port that was never opened must leave the UART alone as well.
        TDCommClose();
        EXPECT_EQ(port_open, 0) << r.name;
        EXPECT_EQ(line->activations, 0) << r.name << ": the port was never programmed";
    }
}

TEST_F(Direct, ReceivedBytesReachTheRingThroughTheHandler) {
    open();
    line->feed("hello");
    settle();
    EXPECT_EQ(TDCommKeyPressed(), 1);
    EXPECT_EQ(TDCommGetch(), 'h');
    EXPECT_EQ(ring(), "ello");
    EXPECT_EQ(TDCommGetch8250(), -1) << "an empty ring gives -1";
    EXPECT_EQ(TDCommKeyPressed(), 0);
    // An in-service bit stays set until the end-of-interrupt command, and while it is set the
    // controller holds back that line and those of lower priority.
    EXPECT_EQ(in_service(0x20), 0) << "every interrupt was acknowledged";
}

TEST_F(Direct, NonStandardLineTenOnPortTwo) {
    test_line *two = serial_test_line(2);
    uart_set_irq(2, 10); // the card is jumpered to IRQ 10
    TDSerialPort = 2;
    TDNonStandardIRQ = 10;
    TDCommOpen(2);
    EXPECT_EQ(irq, 0x72);
    EXPECT_EQ(pc_isr_at(getvect(0x72)), &handler);
    EXPECT_EQ(inportb(0xA1) & 0x04, 0) << "bit 2 at A1h cleared";
    EXPECT_EQ(pic_address, 0xA0);
    EXPECT_EQ(ATIRQ, 1);
    two->feed("ok");
    for (int i = 0; i < 20; i++)
        pc_catch_up();
    EXPECT_EQ(ring(), "ok");
    EXPECT_EQ(in_service(0xA0), 0) << "end of interrupt at A0h";
    EXPECT_EQ(in_service(0x20), 0) << "and at 20h";
    TDCommClose();
    EXPECT_EQ(inportb(0xA1) & 0x04, 0x04);
}

TEST_F(Direct, DivisorTable) {
    open();
    struct row {
        int32_t rate;
        uint16_t divisor;
        uint32_t line_rate;
    };
    // The divisor is 115200 / rate in whole numbers: 2400 gives 48, 300 gives 384, and 230400
    // gives 0.
    const row rows[] = {{115200, 1, 115200}, {57600, 2, 57600}, {38400, 3, 38400},
                        {19200, 6, 19200},   {9600, 12, 9600},  {2400, 48, 2400},
                        {300, 384, 300},     {230400, 0, 1}}; // no usable divisor: an 8250 takes 0 as 65536
    for (const row &r : rows) {
        TDCommSetBaudRate(r.rate);
        uint8_t lcr = inportb(base + 3);
        // With bit 7 of the line control register set, base and base + 1 are the low and high
        // divisor bytes instead of the data and interrupt-enable registers; 384 reads as 80h and
        // 01h. The saved value must go back before anything else uses the port.
        outportb(base + 3, lcr | 0x80);
        uint16_t d = (uint16_t)(inportb(base) | inportb(base + 1) << 8);
        outportb(base + 3, lcr);
        EXPECT_EQ(d, r.divisor) << r.rate;
        EXPECT_EQ(lcr & 0x80, 0) << "divisor access off again";
        EXPECT_EQ(line_rate(line->params_set.back()), r.line_rate) << r.rate;
    }
    TDCommSetBaudRate(0);
    // The 230400 row left the line at rate 1, so finding 1 again shows that nothing was
    // programmed.
    EXPECT_EQ(line_rate(line->params_set.back()), 1u) << "rate 0 does nothing";
}

TEST_F(Direct, DataFormatByte) {
    open();
    struct row {
        int16_t bits, parity, stop;
        int lcr;
    };
    // Bits 0-1 hold the data bits less 5, bit 2 a second stop bit and bits 3-4 the parity. 7/1/1
    // is 02h + 18h (even) = 1Ah; 8/2/2 is 03h + 04h + 08h (odd) = 0Fh. An lcr of -1 marks a format
    // that must be refused.
    const row rows[] = {{8, 0, 1, 0x03}, {7, 1, 1, 0x1A}, {8, 2, 2, 0x0F}, {5, 0, 1, 0x00}, {9, 0, 1, -1},
                        {4, 0, 1, -1},   {8, 3, 1, -1},   {8, -1, 1, -1},  {8, 0, 0, -1},   {8, 0, 3, -1}};
    for (const row &r : rows) {
        // Puts a known 03h in the register, so a refused format shows as 03h left unchanged.
        TDCommSetDataFormat(8, 0, 1);
        TDCommSetDataFormat(r.bits, r.parity, r.stop);
        int want = r.lcr < 0 ? 0x03 : r.lcr;
        EXPECT_EQ(inportb(base + 3), want) << r.bits << "/" << r.parity << "/" << r.stop;
    }
}

TEST_F(Direct, FifoLevels) {
    open();
    struct row {
        int16_t level;
        uint8_t iir_fifo;
    };
    // 1, 4, 8 and 14 are the trigger levels a 16550 has; other values turn the FIFO off. The
    // control register cannot be read back, so the test sees on or off but not the level.
    const row rows[] = {{1, 0xC0}, {4, 0xC0}, {8, 0xC0}, {14, 0xC0}, {2, 0x00}, {0, 0x00}};
    for (const row &r : rows) {
        TDCommSetFIFO(r.level);
        EXPECT_EQ(inportb(base + 2) & 0xC0, r.iir_fifo) << r.level;
    }
}

TEST_F(Direct, XonAndXoffNeverReachTheRing) {
    open();
    line->feed("\x13");
    settle();
    EXPECT_EQ(tx_xonoff, 1);
    EXPECT_EQ(TDCommKeyPressed(), 0);
    line->feed("a");
    settle();
    EXPECT_EQ(tx_xonoff, 0) << "any other character releases an XOFF";
    // The literals are split because a hex escape takes every hex digit after it: 11 followed
    // directly by b would be read as one number.
    line->feed("\x13"
               "\x11"
               "b");
    settle();
    EXPECT_EQ(tx_xonoff, 0);
    EXPECT_EQ(ring(), "ab");
}

TEST_F(Direct, AFullRingDropsTheNewCharacterAndKeepsTheUnreadOnes) {
    open();
    std::string sent;
    // More than the ring can take, and letters only, so no byte is swallowed as XON or XOFF.
    for (int i = 0; i < 1100; i++)
        sent.push_back((char)('a' + i % 26));
    line->feed(sent);
    settle();
    EXPECT_EQ(TDCommKeyPressed(), 1);
    // The ring holds one character less than INBUFF_SIZE, and those kept are the oldest.
    EXPECT_EQ(ring(), sent.substr(0, INBUFF_SIZE - 1));
}

// The low word of the BIOS tick count, about 18.2 ticks a second. Callers cast the difference back
// to 16 bits so that it stays right when the word wraps.
uint16_t ticks() { return peek(0x0040, 0x006C); }

TEST_F(Direct, SendBudgetIsSpentOnTheTickCount) {
    open();
    line->cts = false;
    uint16_t t0 = ticks();
    EXPECT_EQ(TDCommPutch8250('x'), 0);
    // 2160 ticks are close to two minutes. A result of 0 means the character was dropped; a sent
    // one is returned.
    EXPECT_NEAR((uint16_t)(ticks() - t0), 2160, 2);
    EXPECT_TRUE(line->sent.empty());

    line->cts = true;
    line->full = true; // the connection takes nothing: 'y' stays in THR
    // Taking 'y' also ends the hold that 'x' left behind, so 'z' gets a whole budget again instead
    // of being dropped at once.
    EXPECT_EQ(TDCommPutch8250('y'), 'y');
    t0 = ticks();
    EXPECT_EQ(TDCommPutch8250('z'), 0);
    EXPECT_NEAR((uint16_t)(ticks() - t0), 2160, 2);
}

void send_b(void *arg) { static_cast<test_line *>(arg)->feed("b"); }

TEST_F(Direct, XoffHoldsTheSenderOnlyWithinTheBudget) {
    open();
    line->feed("\x13");
    settle();
    uint16_t t0 = ticks();
    EXPECT_EQ(TDCommPutch8250('x'), 0) << "the budget spent, the byte is dropped";
    EXPECT_NEAR((uint16_t)(ticks() - t0), 2160, 2);
    EXPECT_EQ(line->sent_text(), "");
    line->feed("\x11");
    settle();
    EXPECT_EQ(TDCommPutch8250('y'), 'y');

    line->feed("\x13");
    settle();
    // Five seconds at 18.2 ticks are the 91 ticks expected below. The callback runs while
    // TDCommPutch8250 is still waiting, and its 'b' both lifts the XOFF and lands in the ring.
    clock_at_us(clock_now_us() + 5000000, send_b, line);
    t0 = ticks();
    EXPECT_EQ(TDCommPutch8250('z'), 'z');
    EXPECT_NEAR((uint16_t)(ticks() - t0), 91, 3) << "released by the caller's next character";
    EXPECT_EQ(line->sent_text(), "yz");
    EXPECT_EQ(ring(), "b");
}

// A UART that writes down every access of a send, with CTS, carrier and THR empty given by
// the script of each case: a wait is asked again only after its look found it, and the
// accesses come in the order a send makes them.
struct recording_uart {
    int cts_down = 0, dcd_up = 0, thr_full = 0; // how many looks find each
    std::string log;
    bool tick_a_look = false; // each look comes a timer tick after the one before
};
recording_uart recorder;

uint8_t recorded_read(void *, uint16_t port) {
    int reg = port - 0x3F8;
    recorder.log += "r" + std::to_string(reg) + " ";
    if (recorder.tick_a_look)
        clock_advance_us(60000);
    if (reg == 6) {
        uint8_t msr = 0;
        if (recorder.cts_down > 0)
            recorder.cts_down--;
        else
            msr |= 0x10;
        if (recorder.dcd_up > 0) {
            recorder.dcd_up--;
            msr |= 0x80;
        }
        return msr;
    }
    if (reg == 5)
        return recorder.thr_full > 0 && recorder.thr_full-- ? 0x00 : 0x60;
    return 0x00;
}

void recorded_write(void *, uint16_t port, uint8_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "w%d=%02x%s ", port - 0x3F8, value,
                  pc_interrupts_enabled() ? "" : "/cli");
    recorder.log += text;
}

TEST_F(Direct, ASendLooksAgainOnlyAtWhatHeldItBack) {
    struct {
        const char *name;
        int cts_down, dcd_up, thr_full;
        int16_t held, xoff;
        const char *expected;
    } cases[] = {
        {"nothing waits", 0, 0, 0, 0, 0, "r4 w4=0b r6 r5 w0=41/cli "},
        {"CTS down twice", 2, 0, 0, 0, 0, "r4 w4=0b r6 r6 r6 r5 w0=41/cli "},
        {"THR full twice", 0, 0, 2, 0, 0, "r4 w4=0b r6 r5 r5 r5 w0=41/cli "},
        {"XOFF with carrier, then carrier lost", 0, 3, 0, 0, 1, "r4 w4=0b r6 r6 r6 r6 r5 w0=41/cli "},
        {"XOFF without carrier", 0, 0, 0, 0, 1, "r4 w4=0b r6 r6 r5 w0=41/cli "},
        {"held before, free now", 0, 0, 0, 1, 0, "r4 w4=0b r6 r5 r6 r5 w0=41/cli "},
        {"held before, CTS still down", 1, 0, 0, 1, 0, "r4 w4=0b r6 "},
        {"held before, THR still full", 0, 0, 1, 1, 0, "r4 w4=0b r6 r5 "},
    };
    base = 0x3F8;
    port_register(0x3F8, 0x3FF, recorded_read, recorded_write, nullptr);
    for (auto &c : cases) {
        recorder = {c.cts_down, c.dcd_up, c.thr_full, ""};
        tx_held = c.held;
        tx_xonoff = c.xoff;
        TDCommPutch8250('A');
        EXPECT_EQ(recorder.log, c.expected) << c.name;
    }
    tx_held = 0;
    tx_xonoff = 0;

    // A wait that never ends, each look a tick after the last: one look for each unit of the
    // budget, the first included, and the character dropped.
    struct {
        const char *name;
        int cts_down, thr_full;
        const char *look;
    } waits[] = {{"CTS never up", 1 << 30, 0, "r6 "}, {"THR never empty", 0, 1 << 30, "r5 "}};
    for (auto &w : waits) {
        recorder = {w.cts_down, 0, w.thr_full, "", true};
        tx_held = 0; // not dropping at once after the wait before
        EXPECT_EQ(TDCommPutch8250('A'), 0) << w.name;
        size_t looks = 0;
        for (size_t at = recorder.log.find(w.look); at != std::string::npos;
             at = recorder.log.find(w.look, at + 1))
            looks++;
        EXPECT_EQ(looks, 2160u) << w.name;
    }
    tx_held = 0;
}

// Once a character's wait has run out with the line still held, what follows is dropped at
// once, so the door reaches its key waits and limits; when the hold lifts output flows again.
TEST_F(Direct, AHeldLineDropsOutputAtOnceUntilTheHoldLifts) {
    struct {
        const char *name;
        void (*hold)(test_line *line);
        void (*lift)(test_line *line);
    } cases[] = {
        {"CTS down", [](test_line *l) { l->cts = false; }, [](test_line *l) { l->cts = true; }},
        {"XOFF", [](test_line *l) { l->feed("\x13"); }, [](test_line *l) { l->feed("\x11"); }},
        {"a full connection", [](test_line *l) { l->full = true; }, [](test_line *l) { l->full = false; }},
    };
    open();
    for (const auto &c : cases) {
        c.hold(line);
        // An XOFF or XON is only a byte on the line until the handler has read it, so it must
        // arrive before output is tried.
        settle();
        line->sent.clear();
        uint16_t t0 = ticks();
        TDCommPuts("Sorry, your time is up!"); // the first waits out its budget
        uint16_t spent = (uint16_t)(ticks() - t0);
        EXPECT_GE(spent, 2158) << c.name;
        // The text has 23 characters: one uses up the 2160 ticks, and the other 22 together may
        // add only a few.
        EXPECT_LE(spent, 2162 + 2) << c.name << ": the rest is dropped at once";
        EXPECT_EQ(tx_held, 1) << c.name;
        c.lift(line);
        settle();
        TDCommPuts("menu");
        EXPECT_EQ(tx_held, 0) << c.name;
        std::string sent = line->sent_text();
        // Only the tail is compared: with a full connection a character of the first text can sit
        // in the transmitter and go out ahead of the menu once the hold lifts.
        EXPECT_EQ(sent.substr(sent.size() - 4), "menu") << c.name << ": " << sent;
    }
}

// The exit routine's output never waits for a held line.
TEST_F(Direct, AtTheEndAHeldLineIsNotWaitedFor) {
    open();
    line->cts = false;
    tx_nowait = 1;
    uint16_t t0 = ticks();
    TDCommPuts("\x1b[0m");
    EXPECT_LE((uint16_t)(ticks() - t0), 2);
    EXPECT_TRUE(line->sent.empty());
    line->cts = true;
    // tx_nowait is still 1 here: it takes away the waiting, not the sending.
    TDCommPutch('!');
    EXPECT_EQ(line->sent_text(), "!");
}

TEST_F(Direct, CharacterAndCarrierOperations) {
    open();
    TDCommPuts("ab\xff");
    TDCommPutch(0x141); // only the low byte
    EXPECT_EQ(line->sent_text(), "ab\xff"
                                 "A");
    EXPECT_EQ(TDCommIsCarrier(), 1);
    TDCommSetDTR(0);
    EXPECT_EQ(line->modem_out & LINE_DTR, 0);
    TDCommSetDTR(1);
    EXPECT_EQ(line->modem_out & LINE_DTR, LINE_DTR);
    line->carrier = false;
    EXPECT_EQ(TDCommIsCarrier(), 0);
}

// A FOSSIL driver of the test's own that records every call.
struct fossil_call {
    uint8_t ah, al;
    uint16_t bx, dx;
};
std::vector<fossil_call> calls;
// In the high byte, 60h means room in the output buffer and nothing left in it, and bit 0 would
// mean input waiting. Bit 7 of the low byte is the carrier. The later 6101h therefore reads as
// input waiting and no carrier.
uint16_t status_ax = 0x6088; // room, empty, carrier
uint16_t receive_ax = 0x007A;

// Answers the three functions whose result matters here: 02h receive, 03h status and 04h
// initialise, where 1954h is the FOSSIL sign of success. For other functions AX stays as the
// caller set it.
void fake_fossil(union REGS *r) {
    calls.push_back({r->h.ah, r->h.al, r->x.bx, r->x.dx});
    if (r->h.ah == 0x02)
        r->x.ax = receive_ax;
    else if (r->h.ah == 0x03)
        r->x.ax = status_ax;
    else if (r->h.ah == 0x04)
        r->x.ax = 0x1954;
}

void install_fake_fossil(void) {
    setvect(0x14, fake_fossil);
    farptr_t entry = getvect(0x14);
    // A FOSSIL driver carries the word 1954h six bytes past its interrupt entry. The vector has to
    // be set first, since the entry address is read from it.
    poke(FP_SEG(entry), (uint16_t)(FP_OFF(entry) + 6), 0x1954);
    calls.clear();
}

std::string describe(const std::vector<fossil_call> &cs) {
    std::string s;
    char buf[48];
    for (const fossil_call &c : cs) {
        // AH/AL/BX/DX in hex with a blank after each call: "01/41/0/1 " is function 01h sending
        // 41h on driver port 1.
        snprintf(buf, sizeof buf, "%02X/%02X/%X/%X ", c.ah, c.al, c.bx, c.dx);
        s += buf;
    }
    return s;
}

TEST(Fossil, EveryCallWithItsRegisters) {
    pc_boot_test();
    install_fake_fossil();
    TDBaudRate = 19200;
    TDSerialPort = 2;
    EXPECT_EQ(TDDetectFOSSIL(), 1);
    EXPECT_EQ(TDFOSSIL, 1);
    struct row {
        const char *name;
        void (*op)(void);
        std::string calls;
    };
    // Static, so the lambdas can store into it without a capture; one with a capture would not
    // convert to the plain function pointer in op.
    static int16_t result;
    // The rows run in order on one port, from open to a close that finds nothing to close. DX is 1
    // for COM2 because the driver counts ports from 0. In function 00h the top three bits of AL
    // are the rate and 03h is 8 bits, no parity, 1 stop: 19200 gives 03h, 38400 gives 23h and 300
    // gives 43h.
    const row rows[] = {
        {"open", [] { TDCommOpen(2); }, "04/00/0/1 0F/03/0/1 "},
        {"set port", [] { TDCommSetPort(19200, 8, 0, 1); }, "00/03/0/1 "},
        {"38400", [] { TDCommSetBaudRate(38400); }, "00/23/0/1 "},
        {"300", [] { TDCommSetBaudRate(300); }, "00/43/0/1 "},
        {"57600 has no code", [] { TDCommSetBaudRate(57600); }, ""},
        {"format is the driver's", [] { TDCommSetDataFormat(7, 1, 2); }, ""},
        {"FIFO is the driver's", [] { TDCommSetFIFO(14); }, ""},
        {"putch", [] { TDCommPutch('A'); }, "01/41/0/1 "},
        {"puts", [] { TDCommPuts("hi"); }, "01/68/0/1 01/69/0/1 "},
        {"getch", [] { result = TDCommGetch(); }, "02/00/0/1 "},
        {"key pressed", [] { result = TDCommKeyPressed(); }, "03/00/0/1 "},
        {"carrier", [] { result = TDCommIsCarrier(); }, "03/00/0/1 "},
        {"DTR off", [] { TDCommSetDTR(0); }, "06/00/0/1 "},
        {"DTR on", [] { TDCommSetDTR(5); }, "06/01/0/1 "},
        {"close", [] { TDCommClose(); }, "05/00/0/1 "},
        {"close again", [] { TDCommClose(); }, ""},
    };
    for (const row &r : rows) {
        calls.clear();
        r.op();
        EXPECT_EQ(describe(calls), r.calls) << r.name;
        std::string name = r.name;
        if (name == "open") {
            EXPECT_EQ(port_open, 1);
        } else if (name == "getch") {
            EXPECT_EQ(result, 0x7A);
        } else if (name == "key pressed") {
            EXPECT_EQ(result, 0);
        } else if (name == "carrier") {
            EXPECT_EQ(result, 1);
        }
    }
    EXPECT_EQ(port_open, 0);

    // Bit 15 marks a failed receive, so the 41h in the low byte must not come through as a
    // character.
    receive_ax = 0x8041;
    status_ax = 0x6101;
    TDCommOpen(2);
    EXPECT_EQ(TDCommGetch(), 0) << "a receive error yields 0";
    EXPECT_EQ(TDCommKeyPressed(), 1);
    EXPECT_EQ(TDCommIsCarrier(), 0);
}

TEST(Fossil, OnTheMachinesDriverTheStatusBarCallIsFOSSIL) {
    pc_test_config config;
    config.fossil = true;
    pc_boot_test(config);
    EXPECT_EQ(TDDetectFOSSIL(), 1);
    pc_boot_test();
    // The second boot has no driver, so a result kept from the first detection would fail here.
    EXPECT_EQ(TDDetectFOSSIL(), 0);
}

// Without a caller's port the operations touch no port and make no FOSSIL call.
void expect_silent(const char *name, test_line *line) {
    // Detection may have called the driver already; only calls from here on count.
    calls.clear();
    TDCommOpen(TDSerialPort);
    TDCommSetPort(2400, 8, 0, 1);
    EXPECT_EQ(port_open, 0) << name;
    EXPECT_EQ(TDCommGetch(), 0) << name;
    EXPECT_EQ(TDCommKeyPressed(), 0) << name;
    // Carrier reads as present, so code that ends the program on a lost carrier does not end a
    // local call.
    EXPECT_EQ(TDCommIsCarrier(), 1) << name;
    TDCommPutch('x');
    TDCommPuts("yz");
    TDCommSetDTR(0);
    TDCommClose();
    EXPECT_EQ(describe(calls), "") << name;
    EXPECT_TRUE(line->sent.empty()) << name;
    EXPECT_EQ(line->activations, 0) << name;
}

TEST(NoCaller, LocalCallAndPortlessRateAnswerFixedValues) {
    struct row {
        const char *name;
        bool fossil;
        int32_t rate;
        int16_t port;
    };
    const row rows[] = {
        {"local call, direct", false, 0, 1},           {"local call, FOSSIL", true, 0, 1},
        {"COM0 with a rate, direct", false, 38400, 0}, {"COM0 with a rate, FOSSIL", true, 38400, 0},
        {"COM7 with a rate, direct", false, 9600, 7},
    };
    for (const row &r : rows) {
        pc_boot_test();
        test_line *line = serial_test_line(1);
        if (r.fossil)
            install_fake_fossil();
        // Runs in every row, so that the detection result of the row before does not decide which
        // path this one takes.
        TDDetectFOSSIL();
        TDBaudRate = r.rate;
        TDSerialPort = r.port;
        // Driver state is cleared by hand, so each row starts without an open port whatever ran
        // before it.
        port_open = 0;
        base = 0;
        expect_silent(r.name, line);
    }
}

} // namespace

// The UART driven only through port reads and writes, with a test line as its far end,
// checking the interrupt line after each step.
#include <gtest/gtest.h>

#include <string>

#include "pc/base/serial_line.h"
#include "pc/devices/clock.h"
#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"
#include "pc/devices/pic.h"
#include "pc/devices/ports.h"
#include "pc/devices/uart.h"
#include "tests/support/pc/test_line.h"
#include "tests/support/pc/test_machine.h"

namespace {

// Plays the program's part at the UART's I/O ports and watches the interrupt controller's request
// bits after each step. Input is fed to a test line; a poll or the machine's clock then lets the
// UART pick it up, and port reads take it out. In the other direction, writes to the ports show up
// in what the line was sent and in its modem and format settings. Most tests use the first port at
// its standard IRQ 4, and later ones move or share the interrupt.
const uint16_t COM1 = 0x3F8;

struct UartTest : ::testing::Test {
    test_line *line = nullptr;
    void SetUp() override {
        pc_boot_test();
        line = serial_test_line(1);
    }
    // Requests are one bit per IRQ on each controller, so IRQ 4 of the first one is bit 4, 0x10.
    bool irq4_requested() { return (pic_requests(0) & 0x10) != 0; }
    void poll() { serial_poll(); }
};

TEST_F(UartTest, ReceivedDataRaisesTheLineOnlyWithEnableBitAndOut2) {
    struct step {
        const char *name;
        uint8_t ier, mcr;
        bool raised;
    };
    // The steps build on each other: one unread byte stays in the receiver throughout, so only the
    // enable bit and OUT2 decide whether the line is up.
    const step steps[] = {
        {"nothing enabled", 0x00, 0x00, false},
        {"IER without OUT2", UART_IER_RDI, UART_MCR_DTR | UART_MCR_RTS, false},
        {"OUT2 without IER", 0x00, UART_MCR_OUT2, false},
        {"IER and OUT2", UART_IER_RDI, UART_MCR_OUT2 | UART_MCR_DTR, true},
        {"disabled again", 0x00, UART_MCR_OUT2, false},
    };
    outportb(COM1 + UART_MCR, 0); // programs the port: the line is taken into use
    line->feed("A");
    poll();
    for (const step &s : steps) {
        outportb(COM1 + UART_IER, s.ier);
        outportb(COM1 + UART_MCR, s.mcr);
        EXPECT_EQ(irq4_requested(), s.raised) << s.name;
        // IIR follows the enable bit alone, as OUT2 only gates the way to the interrupt
        // controller. A program that polls IIR therefore sees the event even with OUT2 off.
        EXPECT_EQ((inportb(COM1 + UART_IIR) & 0x0F) == UART_IIR_RDI, (s.ier & UART_IER_RDI) != 0) << s.name;
    }
    outportb(COM1 + UART_IER, UART_IER_RDI);
    outportb(COM1 + UART_MCR, UART_MCR_OUT2);
    // The byte is still unread, so enabling raises the line again with nothing new received.
    EXPECT_TRUE(irq4_requested());
    EXPECT_EQ(inportb(COM1 + UART_LSR) & UART_LSR_DR, UART_LSR_DR);
    EXPECT_EQ(inportb(COM1 + UART_RX), 'A');
    EXPECT_FALSE(irq4_requested()) << "reading RBR clears data ready and lowers the line";
    EXPECT_EQ(inportb(COM1 + UART_IIR) & 0x0F, UART_IIR_NO_INT);
    // All those writes to the port took the line into use only once.
    EXPECT_EQ(line->activations, 1);
}

TEST_F(UartTest, FifoTriggerLevelAndCharacterTimeoutAndNothingLost) {
    // The top two bits, 11, choose the 14-byte trigger, and bit 0 turns the FIFO on.
    outportb(COM1 + UART_FCR, 0xC1); // FIFO on, 14-byte trigger
    outportb(COM1 + UART_IER, UART_IER_RDI);
    outportb(COM1 + UART_MCR, UART_MCR_OUT2);
    EXPECT_EQ(inportb(COM1 + UART_IIR) & UART_IIR_FIFO, UART_IIR_FIFO);

    std::string sent;
    for (int i = 0; i < 100; i++)
        sent.push_back((char)(' ' + i % 90));
    line->feed(sent);
    // The first poll fills the FIFO with 16 bytes and leaves 84 in the line, where they are kept
    // and not lost to an overrun.
    poll();
    EXPECT_EQ(inportb(COM1 + UART_IIR) & 0x0F, UART_IIR_RDI) << "16 bytes in, above the trigger";
    EXPECT_EQ(line->input.size(), 100u - UART_FIFO_SIZE) << "the rest waits in the line";

    // The line brings the rest at its speed (38400 bps at the least): about 3.8 bytes a
    // millisecond of machine time.
    std::string got;
    for (int i = 0; i < UART_FIFO_SIZE; i++)
        got.push_back((char)inportb(COM1 + UART_RX));
    EXPECT_EQ(inportb(COM1 + UART_LSR) & UART_LSR_DR, 0) << "nothing more until the line has brought it";
    // 10 ms would be time for about 38 bytes, but the FIFO takes only 16, so 68 are left.
    clock_advance_us(10000);
    poll();
    EXPECT_EQ(line->input.size(), 100u - 2 * UART_FIFO_SIZE) << "a FIFO's worth after a quiet spell";
    // No poll in this loop: the refill has to come through port reads and the clock. A millisecond
    // for each byte read brings more than one, so data stays ready until the line is empty.
    while (inportb(COM1 + UART_LSR) & UART_LSR_DR) {
        got.push_back((char)inportb(COM1 + UART_RX));
        clock_advance_us(1000);
    }
    EXPECT_EQ(got, sent) << "the line refills as room is made, in order";

    line->feed("xy");
    poll();
    // Two bytes are below the trigger of 14, so without the timeout interrupt a program would
    // never hear of them. The upper bits 0xC0 show that the FIFO is on.
    EXPECT_EQ(inportb(COM1 + UART_IIR), 0xC0 | UART_IIR_CTI) << "below the trigger, the line gone quiet";
    EXPECT_TRUE(irq4_requested());
    inportb(COM1 + UART_RX);
    inportb(COM1 + UART_RX);
    EXPECT_FALSE(irq4_requested());
}

TEST_F(UartTest, TransmitterHeldWhileTheLineIsFullAndReleasedAfter) {
    outportb(COM1 + UART_IER, UART_IER_THRI);
    outportb(COM1 + UART_MCR, UART_MCR_OUT2);
    EXPECT_EQ(inportb(COM1 + UART_IIR) & 0x0F, UART_IIR_THRI) << "enabling THRI with THR empty";
    // The order of these two reads matters: the first reports the empty transmitter and clears
    // that event by doing so.
    EXPECT_EQ(inportb(COM1 + UART_IIR) & 0x0F, UART_IIR_NO_INT) << "reading IIR cleared it";

    line->full = true;
    // The line can't take the byte, so it stays in THR. THRE then stays clear, and that keeps the
    // program from overwriting it.
    outportb(COM1 + UART_TX, 'h');
    EXPECT_EQ(inportb(COM1 + UART_LSR) & UART_LSR_THRE, 0);
    EXPECT_FALSE(irq4_requested());
    line->full = false;
    poll();
    // After the poll has handed the byte over, both the holding and the shift register are empty,
    // and the transmitter interrupt comes anew.
    EXPECT_EQ(inportb(COM1 + UART_LSR) & (UART_LSR_THRE | UART_LSR_TEMT), UART_LSR_THRE | UART_LSR_TEMT);
    EXPECT_TRUE(irq4_requested());
    EXPECT_EQ(line->sent_text(), "h");

    // Once the caller is gone, the transmitter drains into nothing.
    line->full = true;
    line->carrier = false;
    outportb(COM1 + UART_TX, 'i');
    // The line is still full, yet THR empties because the carrier is gone. The 'i' is dropped, as
    // the unchanged text shows.
    EXPECT_NE(inportb(COM1 + UART_LSR) & UART_LSR_THRE, 0);
    EXPECT_EQ(line->sent_text(), "h");
}

TEST_F(UartTest, ModemStatusDeltasAndInterrupt) {
    outportb(COM1 + UART_IER, UART_IER_MSI);
    outportb(COM1 + UART_MCR, UART_MCR_OUT2 | UART_MCR_DTR | UART_MCR_RTS);
    // This read also clears changes noted so far, so what follows comes from the lost carrier
    // alone.
    EXPECT_EQ(inportb(COM1 + UART_MSR), UART_MSR_DCD | UART_MSR_DSR | UART_MSR_CTS);
    EXPECT_FALSE(irq4_requested());

    line->carrier = false;
    poll();
    EXPECT_TRUE(irq4_requested());
    // Reading IIR doesn't clear a modem interrupt; only the read of MSR below lowers the line.
    EXPECT_EQ(inportb(COM1 + UART_IIR) & 0x0F, UART_IIR_MSI);
    // Carrier gone: CTS stays up so a sender never waits; DCD and DSR fell.
    EXPECT_EQ(inportb(COM1 + UART_MSR), UART_MSR_CTS | UART_MSR_DDCD | UART_MSR_DDSR);
    EXPECT_EQ(inportb(COM1 + UART_MSR), UART_MSR_CTS) << "reading MSR cleared the deltas";
    EXPECT_FALSE(irq4_requested());
}

// A line that keeps a change count is asked for its modem lines and its input only when the
// count has moved on; one that keeps none is asked at every read. Either way a change the
// line announces reaches MSR with its delta, a byte it announces reaches RBR, and a
// loopback still shows its own lines.
TEST_F(UartTest, ModemStatusAndInputFollowTheLinesChangeCount) {
    for (bool counted : {false, true}) {
        SCOPED_TRACE(counted ? "a line with a change count" : "a line without");
        pc_boot_test();
        line = serial_test_line(1);
        if (counted)
            line->keep_change_count();
        outportb(COM1 + UART_MCR, UART_MCR_OUT2 | UART_MCR_DTR | UART_MCR_RTS);
        EXPECT_EQ(inportb(COM1 + UART_MSR), UART_MSR_DCD | UART_MSR_DSR | UART_MSR_CTS);

        line->cts = false; // not announced
        EXPECT_EQ(inportb(COM1 + UART_MSR), counted ? UART_MSR_DCD | UART_MSR_DSR | UART_MSR_CTS
                                                    : UART_MSR_DCD | UART_MSR_DSR | UART_MSR_DCTS);
        line->changed();
        EXPECT_EQ(inportb(COM1 + UART_MSR) & ~UART_MSR_DCTS, UART_MSR_DCD | UART_MSR_DSR);

        line->cts = true;
        line->changed();
        EXPECT_EQ(inportb(COM1 + UART_MSR), UART_MSR_DCD | UART_MSR_DSR | UART_MSR_CTS | UART_MSR_DCTS);

        // A byte the line announces is taken in; one it does not is left for the next change.
        EXPECT_EQ(inportb(COM1 + UART_LSR) & UART_LSR_DR, 0);
        line->feed("a");
        EXPECT_EQ(inportb(COM1 + UART_LSR) & UART_LSR_DR, counted ? 0 : UART_LSR_DR);
        line->changed();
        EXPECT_EQ(inportb(COM1 + UART_LSR) & UART_LSR_DR, UART_LSR_DR);
        EXPECT_EQ(inportb(COM1 + UART_RX), 'a');

        // Into loopback and out again: the lines come from MCR, then from the line again.
        outportb(COM1 + UART_MCR, UART_MCR_LOOP | UART_MCR_DTR);
        EXPECT_EQ(inportb(COM1 + UART_MSR) & 0xF0, UART_MSR_DSR);
        outportb(COM1 + UART_MCR, UART_MCR_OUT2 | UART_MCR_DTR | UART_MCR_RTS);
        EXPECT_EQ(inportb(COM1 + UART_MSR) & 0xF0, UART_MSR_DCD | UART_MSR_DSR | UART_MSR_CTS);
    }
}

// On the host clock the machine's own look at the lines comes only every few entries; an LSR
// read or an unchanged MCR write that finds news between them (a byte, a modem line that
// moved) raises the interrupt itself, at once, while one that finds none changes nothing.
// (An MSR read that finds a delta reports it and clears it.)
TEST_F(UartTest, NewsFoundBetweenTheMachinesLooksRaisesTheInterruptAtOnce) {
    struct step {
        const char *name;
        uint16_t reg; // read, or written with the MCR it already holds
        bool write;
        bool byte; // the news: a byte arrives, else CTS falls
    };
    const step steps[] = {
        {"LSR finds a byte", UART_LSR, false, true},
        {"the same MCR again finds a byte", UART_MCR, true, true},
        {"the same MCR again finds CTS gone", UART_MCR, true, false},
    };
    const uint8_t mcr = UART_MCR_OUT2 | UART_MCR_DTR | UART_MCR_RTS;
    for (const step &s : steps) {
        SCOPED_TRACE(s.name);
        pc_boot_test();
        ASSERT_TRUE(clock_configure(nullptr, 1.0)); // the host clock: the machine looks now and then
        line = serial_test_line(1);
        outportb(COM1 + UART_IER, UART_IER_RDI | UART_IER_MSI);
        outportb(COM1 + UART_MCR, mcr);
        inportb(COM1 + UART_MSR);
        inportb(COM1 + UART_LSR);
        ASSERT_FALSE(irq4_requested());
        pc_entries_until_due = 1000; // its next look is far away
        if (s.write)
            outportb(COM1 + s.reg, mcr);
        else
            inportb(COM1 + s.reg);
        EXPECT_FALSE(irq4_requested()) << "nothing new";
        if (s.byte)
            line->feed("x");
        else
            line->cts = false;
        if (s.write)
            outportb(COM1 + s.reg, mcr);
        else
            inportb(COM1 + s.reg);
        EXPECT_TRUE(irq4_requested());
        EXPECT_EQ(inportb(COM1 + UART_IIR) & 0x0F, s.byte ? UART_IIR_RDI : UART_IIR_MSI);
    }
}

// On the host clock the machine's own look comes after so many entries. A polled sender makes
// several port accesses for every byte, and they bring the look no nearer; a status poll that
// finds nothing new does, so that a program that only waits on a port still comes to it.
TEST_F(UartTest, OnlyAStatusPollThatFindsNothingNewBringsTheMachinesLookNearer) {
    ASSERT_TRUE(clock_configure(nullptr, 1.0));
    const uint8_t mcr = UART_MCR_OUT2 | UART_MCR_DTR | UART_MCR_RTS;
    outportb(COM1 + UART_MCR, mcr);
    const uint32_t far = 5;
    pc_entries_until_due = far;
    for (int i = 0; i < 20; i++) { // the kit's send of a byte, and its look at the carrier
        outportb(COM1 + UART_MCR, (uint8_t)(inportb(COM1 + UART_MCR) | mcr));
        inportb(COM1 + UART_MSR);
        inportb(COM1 + UART_LSR);
        outportb(COM1 + UART_TX, 'x');
        inportb(COM1 + UART_MSR);
    }
    EXPECT_EQ(pc_entries_until_due, far);
    EXPECT_EQ(line->sent_text(), std::string(20, 'x'));
    // A wait for THR to empty that finds it empty every time (the first read is news).
    int polls = 0;
    while (polls < 20 && pc_entries_until_due <= far) {
        inportb(COM1 + UART_LSR);
        polls++;
    }
    EXPECT_GT(pc_entries_until_due, far) << "the look came, and the next is a whole span away";
    EXPECT_EQ(polls, (int)far + 1);
}

TEST_F(UartTest, DivisorAndFormatReachTheLine) {
    struct row {
        uint8_t dll, dlm, lcr;
        uint32_t rate;
        int bits;
        char parity;
        int stop;
    };
    // The rate is 115200 over the divisor: 0x0180 is 384, which gives 300, and 65536 gives 1 after
    // rounding down. LCR 0x1A is 11010: 7 data bits, one stop bit, parity on and even. 0x0C is
    // 01100: 5 data bits, two stop bits, parity on and odd.
    const row rows[] = {
        {0x03, 0x00, 0x03, 38400, 8, 'N', 1},
        {0x80, 0x01, 0x1A, 300, 7, 'E', 1},
        {0x0C, 0x00, 0x0C, 9600, 5, 'O', 2},
        {0x00, 0x00, 0x03, 1, 8, 'N', 1}, // divisor 0 stands for 65536
    };
    for (const row &r : rows) {
        // With DLAB set, offsets 0 and 1 are the divisor and not data and IER. The write of the
        // format further down clears it again.
        outportb(COM1 + UART_LCR, UART_LCR_DLAB);
        outportb(COM1 + UART_DLL, r.dll);
        outportb(COM1 + UART_DLM, r.dlm);
        EXPECT_EQ(inportb(COM1 + UART_DLL), r.dll);
        EXPECT_EQ(inportb(COM1 + UART_DLM), r.dlm);
        outportb(COM1 + UART_LCR, r.lcr);
        ASSERT_FALSE(line->params_set.empty());
        const line_params &p = line->params_set.back();
        EXPECT_EQ(line_rate(p), r.rate);
        EXPECT_EQ(p.data_bits, r.bits);
        EXPECT_EQ(p.parity, r.parity);
        EXPECT_EQ(p.stop_bits, r.stop);
        EXPECT_EQ(inportb(COM1 + UART_IER), 0) << "with DLAB clear, offset 1 is IER again";
    }
}

TEST_F(UartTest, DtrAndRtsDriveTheLineAndLoopbackLeavesItAlone) {
    outportb(COM1 + UART_MCR, UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2);
    EXPECT_EQ(line->modem_out, LINE_DTR | LINE_RTS);
    outportb(COM1 + UART_MCR, UART_MCR_DTR | UART_MCR_RTS | UART_MCR_OUT2 | UART_MCR_LOOP);
    EXPECT_EQ(line->modem_out, LINE_DTR | LINE_RTS);
    outportb(COM1 + UART_TX, 'L');
    // In loopback the byte comes straight back to the receiver and must not reach the line.
    EXPECT_EQ(inportb(COM1 + UART_RX), 'L');
    // Loopback feeds the outputs back as inputs: RTS shows as CTS, DTR as DSR and OUT2 as DCD.
    EXPECT_EQ(inportb(COM1 + UART_MSR) & 0xF0, UART_MSR_CTS | UART_MSR_DSR | UART_MSR_DCD);
    EXPECT_TRUE(line->sent.empty());
    // Once out of loopback MCR drives the line again, so DTR falls here and RTS stays.
    outportb(COM1 + UART_MCR, UART_MCR_RTS);
    EXPECT_EQ(line->modem_out, LINE_RTS);
}

TEST_F(UartTest, IrqOptionMovesTheLine) {
    test_line *two = serial_test_line(2);
    uart_set_irq(2, 10);
    outportb(0x2F8 + UART_IER, UART_IER_RDI);
    outportb(0x2F8 + UART_MCR, UART_MCR_OUT2);
    two->feed("z");
    poll();
    // IRQ 10 is on the second controller, which starts at IRQ 8, so its bit is 2, or 0x04.
    EXPECT_EQ(pic_requests(1) & 0x04, 0x04);
    EXPECT_EQ(pic_requests(0) & 0x08, 0) << "not on the standard IRQ 3";
}

// Which interrupt IIR reports for each set of enabled and pending events: line status first,
// then received data, then the transmitter, then the modem lines; a disabled one is skipped.
TEST_F(UartTest, InterruptPriorityLadder) {
    // One bit for each kind of event that a row makes pending; these are the test's own numbers
    // and not register bits.
    enum { LSR = 1, DATA = 2, THR = 4, MSR = 8, ALL = 15 };
    const uint8_t every = UART_IER_RLSI | UART_IER_RDI | UART_IER_THRI | UART_IER_MSI;
    struct row {
        uint8_t ier;
        int pending;
        uint8_t iir;
    };
    const row rows[] = {
        {every, ALL, UART_IIR_RLSI},
        {every, DATA | THR | MSR, UART_IIR_RDI},
        {every, THR | MSR, UART_IIR_THRI},
        {every, MSR, UART_IIR_MSI},
        {every, 0, UART_IIR_NO_INT},
        {every, LSR | MSR, UART_IIR_RLSI},
        {UART_IER_RDI, LSR | DATA, UART_IIR_RDI},
        {UART_IER_RLSI, DATA | THR | MSR, UART_IIR_NO_INT},
        {UART_IER_THRI | UART_IER_MSI, ALL, UART_IIR_THRI},
        {UART_IER_MSI, ALL, UART_IIR_MSI},
        {UART_IER_RLSI | UART_IER_MSI, DATA | MSR, UART_IIR_MSI},
        {0, ALL, UART_IIR_NO_INT},
    };
    for (const row &r : rows) {
        // Every row needs a fresh machine, as events and enable bits left from the row before
        // would change the result.
        pc_boot_test();
        line = serial_test_line(1);
        outportb(COM1 + UART_MCR, UART_MCR_OUT2 | UART_MCR_DTR | UART_MCR_RTS);
        // Clears the changes noted as the line came up, so a modem event is pending only where the
        // row asks for it.
        inportb(COM1 + UART_MSR);
        if (r.pending & LSR) {
            // An overrun in loopback; the byte it leaves behind is read away.
            outportb(COM1 + UART_MCR, UART_MCR_OUT2 | UART_MCR_DTR | UART_MCR_RTS | UART_MCR_LOOP);
            outportb(COM1 + UART_TX, 'a');
            // The second byte arrives while the first is unread, which is the overrun. The error
            // stays noted until LSR is read, so LSR must not be read before the check.
            outportb(COM1 + UART_TX, 'b');
            outportb(COM1 + UART_MCR, UART_MCR_OUT2 | UART_MCR_DTR | UART_MCR_RTS);
            inportb(COM1 + UART_RX);
        }
        // A byte the line can't take keeps THR full; one it takes leaves THR empty.
        line->full = !(r.pending & THR);
        outportb(COM1 + UART_TX, 'x');
        if (r.pending & DATA)
            line->feed("A");
        if (r.pending & MSR)
            line->cts = false;
        poll();
        // Enabled only now, after all events have happened, so the answer rests on priority and
        // not on which event came first.
        outportb(COM1 + UART_IER, r.ier);
        std::string name = "IER " + std::to_string(r.ier) + ", pending " + std::to_string(r.pending);
        EXPECT_EQ(inportb(COM1 + UART_IIR) & 0x0F, r.iir) << name;
        // Reading IIR clears a transmitter event, but in both rows that report one a modem change
        // is also pending and enabled, so the interrupt line stays up.
        EXPECT_EQ(irq4_requested(), r.iir != UART_IIR_NO_INT) << name;
    }
}

TEST_F(UartTest, TwoUartsShareOneInterruptLine) {
    const uint16_t COM3 = 0x3E8;
    test_line *three = serial_test_line(3);
    // Both ports are left on IRQ 4, so the line must stay up as long as either of them has a
    // request.
    for (uint16_t base : {COM1, COM3}) {
        outportb(base + UART_IER, UART_IER_RDI);
        outportb(base + UART_MCR, UART_MCR_OUT2);
    }
    line->feed("1");
    three->feed("3");
    poll();
    EXPECT_TRUE(irq4_requested());
    EXPECT_EQ(inportb(COM1 + UART_RX), '1');
    EXPECT_TRUE(irq4_requested()) << "COM3 still wants it";
    EXPECT_EQ(inportb(COM3 + UART_RX), '3');
    EXPECT_FALSE(irq4_requested());

    // Moving one UART off the shared line takes only its own request along.
    line->feed("1");
    three->feed("3");
    poll();
    // The byte is already waiting when the IRQ changes, so the request has to move along and not
    // wait for the next event. IRQ 5 is bit 0x20.
    uart_set_irq(3, 5);
    EXPECT_TRUE(irq4_requested()) << "COM1's request stays";
    EXPECT_EQ(pic_requests(0) & 0x20, 0x20);
    EXPECT_EQ(inportb(COM1 + UART_RX), '1');
    EXPECT_FALSE(irq4_requested());
    EXPECT_EQ(pic_requests(0) & 0x20, 0x20) << "COM3's byte is still unread";
}

// The registers a polled sender touches answer from what they found before while the line's
// change count stands. A line that keeps no count makes every access go the whole way, so
// the same script on both, with every change the line makes announced, must read the same
// values and raise the same interrupts at every step, whatever the accesses between.
std::string run_script(bool counted) {
    pc_boot_test();
    test_line *line = serial_test_line(1);
    if (counted)
        line->keep_change_count();
    std::string log;
    uint32_t seed = 20;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    auto note = [&log](const char *what, int reg, int value) {
        log += std::string(what) + " " + std::to_string(reg) + " " + std::to_string(value) + " irq " +
               std::to_string((pic_requests(0) >> 4) & 1) + "\n";
    };
    auto rd = [&](int reg) {
        pc_entries_until_due = 1000; // the machine's own look only where the script says
        note("in", reg, inportb((uint16_t)(COM1 + reg)));
    };
    auto wr = [&](int reg, uint8_t value) {
        pc_entries_until_due = 1000;
        outportb((uint16_t)(COM1 + reg), value);
        note("out", reg, value);
    };
    const uint8_t mcrs[] = {0x0B, 0x1B, 0x08, 0x0A, 0x09, 0x03, 0x00};
    const uint8_t iers[] = {0x00, UART_IER_RDI, UART_IER_RDI | UART_IER_THRI, UART_IER_MSI | UART_IER_RDI,
                            0x0F};
    const uint8_t fcrs[] = {0x00, 0x01, 0xC7, 0x41};
    wr(UART_IER, UART_IER_RDI);
    wr(UART_MCR, 0x0B);
    for (int step = 0; step < 4000; step++) {
        switch (next(17)) {
        case 0:
        case 1:
        case 2: { // the kit's send of a byte
            pc_entries_until_due = 1000;
            uint8_t mcr = inportb(COM1 + UART_MCR);
            note("in", UART_MCR, mcr);
            wr(UART_MCR, (uint8_t)(mcr | 0x0B));
            rd(UART_MSR);
            rd(UART_LSR);
            wr(UART_TX, (uint8_t)('a' + next(26)));
            rd(UART_MSR);
            break;
        }
        case 3: rd(UART_LSR); break;
        case 4: rd(UART_MSR); break;
        case 5: rd(UART_MCR); break;
        case 6: wr(UART_MCR, mcrs[next(sizeof mcrs)]); break;
        case 7: wr(UART_IER, iers[next(sizeof iers)]); break;
        case 8: wr(UART_LCR, next(4) ? 0x03 : 0x83); break;
        case 9: // a receiver taking what has come
            for (int i = 0; i < 20 && (inportb(COM1 + UART_LSR) & UART_LSR_DR); i++)
                rd(UART_RX);
            break;
        case 10: rd(UART_IIR); break;
        case 11: wr(UART_FCR, fcrs[next(sizeof fcrs)]); break;
        case 12:
            if (next(2)) {
                line->feed(std::string(1 + next(2), (char)('0' + next(10))));
                line->changed();
            } else {
                rd(UART_IIR);
            }
            break;
        case 13:
            switch (next(5)) {
            case 0: line->cts = !line->cts; break;
            case 1: line->dsr = !line->dsr; break;
            case 2: line->ring = !line->ring; break;
            case 3: line->carrier = !line->carrier; break;
            default: line->full = !line->full; break;
            }
            line->changed();
            break;
        case 14: serial_poll(); break;
        case 15: // a loop polling a status
            rd(UART_LSR);
            rd(UART_LSR);
            rd(UART_MSR);
            rd(UART_MSR);
            break;
        default:
            wr(UART_SCR, (uint8_t)step);
            rd(UART_SCR);
            break;
        }
        log += "sent " + std::to_string(line->sent.size()) + " dtr/rts " + std::to_string(line->modem_out) +
               " rates " + std::to_string(line->params_set.size()) + "\n";
    }
    return log;
}

TEST(UartShortPaths, AnswerAsTheWholeWayDoes) {
    std::string whole = run_script(false), shortened = run_script(true);
    size_t at = 0, line_no = 0;
    while (at < whole.size() && at < shortened.size() && whole[at] == shortened[at]) {
        if (whole[at] == '\n')
            line_no++;
        at++;
    }
    ASSERT_EQ(whole.size(), shortened.size());
    if (at < whole.size()) {
        size_t from = whole.rfind('\n', at);
        from = from == std::string::npos ? 0 : from + 1;
        auto line_at = [from](const std::string &log) {
            return log.substr(from, log.find('\n', from) - from);
        };
        FAIL() << "line " << line_no + 1 << ": the whole way gives \"" << line_at(whole)
               << "\", the short path \"" << line_at(shortened) << "\"";
    }
}

// A line put on the port afresh is told DTR and RTS at the next MCR write, even one with the
// bits the port already holds.
TEST(UartShortPaths, ALineAttachedAfreshGetsDtrAndRtsFromTheSameMcr) {
    pc_boot_test();
    test_line *first = serial_test_line(1);
    first->keep_change_count();
    outportb(COM1 + UART_MCR, 0x0B);
    outportb(COM1 + UART_MCR, 0x0B);
    EXPECT_EQ(first->modem_out, LINE_DTR | LINE_RTS);
    test_line *second = serial_test_line(1);
    second->keep_change_count();
    inportb(COM1 + UART_MSR);
    inportb(COM1 + UART_LSR);
    outportb(COM1 + UART_MCR, 0x0B);
    EXPECT_EQ(second->modem_out, LINE_DTR | LINE_RTS);
}

// What must take a THR write off its straight way to the line: each row changes one thing on
// a port that has been sending, then writes a byte.
TEST(UartShortPaths, ThrWriteLeavesTheStraightWayWhenItMust) {
    struct row {
        const char *name;
        void (*change)(test_line *line);
        void (*check)(test_line *line, size_t sent_before);
    };
    const row rows[] = {
        {"the transmitter interrupt enabled",
         [](test_line *) {
             outportb(COM1 + UART_IER, UART_IER_RDI | UART_IER_THRI);
             EXPECT_EQ(inportb(COM1 + UART_IIR) & 0x0F, UART_IIR_THRI);
             EXPECT_EQ(pic_requests(0) & 0x10, 0) << "reading IIR cleared it";
         },
         [](test_line *line, size_t sent_before) {
             EXPECT_EQ(line->sent.size(), sent_before + 1);
             EXPECT_EQ(pic_requests(0) & 0x10, 0x10) << "THR empty again raises it";
             EXPECT_EQ(inportb(COM1 + UART_IIR) & 0x0F, UART_IIR_THRI);
         }},
        {"the divisor latch open", [](test_line *) { outportb(COM1 + UART_LCR, 0x83); },
         [](test_line *line, size_t sent_before) {
             EXPECT_EQ(line->sent.size(), sent_before) << "the byte went into DLL";
             outportb(COM1 + UART_LCR, 0x03);
             ASSERT_FALSE(line->params_set.empty());
             EXPECT_EQ(line->params_set.back().divisor, (uint32_t)'z');
         }},
        {"loopback", [](test_line *) { outportb(COM1 + UART_MCR, 0x1B); },
         [](test_line *line, size_t sent_before) {
             EXPECT_EQ(line->sent.size(), sent_before);
             EXPECT_EQ(inportb(COM1 + UART_LSR) & UART_LSR_DR, UART_LSR_DR);
             EXPECT_EQ(inportb(COM1 + UART_RX), 'z');
         }},
        {"the line full",
         [](test_line *line) {
             line->full = true;
             line->changed();
         },
         [](test_line *line, size_t sent_before) {
             EXPECT_EQ(line->sent.size(), sent_before);
             EXPECT_EQ(inportb(COM1 + UART_LSR) & UART_LSR_THRE, 0);
             outportb(COM1 + UART_TX, 'y'); // overwrites the byte still waiting
             line->full = false;
             line->changed();
             serial_poll();
             EXPECT_EQ(line->sent.size(), sent_before + 1);
             EXPECT_EQ(line->sent.back(), 'y');
         }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        pc_boot_test();
        test_line *line = serial_test_line(1);
        line->keep_change_count();
        outportb(COM1 + UART_IER, UART_IER_RDI);
        outportb(COM1 + UART_MCR, 0x0B);
        for (char c : std::string("ab"))
            outportb(COM1 + UART_TX, (uint8_t)c);
        ASSERT_EQ(line->sent_text(), "ab");
        r.change(line);
        size_t sent_before = line->sent.size();
        outportb(COM1 + UART_TX, 'z');
        r.check(line, sent_before);
    }
}

TEST(UartNothingConnected, PortWithoutALineDrainsAndShowsNoCarrier) {
    pc_boot_test();
    // With no line on this port, the byte is dropped and THR is empty again at once, so a program
    // that waits for THRE doesn't hang.
    outportb(0x2E8 + UART_TX, 'x');
    EXPECT_NE(inportb(0x2E8 + UART_LSR) & UART_LSR_THRE, 0);
    EXPECT_EQ(inportb(0x2E8 + UART_MSR) & UART_MSR_DCD, 0);
}

} // namespace

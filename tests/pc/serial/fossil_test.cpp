// The FOSSIL driver through interrupt 14h, over a test line.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pc/base/serial_line.h"
#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"
#include "pc/devices/mem.h"
#include "pc/devices/uart.h"
#include "pc/firmware/fossil.h"
#include "tests/support/pc/test_line.h"
#include "tests/support/pc/test_machine.h"

namespace {

// Calls the FOSSIL driver as a program does, through interrupt 14h with the function in AH, while
// a test line plays the modem and the caller. The fixture boots a machine with the driver on and
// takes the line of the first port. Tests feed that line or set its full and carrier flags, give
// the machine a turn where needed, and compare returned registers with what the line was sent.
// Functions are used after 04h has activated the port.
struct FossilTest : ::testing::Test {
    test_line *line = nullptr;
    void SetUp() override {
        pc_test_config config;
        config.fossil = true;
        pc_boot_test(config);
        line = serial_test_line(1);
    }
    // The same registers serve as input and output, so the result replaces what was loaded. DX 0
    // is the first port, the one behind serial_test_line(1).
    union REGS call(uint8_t ah, uint8_t al = 0, uint16_t dx = 0, uint16_t bx = 0) {
        union REGS r = {};
        r.h.ah = ah;
        r.h.al = al;
        r.x.bx = bx;
        r.x.dx = dx;
        int86(INT_FOSSIL, &r, &r);
        return r;
    }
};

TEST_F(FossilTest, SignatureAtOffsetSixOfTheEntryPoint) {
    farptr_t v = getvect(INT_FOSSIL);
    // The cast keeps offset plus 6 within 16 bits, so the address wraps inside its segment as on
    // the real machine.
    EXPECT_EQ(peek(FP_SEG(v), (uint16_t)(FP_OFF(v) + 6)), FOSSIL_SIGNATURE);
}

// A plain test without the fixture, whose set-up would load the driver.
TEST(FossilAbsent, NoSignatureWithoutTheDriver) {
    pc_boot_test();
    farptr_t v = getvect(INT_FOSSIL);
    EXPECT_NE(peek(FP_SEG(v), (uint16_t)(FP_OFF(v) + 6)), FOSSIL_SIGNATURE);
}

TEST_F(FossilTest, ActivateSendReceiveStatusAndDeactivate) {
    union REGS r = call(0x04, 0, 0, 0);
    EXPECT_EQ(r.x.ax, FOSSIL_SIGNATURE);
    EXPECT_EQ(line->activations, 1);
    EXPECT_EQ(line->modem_out & LINE_DTR, LINE_DTR);
    call(0x0F, 0x03);

    r = call(0x03);
    EXPECT_EQ(r.h.ah & FOSSIL_AH_RDA, 0);
    EXPECT_EQ(r.h.al & FOSSIL_AL_DCD, FOSSIL_AL_DCD);
    EXPECT_EQ(r.h.ah & (FOSSIL_AH_THRE | FOSSIL_AH_TSRE), FOSSIL_AH_THRE | FOSSIL_AH_TSRE);

    line->feed("hi");
    pc_catch_up();
    r = call(0x03);
    EXPECT_EQ(r.h.ah & FOSSIL_AH_RDA, FOSSIL_AH_RDA);
    r = call(0x02);
    EXPECT_EQ(r.h.ah, 0);
    EXPECT_EQ(r.h.al, 'h');
    EXPECT_EQ(call(0x02).h.al, 'i');

    call(0x01, 'o');
    call(0x01, 0xFF);
    EXPECT_EQ(line->sent_text(), "o\xff");

    call(0x06, 0);
    EXPECT_EQ(line->modem_out & LINE_DTR, 0);
    call(0x06, 1);
    call(0x05);
    EXPECT_EQ(line->modem_out & LINE_DTR, LINE_DTR) << "deactivating leaves DTR alone";
}

// The driver keeps the line's modem status while a line's change count stands still, and
// sees a hang-up the line announces.
TEST_F(FossilTest, CarrierFollowsTheLinesChangeCount) {
    line->keep_change_count();
    call(0x04);
    EXPECT_EQ(call(0x03).h.al & FOSSIL_AL_DCD, FOSSIL_AL_DCD);
    line->carrier = false;
    EXPECT_EQ(call(0x03).h.al & FOSSIL_AL_DCD, FOSSIL_AL_DCD) << "not announced: not asked";
    line->changed();
    EXPECT_EQ(call(0x03).h.al & FOSSIL_AL_DCD, 0);
}

// So is the line's input: once found empty it is asked again only when the count moves on.
TEST_F(FossilTest, InputFollowsTheLinesChangeCount) {
    line->keep_change_count();
    call(0x04);
    EXPECT_EQ(call(0x03).h.ah & FOSSIL_AH_RDA, 0);
    line->feed("k");
    EXPECT_EQ(call(0x03).h.ah & FOSSIL_AH_RDA, 0) << "not announced: not asked";
    line->changed();
    EXPECT_EQ(call(0x03).h.ah & FOSSIL_AH_RDA, FOSSIL_AH_RDA);
    EXPECT_EQ(call(0x02).h.al, 'k');
}

TEST_F(FossilTest, RateAndFormat) {
    struct row {
        uint8_t code;
        uint32_t rate;
    };
    // The top three bits choose the rate and the low five the format. 0x43 is 010 00011, which
    // gives 300 bps with 8 data bits, no parity and one stop bit; 0xE3 is 111 00011, which gives
    // 9600.
    const row rows[] = {{0x43, 300},  {0x83, 1200},  {0xA3, 2400}, {0xC3, 4800},
                        {0xE3, 9600}, {0x03, 19200}, {0x23, 38400}};
    call(0x04);
    for (const row &r : rows) {
        call(0x00, r.code);
        ASSERT_FALSE(line->params_set.empty());
        const line_params &p = line->params_set.back();
        EXPECT_EQ(line_rate(p), r.rate) << std::hex << (int)r.code;
        EXPECT_EQ(p.data_bits, 8);
        EXPECT_EQ(p.parity, 'N');
        EXPECT_EQ(p.stop_bits, 1);
    }
}

TEST_F(FossilTest, CallersXoffHoldsOutputUntilXon) {
    call(0x04);
    call(0x0F, 0x03);
    line->feed("\x13");
    pc_catch_up();
    call(0x01, 'a');
    EXPECT_EQ(line->sent_text(), "");
    line->feed("\x11"
               "b");
    pc_catch_up();
    EXPECT_EQ(line->sent_text(), "a");
    EXPECT_EQ(call(0x02).h.al, 'b') << "XON and XOFF are not received";
    EXPECT_EQ(call(0x03).h.ah & FOSSIL_AH_RDA, 0);
}

// What a send meets: the character goes to the line at once only when nothing waits and
// nothing holds it; otherwise it waits behind what came before and follows it, in order,
// once the hold ends. The status tells whether anything waits.
TEST_F(FossilTest, ASendGoesOutAtOnceOrBehindWhatWaits) {
    struct {
        const char *name;
        uint8_t flow;
        void (*hold)(test_line *);
        void (*release)(test_line *);
        const char *sent_held; // after "ab" is sent under the hold
        const char *sent;      // after the hold ends and 'c' follows
    } cases[] = {
        {"the line takes it", FOSSIL_FLOW_CTSRTS, [](test_line *) {}, [](test_line *) {}, "ab", "abc"},
        {"no room on the line", FOSSIL_FLOW_CTSRTS, [](test_line *l) { l->full = true; },
         [](test_line *l) { l->full = false; }, "", "abc"},
        {"CTS down, CTS/RTS flow", FOSSIL_FLOW_CTSRTS, [](test_line *l) { l->cts = false; },
         [](test_line *l) { l->cts = true; }, "", "abc"},
        {"CTS down, no CTS/RTS flow", 0, [](test_line *l) { l->cts = false; },
         [](test_line *l) { l->cts = true; }, "ab", "abc"},
        {"XOFF", FOSSIL_FLOW_XONXOFF_TX, [](test_line *l) { l->feed("\x13"); },
         [](test_line *l) { l->feed("\x11"); }, "", "abc"},
        {"no carrier", FOSSIL_FLOW_CTSRTS, [](test_line *l) { l->carrier = false; },
         [](test_line *l) { l->carrier = true; }, "", "c"},
    };
    for (auto &c : cases) {
        SetUp();
        call(0x04);
        call(0x0F, c.flow);
        c.hold(line);
        call(0x03); // takes in an XOFF
        call(0x01, 'a');
        union REGS r = call(0x01, 'b');
        EXPECT_EQ(line->sent_text(), c.sent_held) << c.name;
        bool waits = std::string(c.sent_held).empty() && std::string(c.name) != "no carrier";
        EXPECT_EQ(r.h.ah & (FOSSIL_AH_THRE | FOSSIL_AH_TSRE), FOSSIL_AH_THRE | (waits ? 0 : FOSSIL_AH_TSRE))
            << c.name;
        EXPECT_EQ(r.h.al & FOSSIL_AL_DCD, std::string(c.name) == "no carrier" ? 0 : FOSSIL_AL_DCD) << c.name;
        c.release(line);
        // On the host clock the machine's pollers run every few entries only: this send
        // finds what waits still there.
        pc_entries_until_due = 1000;
        r = call(0x01, 'c');
        EXPECT_EQ(line->sent_text(), c.sent) << c.name;
        EXPECT_EQ(r.h.ah & FOSSIL_AH_TSRE, FOSSIL_AH_TSRE) << c.name;
    }
}

TEST_F(FossilTest, AfterAHangUpNothingWaits) {
    call(0x04);
    // With the line full, these sends stay in the driver's buffer and fill it exactly, so only the
    // lost carrier can let the next one return at once.
    line->full = true;
    for (int i = 0; i < FOSSIL_BUFFER_SIZE; i++)
        call(0x01, 'x');
    line->carrier = false;
    union REGS r = call(0x01, 'y'); // would wait for room: returns at once
    EXPECT_EQ(r.h.al & FOSSIL_AL_DCD, 0);
    EXPECT_EQ(r.h.ah & FOSSIL_AH_TSRE, FOSSIL_AH_TSRE) << "what waited drained into nothing";
    r = call(0x02); // would wait for a character
    // The high bit of AH says that no character came; a successful read returned AH 0 earlier.
    EXPECT_EQ(r.h.ah & 0x80, 0x80);
}

} // namespace

namespace {

// The low word of the BIOS tick count. It wraps at 65536, so differences are cast back to 16 bits.
uint16_t ticks() { return peek(0x0040, 0x006C); }

// A send that finds no room waits for it within the budget once; after that, sends are
// dropped at once until the caller takes output again.
TEST_F(FossilTest, ASendThatFindsNoRoomWaitsOnceThenDrops) {
    for (const char *hold : {"XOFF", "a full connection"}) {
        // Each kind of hold gets a fresh machine, so the second doesn't start with the wait
        // already used up.
        pc_boot_test([] {
            pc_test_config config;
            config.fossil = true;
            return config;
        }());
        line = serial_test_line(1);
        call(0x04);
        call(0x0F, 0x03);
        if (std::string(hold) == "XOFF") {
            line->feed("\x13");
            // Any call will do here: it lets the driver notice the XOFF before the buffer is
            // filled.
            call(0x03);
        } else {
            line->full = true;
        }
        for (int i = 0; i < FOSSIL_BUFFER_SIZE; i++)
            call(0x01, 'a');
        uint16_t t0 = ticks();
        call(0x01, 'b');
        // 2160 ticks at about 18.2 a second are roughly two minutes of machine time.
        EXPECT_NEAR((uint16_t)(ticks() - t0), 2160, 3) << hold;
        t0 = ticks();
        for (int i = 0; i < 100; i++)
            call(0x01, 'c');
        EXPECT_LE((uint16_t)(ticks() - t0), 2) << hold << ": dropped at once";
        if (std::string(hold) == "XOFF")
            line->feed("\x11");
        else
            line->full = false;
        // Lets the driver see that output moves again, which ends the dropping before 'd' is sent.
        call(0x03);
        call(0x01, 'd');
        std::string sent = line->sent_text();
        // The full buffer arrives whole, followed by 'd'. The 'b' that waited in vain and the
        // hundred 'c's are gone.
        EXPECT_EQ(sent, std::string(FOSSIL_BUFFER_SIZE, 'a') + "d") << hold;
    }
}

// A line that keeps a change count lets the send and the status answer from what the driver
// kept; a line that keeps none makes it ask every time. The same script of sends, status
// calls, receives and line changes (each announced on the counting line, as a line's thread
// does) must give the same registers and the same bytes on both.
TEST_F(FossilTest, SendAndStatusAnswerTheSameWithTheLinesChangeCountOrWithout) {
    test_line *counting = line;
    counting->keep_change_count();
    test_line *asking = serial_test_line(2);
    test_line *both[2] = {counting, asking};
    for (uint16_t dx : {0, 1}) {
        call(0x04, 0, dx);
        call(0x0F, FOSSIL_FLOW_XONXOFF_TX | FOSSIL_FLOW_CTSRTS, dx);
    }
    std::mt19937 random(20);
    bool rda = false;
    for (int step = 0; step < 6000; step++) {
        int what = (int)(random() % 100);
        std::string did;
        if (what < 45) {
            uint8_t ch = (uint8_t)('a' + random() % 26);
            did = "send";
            // Mostly, as on the host clock, the machine's pollers do not run between calls.
            pc_entries_until_due = 1000;
            union REGS a = call(0x01, ch, 0);
            pc_entries_until_due = 1000;
            union REGS b = call(0x01, ch, 1);
            ASSERT_EQ(a.x.ax, b.x.ax) << "step " << step << " " << did;
        } else if (what < 80) {
            did = "status";
            pc_entries_until_due = 1000;
            union REGS a = call(0x03, 0, 0);
            pc_entries_until_due = 1000;
            union REGS b = call(0x03, 0, 1);
            ASSERT_EQ(a.x.ax, b.x.ax) << "step " << step << " " << did;
            rda = (a.h.ah & FOSSIL_AH_RDA) != 0;
        } else if (what < 86 && rda) {
            did = "receive";
            union REGS a = call(0x02, 0, 0);
            union REGS b = call(0x02, 0, 1);
            ASSERT_EQ(a.x.ax, b.x.ax) << "step " << step << " " << did;
            rda = false;
        } else if (what < 88) {
            did = "full";
            bool full = !counting->full;
            for (test_line *l : both)
                l->full = full;
        } else if (what < 92) {
            did = "CTS";
            bool cts = !counting->cts;
            for (test_line *l : both)
                l->cts = cts;
        } else if (what < 96) {
            static const char *inputs[] = {"\x13", "\x11", "k", "\x13z"};
            const char *in = inputs[random() % 4];
            did = std::string("input ") + in;
            for (test_line *l : both)
                l->feed(in);
        } else if (what < 98 && step % 3 != 0) {
            did = "flow";
            static const uint8_t flows[] = {FOSSIL_FLOW_XONXOFF_TX | FOSSIL_FLOW_CTSRTS,
                                            FOSSIL_FLOW_XONXOFF_TX};
            uint8_t flow = flows[random() % 2];
            for (uint16_t dx : {0, 1})
                call(0x0F, flow, dx);
        } else if (what < 98) {
            did = "carrier";
            bool carrier = !counting->carrier;
            for (test_line *l : both)
                l->carrier = carrier;
        } else {
            did = "poll";
            pc_catch_up();
        }
        if (did != "send" && did != "status" && did != "receive" && did != "poll" && did != "flow")
            counting->changed();
        ASSERT_EQ(counting->sent_text(), asking->sent_text()) << "step " << step << " " << did;
    }
    EXPECT_GT(counting->sent.size(), 400u);
}

} // namespace

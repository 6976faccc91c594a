// Terminal detection, modem strings and hang-up on the virtual clock, with a scripted
// terminal and modem at the far end of the line.
#include <gtest/gtest.h>

#include <string>

#include "kit/callrec.h"
#include "kit/comm.h"
#include "kit/detect.h"
#include "pc/base/serial_line.h"
#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"
#include "pc/devices/uart.h"
#include "pc/dos/dos.h"
#include "pc/dos/rttime.h"
#include "tests/support/kit_call.h"
#include "tests/support/pc/test_line.h"
#include "tests/support/pc/test_machine.h"

namespace {

using kit_call::program_exit;
using kit_call::throw_exit;

struct Detect : ::testing::Test {
    test_line *line = nullptr;
    void SetUp() override {
        pc_boot_test();
        line = serial_test_line(1);
        TDBaudRate = 2400;
        TDSerialPort = 1;
        TDCommOpen(1);
        TDCommSetPort(2400, 8, 0, 1);
    }
    void settle() {
        for (int i = 0; i < 20; i++)
            pc_catch_up();
    }
};

// An ANSI terminal answers the cursor-position request; a RIP terminal its own query.
std::string pending_answer;
void terminal(test_line *line, uint8_t byte) {
    static std::string seen;
    seen.push_back((char)byte);
    // The size test must come first: with fewer than 4 bytes seen, size() - 4 would wrap and
    // compare would throw.
    if (seen.size() >= 4 && seen.compare(seen.size() - 4, 4, "\x1b[6n") == 0)
        line->feed(pending_answer);
    if (seen.size() >= 3 && seen.compare(seen.size() - 3, 3, "\x1b[!") == 0)
        line->feed(pending_answer);
}

TEST_F(Detect, AnsiTerminalAnswersAndNothingOfTheAnswerIsLeft) {
    // Stale input: if it were judged as the answer, its 'j' would make the result 0.
    line->feed("junk");
    pending_answer = "\x1b[24;80R";
    line->on_write = terminal;
    EXPECT_EQ(TDDetectANSI(), 1);
    // The 4-byte request is followed by four backspace-blank-backspace groups, one for each byte a
    // terminal without ANSI may have shown; the 3-byte RIP query gets three.
    EXPECT_EQ(line->sent_text(), "\x1b[6n\b \b\b \b\b \b\b \b");
    EXPECT_EQ(TDCommKeyPressed(), 0);
}

TEST_F(Detect, RipTerminal) {
    pending_answer = "RIPSCRIP015400";
    line->on_write = terminal;
    EXPECT_EQ(TDDetectRIPScrip(), 1);
    EXPECT_EQ(line->sent_text(), "\x1b[!\b \b\b \b\b \b");
    EXPECT_EQ(TDCommKeyPressed(), 0);
}

TEST_F(Detect, OtherFirstCharacterGivesZeroAndStaysInTheInput) {
    pending_answer = "xy";
    line->on_write = terminal;
    EXPECT_EQ(TDDetectANSI(), 0);
    settle();
    EXPECT_EQ(TDCommGetch(), 'y') << "the judged character is taken, the rest stays";
    line->sent.clear();
    pending_answer = "\x1b[1;1R";
    EXPECT_EQ(TDDetectRIPScrip(), 0) << "an ANSI answer is no RIP answer";
}

TEST_F(Detect, SilentTerminalWaitsThreeSecondsAt2400AndSixBelow) {
    struct row {
        int32_t rate;
        uint32_t wait_ms;
    };
    // Only TDBaudRate changes here; the port stays at 2400 from SetUp. The 38400 row shows that
    // the wait doubles below 2400 and does not shrink above it.
    const row rows[] = {{2400, 3000}, {1200, 6000}, {38400, 3000}};
    for (const row &r : rows) {
        TDBaudRate = r.rate;
        uint32_t t0 = rt_millis();
        EXPECT_EQ(TDDetectANSI(), 0) << r.rate;
        uint32_t waited = rt_millis() - t0;
        EXPECT_GE(waited, r.wait_ms) << r.rate;
        EXPECT_LT(waited, r.wait_ms + 200) << r.rate;
    }
}

TEST_F(Detect, LocalCallSendsNothing) {
    TDBaudRate = 0;
    EXPECT_EQ(TDDetectANSI(), 1);
    EXPECT_EQ(TDDetectRIPScrip(), 0);
    TDCommModemString("ATZ^M");
    TDHangUp();
    EXPECT_TRUE(line->sent.empty());
    EXPECT_EQ(line->modem_out & LINE_DTR, LINE_DTR);
}

void drop_on_write(test_line *line, uint8_t) { line->carrier = false; }

TEST_F(Detect, CarrierLostWhileWaitingEndsTheProgramWithZero) {
    dos_set_exit_hook(throw_exit);
    line->on_write = drop_on_write;
    // -1 tells "the program never exited" from an exit with code 0.
    int code = -1;
    try {
        TDDetectANSI();
    } catch (const program_exit &e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0);
}

TEST_F(Detect, ModemStringEscapesAndPauses) {
    struct row {
        const char *in;
        std::string sent;
        uint32_t ms;
    };
    // Every character sent costs 50 ms, and so does a caret with nothing after it; a tilde costs
    // 500 ms. A caret takes 40h off the next character, so ^m (6Dh) gives 2Dh and only ^M gives a
    // carriage return. Last row: 6 tildes make 3000 ms and 8 characters 400 ms, 3400 in all.
    const row rows[] = {
        {"AT^M", "AT\r", 150}, {"^m", "\x2d", 50}, {"A^", "A", 100},
        {"~", "", 500},        {"^^", "\x1e", 50}, {"~~~+++~~~ATH0^M", "+++ATH0\r", 3400},
    };
    for (const row &r : rows) {
        line->sent.clear();
        uint32_t t0 = rt_millis();
        TDCommModemString(r.in);
        EXPECT_EQ(line->sent_text(), r.sent) << r.in;
        uint32_t took = rt_millis() - t0;
        EXPECT_GE(took, r.ms) << r.in;
        EXPECT_LT(took, r.ms + 50) << r.in;
    }
}

void modem_drops_with_dtr(test_line *line, int old_lines, int new_lines) {
    if ((old_lines & LINE_DTR) && !(new_lines & LINE_DTR))
        line->carrier = false;
}

void modem_obeys_ath(test_line *line, uint8_t) {
    std::string s = line->sent_text();
    if (s.size() >= 5 && s.compare(s.size() - 5, 5, "ATH0\r") == 0)
        line->carrier = false;
}

TEST_F(Detect, HangUpByDtrSendsNoCommand) {
    line->on_modem = modem_drops_with_dtr;
    uint32_t t0 = rt_millis();
    TDHangUp();
    EXPECT_LT(rt_millis() - t0, 1000u);
    EXPECT_EQ(TDCommIsCarrier(), 0);
    EXPECT_EQ(line->modem_out & LINE_DTR, LINE_DTR) << "DTR raised again";
    EXPECT_TRUE(line->sent.empty());
}

TEST_F(Detect, HangUpByCommandWhenDtrIsIgnored) {
    // No on_modem hook is set, so the carrier outlasts a drop of DTR and goes only once the final
    // carriage return of the command is out.
    line->on_write = modem_obeys_ath;
    uint32_t t0 = rt_millis();
    TDHangUp();
    uint32_t took = rt_millis() - t0;
    EXPECT_EQ(line->sent_text(), "+++ATH0\r");
    EXPECT_EQ(TDCommIsCarrier(), 0);
    EXPECT_GE(took, 13400u);
    EXPECT_LT(took, 14000u);
}

int dtr_changes;
void count_dtr(test_line *, int old_lines, int new_lines) {
    // XOR counts both edges, so lowering DTR and raising it again would count 2.
    if ((old_lines ^ new_lines) & LINE_DTR)
        dtr_changes++;
}

TEST_F(Detect, HangUpWithoutCarrierLeavesDtrAlone) {
    line->carrier = false;
    line->on_modem = count_dtr;
    TDHangUp();
    EXPECT_EQ(dtr_changes, 0);
}

} // namespace

// A remote call through the direct serial path: what the caller's line receives, and the
// watchdog with the caller on the line.
#include <string>
#include <vector>

#include "terminal.h"

#include "../../support/run.h"
#include "kit/comm.h"
#include "kit/display.h"
#include "kit/input.h"
#include "kit/output.h"
#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"
#include "tests/support/pc/test_line.h"

using namespace terminal;

namespace {

// A separate literal on purpose: escapes are decoded before neighbouring strings are joined, so
// ESC "d" gives two bytes, where "\x1bd" would read the d as a hex digit.
#define ESC "\x1b"

// Turns the local call of the base fixture into a call on serial port 1 at 2400 baud, without
// FOSSIL. What the program sends collects in line->sent, and line->feed supplies the caller's
// typing.
struct Remote : Terminal {
    test_line *line = nullptr;

    void SetUp() override {
        Terminal::SetUp();
        line = serial_test_line(1);
        TDSerialPort = 1;
        TDBaudRate = 2400;
        TDFOSSIL = 0;
        port_open = 0;
        TDCommOpen(1);
        TDCommSetPort(2400, 8, 0, 1);
        // Drops whatever opening and setting up the port sent, so each test compares its own bytes
        // from the start.
        line->sent.clear();
    }
    std::string sent() { return line->sent_text(); }
    // Lets the caller's bytes reach the receive ring.
    void settle() {
        // Bounded, so a receiver that stops taking bytes fails the test instead of hanging it.
        for (int i = 0; i < 200 && line->has_input(); i++)
            pc_catch_up();
        pc_catch_up();
    }
    // A program exit comes back as -1000 minus its exit code, well away from key values: -1000
    // means the program ended with code 0.
    int getch() {
        try {
            return TDGetch();
        } catch (const program_exit &e) {
            return -1000 - e.code;
        }
    }
};

TEST_F(Remote, LineFeedIsSentAsLineFeedThenCarriageReturn) {
    struct row {
        const char *text, *sent;
    } rows[] = {
        {"A\nB", "A\n\rB"},
        {"x\r\n", "x\r\n\r"},
        {"\xcd\t\a", "\xcd\t\a"},
    };
    for (const row &r : rows) {
        line->sent.clear();
        // The carriage return is added after each line feed even when one came before it, so
        // "x\r\n" goes out as "x\r\n\r".
        TDPuts(r.text);
        EXPECT_EQ(sent(), r.sent) << r.text;
    }
}

TEST_F(Remote, ByteShownAndSentUnchanged) {
    // The cast sign-extends 0xCD to -51, as passing a signed char would; the low byte alone must
    // reach the line and the screen.
    TDPutch((int16_t)(int8_t)0xCD);
    EXPECT_EQ(sent(), "\xcd");
    EXPECT_EQ(ch_at(1, 1), 0xCD);
}

// PC and ANSI number the colours differently. Foreground 14 is 8 + 6: the 8 becomes "1" (bright)
// and PC colour 6 becomes 33. Background 9 is 8 + 1: the 8 becomes "5" (blink) and blue becomes
// 44. The getters still give back the numbers that were set.
TEST_F(Remote, ColourSequences) {
    struct row {
        int fore, back;
        const char *sent;
    } rows[] = {
        {14, 0, ESC "[0;1;33;40m"},
        {7, 0, ESC "[0;37;40m"},
        {11, 1, ESC "[0;1;36;44m"},
        {7, 9, ESC "[0;5;37;44m"},
    };
    for (const row &r : rows) {
        line->sent.clear();
        TDSetColor((int16_t)r.fore, (int16_t)r.back);
        EXPECT_EQ(sent(), r.sent);
        EXPECT_EQ(TDGetForeground(), r.fore);
        EXPECT_EQ(TDGetBackground(), r.back);
    }
}

TEST_F(Remote, WithoutAnsiNoColourOrCursorIsSent) {
    TDAnsiColor = 0;
    TDSetColor(14, 0);
    TDGotoXY(10, 5);
    EXPECT_EQ(sent(), "");
    // The colour call is ignored as a whole: the foreground stays 7, not just unsent.
    EXPECT_EQ(TDGetForeground(), 7);
    TDClrScr();
    EXPECT_EQ(sent(), "\f");
}

TEST_F(Remote, GotoXYSendsRowThenColumn) {
    TDGotoXY(10, 5);
    EXPECT_EQ(sent(), ESC "[5;10H");
    line->sent.clear();
    // The caller gets the position as asked, while the local cursor is held to row 23 and column
    // 80, which keeps it off the status bar in rows 24 and 25.
    TDGotoXY(90, 30);
    EXPECT_EQ(sent(), ESC "[30;90H");
    EXPECT_EQ(UICursorRow(), 23);
    EXPECT_EQ(UICursorColumn(), 80);
    line->sent.clear();
    TDClrScr();
    EXPECT_EQ(sent(), ESC "[2J" ESC "[H");
}

// A clear reaches an ANSI caller with a cursor home after it, however the bytes were split
// between calls; the home is the caller's alone. A null piece is a colour change.
TEST_F(Remote, ClearIsFollowedByHome) {
    // The split rows need the match to be remembered between calls. A second escape starts the
    // match afresh, and a colour sequence sent in the middle breaks it, so no home follows there.
    struct row {
        const char *name;
        int16_t ansi;
        std::vector<const char *> pieces;
        const char *sent;
    } rows[] = {
        {"in a text", 1, {"A" ESC "[2JB"}, "A" ESC "[2J" ESC "[HB"},
        {"one byte a call", 1, {ESC, "[", "2", "J", "x"}, ESC "[2J" ESC "[Hx"},
        {"after a lone escape", 1, {ESC ESC "[2", "J"}, ESC ESC "[2J" ESC "[H"},
        {"twice", 1, {ESC "[2J" ESC "[2J"}, ESC "[2J" ESC "[H" ESC "[2J" ESC "[H"},
        {"other erases",
         1,
         {ESC "[2K" ESC "[22J" ESC "[J" ESC "[0;2J"},
         ESC "[2K" ESC "[22J" ESC "[J" ESC "[0;2J"},
        {"a colour between", 1, {ESC "[", nullptr, "2J"}, ESC "[" ESC "[0;37;40m2J"},
        {"no ansi", 0, {"A" ESC "[2J"}, "A" ESC "[2J"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TDAnsiColor = r.ansi;
        line->sent.clear();
        for (const char *piece : r.pieces) {
            if (!piece)
                TDSetColor(7, 0);
            else
                TDPuts(piece);
        }
        EXPECT_EQ(sent(), r.sent);
    }
    TDAnsiColor = 1;
    // Stars everywhere show that the local screen was really cleared, and the z at row 5, column 7
    // that a cursor move right after the clear still holds.
    UIFill(1, 1, 23, 80, '*', 7);
    UICursorMove(12, 12);
    TDPuts(ESC "[2J" ESC "[5;7Hz");
    EXPECT_EQ(ch_at(5, 7), 'z');
    EXPECT_EQ(ch_at(1, 1), ' ');
}

TEST_F(Remote, BeepRemoteSendsTheBellOnly) {
    UICursorMove(2, 2);
    TDBeepRemote();
    EXPECT_EQ(sent(), "\a");
    EXPECT_EQ(UICursorColumn(), 2);
}

TEST_F(Remote, LongPrintfArrivesWhole) {
    std::string text;
    for (int i = 0; i < 3000; i++)
        text += (char)('A' + i % 26);
    EXPECT_EQ(TDPrintf("%s", text.c_str()), 3000);
    EXPECT_EQ(sent(), text);
}

TEST_F(Remote, AfterCarrierLossOnlyTheLocalScreenShows) {
    line->carrier = false;
    // The count returned is still the full 5 characters, though none of them went out on the line.
    EXPECT_EQ(TDPrintf("%s", "hello"), 5);
    EXPECT_EQ(row_text(1, 1, 5), "hello");
    EXPECT_EQ(sent(), "");
}

TEST_F(Remote, LocalKeyIsTakenBeforeTheCallersByte) {
    line->feed("c");
    settle();
    // Makes sure the caller's byte is already waiting before the local key is pushed; otherwise
    // the order of the two reads would prove nothing.
    ASSERT_EQ(TDKeyPressed(), 1);
    bios_key_push('l', 0x26);
    EXPECT_EQ(getch(), 'l');
    EXPECT_EQ(getch(), 'c');
}

TEST_F(Remote, CallersKeysAreReadAndNeverSysopKeys) {
    // The length is given because the text holds a zero byte, which would end a plain C string
    // after the d.
    line->feed(std::string(ESC "d\0D", 4)); // an Alt+D's bytes, were it a local key
    settle();
    EXPECT_EQ(getch(), 27);
    EXPECT_EQ(getch(), 'd');
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 'D');
    EXPECT_EQ(TDMinutesLeft, 60);
}

TEST_F(Remote, CarrierLostAtTheStartEndsAtOnceSilently) {
    line->carrier = false;
    EXPECT_EQ(getch(), -1000);
    EXPECT_LT(seconds_now(start_us), 0.5);
    // The exit must come from the lost carrier, not from the time limit with its message.
    EXPECT_EQ(screen_text(1, 23).find("expired"), std::string::npos);
}

void drop_carrier(void *arg) { ((test_line *)arg)->carrier = false; }

TEST_F(Remote, CarrierLostWhileWaitingEnds) {
    clock_at_us(at_s(5), drop_carrier, line);
    EXPECT_EQ(getch(), -1000);
    double took = seconds_now(start_us);
    EXPECT_GE(took, 5.0);
    // The loss has to be noticed within half a second of machine time, although no key ever
    // arrives.
    EXPECT_LT(took, 5.5);
}

TEST_F(Remote, GetsEchoesToTheCaller) {
    line->feed("hi\x7fo\r");
    settle();
    char text[10];
    TDGets(text, sizeof text);
    EXPECT_STREQ(text, "ho");
    // The DEL after "hi" is echoed as backspace, space, backspace, which wipes the i; then come
    // the o and, for Enter, a line feed and carriage return.
    EXPECT_EQ(sent(), "hi\b \bo\n\r");
}

TEST_F(Remote, DisplayFileSendsLinesAndThePrompt) {
    std::string dir = make_temp_dir("terminal-remote");
    std::string file = dir + "/menu.txt";
    std::string body;
    for (int i = 1; i <= 23; i++)
        body += "L" + std::to_string(i) + "\r\n";
    write_file(file, body);
    bios_key_push('\r', 0x1C);
    TDDisplayFile(file.c_str());
    remove_tree(dir);

    std::string expect;
    // Each line end of the file goes out as line feed, carriage return, without the extra carriage
    // return in front that TDPuts would send for the same bytes.
    for (int i = 1; i <= 22; i++)
        expect += "L" + std::to_string(i) + "\n\r";
    expect += "<N>onstop or <ENTER> for more? ";
    // The prompt is 31 characters long, so 31 blanks between two carriage returns wipe it and
    // leave the cursor at column 1 for L23.
    expect += "\r" + std::string(31, ' ') + "\r";
    expect += "L23\n\r";
    EXPECT_EQ(sent(), expect);
}

} // namespace

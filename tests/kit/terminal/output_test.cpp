// Output and colour: what the local screen shows and what the caller's line receives.
#include <string>

#include "terminal.h"

#include "kit/output.h"
#include "tests/support/pc/test_line.h"

using namespace terminal;

namespace {

// A local call: the caller's line is there but nothing may ever reach it.
TEST_F(Terminal, LocalCallSendsNothingAndShowsEverything) {
    // A line is attached and a port number set, so the empty record shows that the call being
    // local is enough to keep every byte off it.
    test_line *line = serial_test_line(1);
    TDSerialPort = 1;
    TDPuts("A\nB");
    TDSetColor(14, 0);
    TDPrintf("%d", 42);
    TDGotoXY(10, 5);
    TDPutch('x');
    TDBeepRemote();
    TDClrScr();
    EXPECT_TRUE(line->sent.empty());
    EXPECT_EQ(UIFore, 14);
    EXPECT_EQ(UICursorRow(), 1);
}

TEST_F(Terminal, LineFeedStartsTheNextLineLocally) {
    // Starting at column 30 shows that the line feed also returns to column 1 and does not merely
    // move down.
    UICursorMove(4, 30);
    TDPuts("A\nB");
    EXPECT_EQ(ch_at(4, 30), 'A');
    EXPECT_EQ(ch_at(5, 1), 'B');
}

TEST_F(Terminal, PutchShowsTheLowEightBits) {
    // The first argument is sign-extended to -51 and the second lies above 255. Both must come
    // down to their low byte.
    TDPutch((int16_t)(int8_t)0xCD);
    TDPutch((int16_t)(256 + 'k'));
    EXPECT_EQ(ch_at(1, 1), 0xCD);
    EXPECT_EQ(ch_at(1, 2), 'k');
}

// The attribute is background * 16 + foreground, so 11 on 1 gives 0x1B. Backgrounds above 7 use
// the top bit of the byte, as 7 on 9 giving 0x97 shows.
TEST_F(Terminal, SetColorSetsTheLocalColours) {
    struct row {
        int fore, back;
        int attr;
    } rows[] = {
        {14, 0, 0x0E}, {7, 0, 0x07}, {11, 1, 0x1B}, {7, 9, 0x97}, {0, 7, 0x70}, {15, 15, 0xFF},
    };
    for (const row &r : rows) {
        TDSetColor((int16_t)r.fore, (int16_t)r.back);
        EXPECT_EQ(TDGetForeground(), r.fore) << r.fore << " on " << r.back;
        EXPECT_EQ(TDGetBackground(), r.back) << r.fore << " on " << r.back;
        UICursorMove(1, 1);
        TDPutch('#');
        EXPECT_EQ(attr_at(1, 1), r.attr) << r.fore << " on " << r.back;
    }
}

TEST_F(Terminal, WithoutAnsiColourAndCursorDoNothing) {
    TDAnsiColor = 0;
    // Set directly and unlike the usual 7 on 0, so that a colour call that took effect would be
    // noticed.
    UIFore = 3;
    UIBack = 2;
    UICursorMove(6, 6);
    TDSetColor(14, 0);
    TDGotoXY(10, 5);
    EXPECT_EQ(TDGetForeground(), 3);
    EXPECT_EQ(TDGetBackground(), 2);
    EXPECT_EQ(UICursorRow(), 6);
    EXPECT_EQ(UICursorColumn(), 6);
}

TEST_F(Terminal, GotoXYTakesColumnThenRowAndClamps) {
    TDGotoXY(10, 5);
    EXPECT_EQ(UICursorRow(), 5);
    EXPECT_EQ(UICursorColumn(), 10);
    // The row stops at 23 and not at 25, which keeps the cursor off the two status rows.
    TDGotoXY(90, 30);
    EXPECT_EQ(UICursorRow(), 23);
    EXPECT_EQ(UICursorColumn(), 80);
}

TEST_F(Terminal, ClrScrClearsAndRedrawsTheStatusBar) {
    for (int ansi : {1, 0}) {
        TDAnsiColor = (int16_t)ansi;
        // The fill covers the status rows too, so the bar found afterwards must have been drawn by
        // the clear. Its colour 0x1F also shows that cleared cells get attribute 7 and do not keep
        // the old one.
        UIFill(1, 1, 25, 80, '*', 0x1F);
        UICursorMove(12, 12);
        TDClrScr();
        for (int r = 1; r <= 23; r++)
            ASSERT_EQ(row_text(r), std::string(80, ' ')) << "ansi " << ansi << " row " << r;
        EXPECT_EQ(attr_at(23, 80), 7);
        EXPECT_EQ(UICursorRow(), 1);
        EXPECT_EQ(UICursorColumn(), 1);
        EXPECT_EQ(row_text(24, 2, 13), "Ada Lovelace") << "ansi " << ansi;
        EXPECT_EQ(attr_at(25, 80), 0x70);
    }
}

TEST_F(Terminal, BeepRemoteLeavesTheLocalSideAlone) {
    UICursorMove(2, 2);
    ::testing::internal::CaptureStdout();
    TDBeepRemote();
    // Flushing first brings out a bell still held in the DOS buffer, which would otherwise escape
    // the check.
    dos_fflush(dos_stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(UICursorColumn(), 2);
}

// A text longer than the working buffer arrives whole, in order.
TEST_F(Terminal, PrintfSendsALongTextWhole) {
    std::string text;
    for (int i = 0; i < 3000; i++)
        text += (char)('a' + i % 26);
    // The only capital in the text marks its end, so a lost or repeated tail cannot pass for
    // another stretch of the alphabet.
    text.back() = 'Z';
    EXPECT_EQ(TDPrintf("%s", text.c_str()), 3000);
    // 3000 characters from row 1, column 1: 37 full rows and 40 more, scrolled onto row 23.
    EXPECT_EQ(row_text(23, 1, 40), text.substr(2960, 40));
    // Row 23 begins at character 37 * 80 = 2960, so the full row above it holds the 80 characters
    // from 2880 on.
    EXPECT_EQ(row_text(22), text.substr(2880, 80));
    EXPECT_EQ(UICursorRow(), 23);
    EXPECT_EQ(UICursorColumn(), 41);
}

TEST_F(Terminal, PrintfGivesTheFormattedLength) {
    // The length counts the padding: n, the equals sign and a field of three make 5.
    EXPECT_EQ(TDPrintf("%s=%3d", "n", 7), 5);
    EXPECT_EQ(row_text(1, 1, 5), "n=  7");
    EXPECT_EQ(TDPrintf("%s", ""), 0);
}

} // namespace

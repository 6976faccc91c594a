// DOS standard input and output while the terminal console owns the terminal: line input
// from the BIOS keyboard, edited and echoed, and output through the BIOS teletype.
#include <gtest/gtest.h>

#include <string>

#include "pc/devices/mem.h"
#include "pc/dos/con.h"
#include "pc/dos/dosstdio.h"
#include "pc/firmware/bios.h"
#include "tests/support/pc/test_machine.h"

namespace {

std::string screen_row(int row) {
    std::string s;
    for (int col = 0; col < 80; ++col)
        s += (char)peekb(VIDEO_SEG_COLOR, (uint16_t)((row * 80 + col) * 2));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

void type(const std::string &keys) {
    for (char c : keys)
        bios_key_push((uint8_t)c, 0);
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        pc_boot_test();
        con_test_terminal(true);
    }
};

TEST_F(Keyboard, LineInputEditsAndEchoes) {
    dos_printf("Name: ");
    type("Tx\bom\x1b"); // Esc starts the line again
    type("Tom Fe\b\bFerd\r");
    bios_key_push(0, 0x3B); // F1 has no character: ignored
    type("\r");
    char line[81];
    EXPECT_EQ(1, dos_read_line(line, sizeof line));
    EXPECT_STREQ("Tom Ferd", line);
    EXPECT_EQ("Name: Tom\\", screen_row(0));
    EXPECT_EQ("Tom Ferd", screen_row(1));
    EXPECT_EQ(1, dos_read_line(line, sizeof line));
    EXPECT_STREQ("", line) << "Enter alone is an empty line";
    int row, col;
    bios_cursor(&row, &col);
    EXPECT_EQ(3, row);
    EXPECT_EQ(0, col);
}

TEST_F(Keyboard, AFullLineTakesNoMore) {
    type("abcdef\r");
    char line[4];
    EXPECT_EQ(1, dos_read_line(line, sizeof line));
    EXPECT_STREQ("abc", line);
    EXPECT_EQ("abc", screen_row(0)) << "keys past the end are refused, not echoed";
    type("\x1A\r");
    EXPECT_EQ(0, dos_read_line(line, sizeof line)) << "Ctrl-Z ends the input";
}

TEST_F(Keyboard, OutputThroughTheTeletype) {
    dos_printf("a\tb\n\tc\x01");
    EXPECT_EQ("a       b", screen_row(0));
    EXPECT_EQ("        c\x01", screen_row(1));
}

} // namespace

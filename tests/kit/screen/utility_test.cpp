// The text utilities: attributes to ANSI and back, string append, digit test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kit/lowlevel.h"

namespace {

// The order is reset, blink from bit 7, bright from bit 3, then foreground and background. IBM and
// ANSI number red and blue the other way round: in 1Fh background 1 becomes 44, and in 8Ch
// foreground 4 becomes 31. The longest result has 14 characters plus the ending zero.
TEST(Utility, AttributeToAnsi) {
    struct Case {
        int attr;
        const char *ansi;
    };
    const Case cases[] = {
        {0x07, "\033[0;37;40m"},     {0x1F, "\033[0;1;37;44m"}, {0x8C, "\033[0;5;1;31;40m"},
        {0x0E, "\033[0;1;33;40m"},   {0x00, "\033[0;30;40m"},   {0x70, "\033[0;30;47m"},
        {0xFF, "\033[0;5;1;37;47m"}, // the longest: fills all 15 bytes
        {0x25, "\033[0;35;42m"},
    };
    for (const Case &c : cases) {
        char buf[15];
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(ibmtoansi((int16_t)c.attr, buf), buf);
        EXPECT_STREQ(buf, c.ansi) << std::hex << c.attr;
    }
}

// Each parameter changes only its own bits, except 0, which resets to 07h. For 1Eh with 34, the
// low three bits become 1 while bright and the background stay, giving 19h. Parameters not handled
// leave the attribute as it was.
TEST(Utility, AnsiParameterToAttribute) {
    struct Case {
        int attr, sgr, result;
    };
    const Case cases[] = {
        {0x1E, 0, 0x07},  {0x10, 1, 0x18},  {0x07, 5, 0x87},
        {0x1E, 34, 0x19},                                    // bright bit and blue background stay
        {0x8F, 31, 0x8C}, {0x9F, 42, 0xAF},                  // blink and foreground stay
        {0x07, 47, 0x77}, {0x07, 40, 0x07}, {0x1E, 7, 0x1E}, // reverse video is not supported
        {0x1E, 38, 0x1E}, {0x1E, 48, 0x1E}, {0x1E, 29, 0x1E},
        {0x1E, -1, 0x1E},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SetTextAttribute((int16_t)c.attr, (int16_t)c.sgr), c.result)
            << std::hex << c.attr << " with " << std::dec << c.sgr;
}

// The string grows in place, so the caller needs room for the byte and a new ending zero; the
// two-byte array is just enough. Appending 0 leaves the text unchanged.
TEST(Utility, StrCharAppendsOneByte) {
    char s[8] = "ab";
    EXPECT_EQ(StrChar(s, 'c'), s);
    EXPECT_STREQ(s, "abc");
    StrChar(s, 0x1C4); // the low byte only
    EXPECT_EQ(std::string(s), std::string("abc\xC4"));
    StrChar(s, 0);
    EXPECT_STREQ(s, "abc\xC4");
    char empty[2] = "";
    StrChar(empty, 'z');
    EXPECT_STREQ(empty, "z");
}

TEST(Utility, DigitTest) {
    struct Case {
        int c, digit;
    };
    // 0x130 and -208 both have '0' as their low byte, so they fail only if the full 16-bit value
    // is tested.
    const Case cases[] = {{'0', 1}, {'5', 1}, {'9', 1},   {'/', 0}, {':', 0},
                          {'a', 0}, {0, 0},   {0x130, 0}, {-208, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(bindigit((int16_t)c.c), c.digit) << c.c;
}

} // namespace

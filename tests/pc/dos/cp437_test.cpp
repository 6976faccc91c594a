// The PC's characters as Unicode, and their UTF-8 form.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pc/host/host.h"

namespace {

// Compares glyphs as UTF-8 text: a code goes through cp437_to_unicode, and utf8 turns the result
// into a string. utf8_encode returns the length, which is at most 4.
std::string utf8(uint32_t c) {
    char buf[4];
    return std::string(buf, (size_t)utf8_encode(c, buf));
}

TEST(Cp437, GlyphsAcrossTheTable) {
    const struct {
        uint8_t c;
        const char *glyph;
    } cases[] = {
        {0x00, " "}, {0x01, "☺"}, {0x0D, "♪"}, {0x1B, "←"}, {'A', "A"},
        {0x7F, "⌂"}, {0x80, "Ç"}, {0x9E, "₧"}, {0xB0, "░"}, {0xC9, "╔"},
        {0xDB, "█"}, {0xE1, "ß"}, {0xE6, "µ"}, {0xFE, "■"}, {0xFF, "\u00A0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.glyph, utf8(cp437_to_unicode(c.c))) << (int)c.c;
    std::set<uint32_t> seen;
    // Code 0 is left out because it shows as a space, like 0x20.
    for (int c = 1; c < 256; ++c)
        seen.insert(cp437_to_unicode((uint8_t)c));
    EXPECT_EQ(255u, seen.size()) << "every code but 0 has a glyph of its own";
}

// Takes both sides of the step from one byte to two, at 0x7F and 0x80, then a form of three bytes
// and one of four.
TEST(Cp437, Utf8Lengths) {
    EXPECT_EQ("\x7F", utf8(0x7F));
    EXPECT_EQ("\xC2\x80", utf8(0x80));
    EXPECT_EQ("\xE2\x95\x94", utf8(0x2554));
    EXPECT_EQ("\xF0\x9F\x98\x80", utf8(0x1F600));
    EXPECT_EQ("\xEF\xBF\xBD", utf8(0xD800)) << "no surrogates";
}

} // namespace

// The console's pure parts: what a terminal key is on the PC keyboard, how an attribute is
// coloured, the screen dump's text and the screen written out again as terminal text.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/host/host.h"

namespace {

// Checks the console's conversions as plain functions, with no terminal opened: keys go in as
// small arrays, attributes as single bytes and screens as buffers of character and attribute
// pairs. A style is checked in two steps, host_attr_style giving a pair number and
// host_pair_colors turning it back into foreground and background, and both must be given the same
// mode. The reprint tests pass in capabilities spelled as visible tags, so the expected strings
// show in what order styles are switched on and off.
host_key_input chr(uint32_t c) { return {false, c}; }
// The flag is needed because curses key codes and characters share a number range: KEY_F(1) is
// 265, which as a character would be U+0109.
host_key_input fkey(int code) { return {true, (uint32_t)code}; }

// The wanted key reads as inputs used, valid, character, scan code. Alt+D sent as ESC d is {2,
// true, 0, 0x20}: both inputs are used up, and character 0 leaves the scan code to name the key.
struct key_case {
    const char *name;
    std::vector<host_key_input> in;
    // Set when the terminal sends Alt as the high bit. 0x80 | 'd' is then Alt+D, while with it
    // unset a value such as 0xE9 is an accented letter and becomes CP437 0x82.
    bool meta8;
    host_bios_key want;
};

TEST(KeyDecode, TerminalKeysBecomeBiosCodes) {
    // A key the PC lacks still counts as one input used, so a caller can step past it. ESC before
    // '[' or a function key uses up the ESC alone and leaves the second input for the next call.
    const key_case cases[] = {
        {"letter", {chr('a')}, false, {1, true, 'a', 0x1E}},
        {"capital", {chr('Q')}, false, {1, true, 'Q', 0x10}},
        {"digit", {chr('7')}, false, {1, true, '7', 0x08}},
        {"shifted punctuation", {chr('?')}, false, {1, true, '?', 0x35}},
        {"space", {chr(' ')}, false, {1, true, ' ', 0x39}},
        {"Enter", {chr(13)}, false, {1, true, 13, 0x1C}},
        {"keypad Enter", {fkey(KEY_ENTER)}, false, {1, true, 13, 0x1C}},
        {"Esc alone", {chr(27)}, false, {1, true, 27, 0x01}},
        {"DEL is Backspace", {chr(127)}, false, {1, true, 8, 0x0E}},
        {"Ctrl+H is Backspace", {chr(8)}, false, {1, true, 8, 0x0E}},
        {"Backspace key", {fkey(KEY_BACKSPACE)}, false, {1, true, 8, 0x0E}},
        {"Tab", {chr(9)}, false, {1, true, 9, 0x0F}},
        {"Ctrl+C is a character", {chr(3)}, false, {1, true, 3, 0x2E}},
        {"F1", {fkey(KEY_F(1))}, false, {1, true, 0, 0x3B}},
        {"F10", {fkey(KEY_F(10))}, false, {1, true, 0, 0x44}},
        {"F11 is no PC key", {fkey(KEY_F(11))}, false, {1, false, 0, 0}},
        {"F12 is no PC key", {fkey(KEY_F(12))}, false, {1, false, 0, 0}},
        {"Home", {fkey(KEY_HOME)}, false, {1, true, 0, 0x47}},
        {"Up", {fkey(KEY_UP)}, false, {1, true, 0, 0x48}},
        {"PgUp", {fkey(KEY_PPAGE)}, false, {1, true, 0, 0x49}},
        {"Left", {fkey(KEY_LEFT)}, false, {1, true, 0, 0x4B}},
        {"Right", {fkey(KEY_RIGHT)}, false, {1, true, 0, 0x4D}},
        {"End", {fkey(KEY_END)}, false, {1, true, 0, 0x4F}},
        {"Down", {fkey(KEY_DOWN)}, false, {1, true, 0, 0x50}},
        {"PgDn", {fkey(KEY_NPAGE)}, false, {1, true, 0, 0x51}},
        {"Ins", {fkey(KEY_IC)}, false, {1, true, 0, 0x52}},
        {"Del", {fkey(KEY_DC)}, false, {1, true, 0, 0x53}},
        {"Alt+D as ESC d", {chr(27), chr('d')}, false, {2, true, 0, 0x20}},
        {"Alt+D with Shift", {chr(27), chr('D')}, false, {2, true, 0, 0x20}},
        {"Alt+1", {chr(27), chr('1')}, false, {2, true, 0, 0x78}},
        {"Alt+D as a meta byte", {chr(0x80 | 'd')}, true, {1, true, 0, 0x20}},
        {"ESC then a non-letter is two keys", {chr(27), chr('[')}, false, {1, true, 27, 0x01}},
        {"ESC then a function key", {chr(27), fkey(KEY_F(1))}, false, {1, true, 27, 0x01}},
        {"a typed accent in CP437", {chr(0x00E9)}, false, {1, true, 0x82, 0}},
        {"a character the PC lacks", {chr(0x4E2D)}, false, {1, false, 0, 0}},
    };
    for (const key_case &c : cases) {
        host_bios_key k = host_key_decode(c.in.data(), (int)c.in.size(), c.meta8);
        EXPECT_EQ(k.used, c.want.used) << c.name;
        EXPECT_EQ(k.valid, c.want.valid) << c.name;
        // Character and scan code are compared for valid keys alone; an invalid one promises
        // nothing about them.
        if (c.want.valid) {
            EXPECT_EQ(k.ch, c.want.ch) << c.name;
            EXPECT_EQ(k.scan, c.want.scan) << c.name;
        }
    }
}

TEST(KeyDecode, EveryLetterHasItsOwnAltCode) {
    // The QWERTY rows: Q-P 10h-19h, A-L 1Eh-26h, Z-M 2Ch-32h.
    const char *rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    // Scan codes run on without a gap along a row, so a letter's code is the row's first plus its
    // place: 'd' is third in its row, 0x1E + 2 = 0x20.
    const int first[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; r++) {
        for (int i = 0; rows[r][i]; i++) {
            host_key_input in[2] = {chr(27), chr((uint8_t)rows[r][i])};
            host_bios_key k = host_key_decode(in, 2, false);
            EXPECT_TRUE(k.valid && k.ch == 0 && k.scan == first[r] + i) << rows[r][i];
            // Taking off 32 turns the small letter into its capital, which must give the same scan
            // code as the Alt key.
            EXPECT_EQ(host_ascii_scan((uint8_t)(rows[r][i] - 32)), first[r] + i) << rows[r][i];
        }
    }
}

TEST(AttrStyle, SixteenColourPairsKeepForegroundAndBackground) {
    short fg, bg;
    // The low four bits are the foreground and the next three the background: 0x1F is 15 on 1. The
    // PC counts blue as 1 and red as 4, curses the other way round, so the numbers can't be passed
    // straight through.
    host_cell_style s = host_attr_style(0x1F, HOST_COLORS_16); // white on blue
    ASSERT_TRUE(host_pair_colors(s.pair, HOST_COLORS_16, &fg, &bg));
    // With sixteen colours bright ones lie 8 above the plain ones: white 7 becomes 15.
    EXPECT_EQ(fg, COLOR_WHITE + 8);
    EXPECT_EQ(bg, COLOR_BLUE);
    EXPECT_FALSE(s.bold);
    EXPECT_FALSE(s.blink);

    // 0xCE splits into the blink bit, background 4 and foreground 14.
    s = host_attr_style(0xCE, HOST_COLORS_16); // blinking yellow on red
    ASSERT_TRUE(host_pair_colors(s.pair, HOST_COLORS_16, &fg, &bg));
    EXPECT_EQ(fg, COLOR_YELLOW + 8);
    EXPECT_EQ(bg, COLOR_RED);
    EXPECT_TRUE(s.blink);
    EXPECT_EQ(host_attr_style(0x4E, HOST_COLORS_16).pair, s.pair); // blink is no colour

    s = host_attr_style(0x06, HOST_COLORS_16); // brown is the dark yellow
    ASSERT_TRUE(host_pair_colors(s.pair, HOST_COLORS_16, &fg, &bg));
    EXPECT_EQ(fg, COLOR_YELLOW);
    EXPECT_EQ(bg, COLOR_BLACK);
}

TEST(AttrStyle, EightColoursShowBrightAsBold) {
    short fg, bg;
    // 0x3C is background 3 and foreground 12, that is red 4 plus the bright bit. Eight colours
    // have no number for bright red, so the bright bit turns into bold and 0x34 shares the pair.
    host_cell_style s = host_attr_style(0x3C, HOST_COLORS_8); // light red on cyan
    ASSERT_TRUE(host_pair_colors(s.pair, HOST_COLORS_8, &fg, &bg));
    EXPECT_EQ(fg, COLOR_RED);
    EXPECT_EQ(bg, COLOR_CYAN);
    EXPECT_TRUE(s.bold);
    EXPECT_EQ(host_attr_style(0x34, HOST_COLORS_8).pair, s.pair);
}

TEST(AttrStyle, EveryAttributeHasAPairOfItsMode) {
    for (host_color_mode mode : {HOST_COLORS_16, HOST_COLORS_8}) {
        for (int a = 0; a < 256; a++) {
            short fg, bg;
            host_cell_style s = host_attr_style((uint8_t)a, mode);
            ASSERT_TRUE(host_pair_colors(s.pair, mode, &fg, &bg)) << a;
            // The mask of 7 drops the blink bit: 0xCE gives background 4. Its foreground is 14
            // with sixteen colours and 6 with eight, where the bright bit is no part of the pair.
            EXPECT_EQ(bg, host_pc_color((a >> 4) & 7)) << a;
            EXPECT_EQ(fg, host_pc_color(mode == HOST_COLORS_16 ? a & 15 : a & 7)) << a;
        }
    }
}

TEST(AttrStyle, MonochromeFollowsTheMonochromeAdapter) {
    // Here the bits select looks instead of colours: 0x70 is reverse, 0x01 underlined, 0x09 the
    // same with the bright bit, and 0x00 hidden.
    EXPECT_TRUE(host_attr_style(0x70, HOST_COLORS_MONO).reverse);
    EXPECT_TRUE(host_attr_style(0x01, HOST_COLORS_MONO).underline);
    EXPECT_TRUE(host_attr_style(0x09, HOST_COLORS_MONO).underline);
    EXPECT_TRUE(host_attr_style(0x09, HOST_COLORS_MONO).bold);
    EXPECT_TRUE(host_attr_style(0x00, HOST_COLORS_MONO).invisible);
    host_cell_style plain = host_attr_style(0x07, HOST_COLORS_MONO);
    EXPECT_FALSE(plain.reverse || plain.underline || plain.bold || plain.invisible);
    // Pair 0 is the one curses keeps for the terminal's default colours.
    EXPECT_EQ(plain.pair, 0);
}

// The terminal's own strings are written with write(), so padding must not reach it as text.
TEST(ScreenText, TerminfoPaddingIsLeftOut) {
    // Padding is dropped at the front as well as at the end, with or without the '*' and '/'
    // marks. A "$<" that is never closed stays whole.
    const struct {
        const char *cap, *want;
    } cases[] = {
        {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"}, // vt100's clear
        {"\x1b[1m$<2>", "\x1b[1m"},
        {"$<5*/>\x1b[m", "\x1b[m"},
        {"\x1b[0m", "\x1b[0m"},
        {"cost $5 <b>", "cost $5 <b>"}, // not padding: no '<' right after '$'
        {"$<unclosed", "$<unclosed"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(host_terminfo_unpadded(c.cap), c.want) << c.cap;
}

TEST(ScreenText, DumpsGlyphsThenAttributes) {
    std::vector<uint8_t> cells(4000);
    for (int i = 0; i < 2000; i++) {
        cells[i * 2] = ' ';
        cells[i * 2 + 1] = 0x07;
    }
    const char hello[] = "Hello";
    for (int i = 0; i < 5; i++) {
        cells[i * 2] = (uint8_t)hello[i];
        cells[i * 2 + 1] = 0x1E;
    }
    cells[79 * 2] = 0xC9; // double top-left corner in the last column
    cells[79 * 2 + 1] = 0xAF;
    // Row 24, column 0: the first cell of the last row.
    cells[(24 * 80) * 2] = 0x00; // a NUL cell shows as a blank
    cells[(24 * 80) * 2 + 1] = 0x70;

    std::string text = host_screen_text(cells.data());
    std::vector<std::string> lines;
    size_t start = 0;
    // After the loop, start is one past the last LF, so it equals the text's size only if nothing
    // follows that LF.
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    ASSERT_EQ(start, text.size()) << "the last line ends in LF";
    // 25 rows of glyphs, one empty line, then 25 rows of attributes.
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_EQ(lines[0], "Hello" + std::string(74, ' ') + "\u2554");
    EXPECT_EQ(lines[24], std::string(80, ' '));
    EXPECT_EQ(lines[25], "");
    // Attributes are two hex digits a cell: five of 1E, 74 of 07 and one AF make 80 cells, hence
    // the 160 characters checked below.
    EXPECT_EQ(
        lines[26], "1E1E1E1E1E" + [] {
            std::string s;
            for (int i = 0; i < 74; i++)
                s += "07";
            return s;
        }() + "AF");
    EXPECT_EQ(lines[50].substr(0, 4), "7007");
    for (int r = 26; r < 51; r++)
        EXPECT_EQ(lines[r].size(), 160u) << r;
}

// The screen written out again as terminal text, with stand-in capabilities so that each
// style and glyph shows by name.
std::string fake_colors(short fg, short bg) {
    // Shows curses numbers, so blue on the PC appears as 4.
    return "<" + std::to_string(fg) + "," + std::to_string(bg) + ">";
}
// The flag must be set on each call, as it decides whether the glyph goes between <as> and <ae>.
// Otherwise the result is a code point, written as UTF-8: 0xE9 comes out as the bytes C3 A9.
uint32_t fake_glyph(uint8_t ch, bool *line_set) {
    *line_set = ch == 0xC4; // a horizontal line from the terminal's line set
    if (ch == 0xC4)
        return 'q';
    return ch == 0x82 ? 0xE9 : ch; // e acute
}
// Filled by position, so the order has to follow that of host_text_caps.
const host_text_caps fake_caps = {"<clear>", "<0>",  "<bold>", "<blink>",   "<rev>",    "<ul>",
                                  "<invis>", "<as>", "<ae>",   fake_colors, fake_glyph, true};

struct Reprint : ::testing::Test {
    std::vector<uint8_t> cells;
    // Starts as blanks in grey on black, the cells a reprint leaves out at a row's end, so a test
    // sees just what it puts.
    Reprint() {
        for (int i = 0; i < HOST_SCREEN_BYTES; i += 2) {
            cells.push_back(' ');
            cells.push_back(0x07);
        }
    }
    // A text longer than the rest of its row runs on into the next one.
    void put(int row, int col, const std::string &text, uint8_t attr) {
        for (size_t i = 0; i < text.size(); i++) {
            cells[(row * HOST_SCREEN_COLS + col + i) * 2] = (uint8_t)text[i];
            cells[(row * HOST_SCREEN_COLS + col + i) * 2 + 1] = attr;
        }
    }
    // The mode is fixed at eight colours, which is why bright cells show as <bold> in the expected
    // strings.
    std::string text(int width = 80, int term_rows = 25, bool in_place = false,
                     const host_text_caps &caps = fake_caps) {
        return host_screen_as_text(cells.data(), width, term_rows, in_place, HOST_COLORS_8, caps);
    }
};

TEST_F(Reprint, RowsEndAtTheirLastShownCellAndEmptyRowsAtTheBottomGo) {
    put(0, 0, "Hi", 0x07);
    put(0, 2, "   ", 0x07);  // blanks on black: not written
    put(1, 0, "X", 0x1F);    // bright white on blue: bold
    put(1, 1, " ", 0x10);    // a blank on blue shows
    put(2, 0, " ", 0x87);    // so does a blinking one
    put(3, 0, "\xff", 0x07); // and not a NUL-like blank on black
    // Each change of style starts from <0>, so nothing carries over: after the bold X the blue
    // blank gets its own colours without bold. Row 3 is missing since 0xFF on black counts as a
    // blank.
    EXPECT_EQ(text(), "<0><7,0>Hi<0>\n"
                      "<0><bold><7,4>X<0><0,4> <0>\n"
                      "<0><blink><7,0> <0>\n");
}

TEST_F(Reprint, InPlaceClearsFirstAndKeepsToTheTerminalsRows) {
    // A letter in each row keeps the bottom rows from being dropped; the last is 'a' + 24 = 'y'.
    for (int r = 0; r < 25; r++)
        put(r, 0, std::string(1, (char)('a' + r)), 0x07);
    std::string all = text();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 25)
        << "after the shell's lines: every row, each ended";
    EXPECT_TRUE(all.ends_with("<0><7,0>y<0>\n")) << all;
    // Three rows are kept out of 25. A line end after the third would scroll a terminal of that
    // height and lose the top row.
    EXPECT_EQ(text(80, 3, true), "<clear><0><7,0>a<0>\n<0><7,0>b<0>\n<0><7,0>c<0>")
        << "no line end after the last";
    EXPECT_EQ(text(80, 3, false).size(), all.size()) << "following the shell, nothing is cut";
}

TEST_F(Reprint, GlyphsAndANarrowTerminal) {
    put(0, 0, "\xc4\x82", 0x07);
    // These fill columns 78 and 79, so 76 blanks follow the two glyphs, and a width of 79 loses
    // just the last Z.
    put(0, 78, "ZZ", 0x07);
    EXPECT_EQ(text(), "<0><7,0><as>q<ae>\xc3\xa9" + std::string(76, ' ') + "ZZ<0>\n");
    EXPECT_EQ(text(79), "<0><7,0><as>q<ae>\xc3\xa9" + std::string(76, ' ') + "Z<0>\n") << "cut at the width";
    // A copy, so that fake_caps stays as it is for the other tests.
    host_text_caps plain = fake_caps;
    plain.smacs = nullptr;
    plain.utf8 = false;
    plain.colors = nullptr;
    // The 'q' comes out bare without the switch to the line set, the accented letter turns into
    // '?', and a width of 2 cuts all the rest.
    EXPECT_EQ(text(2, 25, false, plain), "<0>q?<0>\n") << "no line set, no UTF-8, no colours";
}

} // namespace

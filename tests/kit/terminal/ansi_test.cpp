// The local ANSI interpreter: bytes in, screen cells, cursor and colours out.
#include <string>
#include <vector>

#include "terminal.h"

#include "kit/status.h"

using namespace terminal;

namespace {

#define ESC        "\x1b"
// The background that every case starts on. A cell that still holds this dot in 0x1E, yellow on
// blue, was not touched.
#define PAINT      '.'
#define PAINT_ATTR 0x1E

struct cell {
    int row, col;
    int ch;
    int attr; // -1: any
};

// One row of the table: where the cursor starts, what is sent, and what must hold afterwards.
// Cells that aren't listed are not checked, apart from the status rows, which the test looks at in
// every case.
struct ansi_case {
    const char *name;
    // Rows and columns count from 1, and the caller's area ends at row 23. That is why a move to
    // 30;90 stops at 23,80.
    int row, col;                    // cursor before
    // Parameters are limited by their characters, not their value: 250 zeros and "10" make 252 and
    // move right by 10, to column 11. With 253 the sequence is given up, and its final letter is
    // shown as text.
    std::vector<std::string> chunks; // each handed over in a call of its own
    // Counts keep 16 bits, so 65537 becomes 1 and moves up a single row, from 5 to 4. A count of 0
    // stays 0 and moves nothing, while a missing count means 1.
    int end_row, end_col;            // cursor after
    // Tabs write blanks up to the next stop. From column 3 they fill 3 to 8 and leave the cursor
    // on 9; from 74 they fill the rest of the row and go on to the next one.
    std::vector<cell> cells;
    // PC colour numbers, where bright adds 8 to the foreground and blink adds 8 to the background.
    // "0;1;5;36;41" gives 3 + 8 = 11 and 4 + 8 = 12. In a cell they combine as background * 16 +
    // foreground, so 4 on 8 is 0x84.
    int fore = -1, back = -1; // colours after (-1: not checked)
};

std::string repeat(char c, int n) { return std::string((size_t)n, c); }

const std::vector<ansi_case> &cases() {
    // Items of a colour list act from left to right and an empty one counts as 0. So "1;;33" turns
    // bright on, resets it and ends with plain 6, not 14. A bare m has no items and changes
    // nothing.
    static const std::vector<ansi_case> table = {
        // Erasing
        {"clear_display", 10, 10, {ESC "[2J"}, 1, 1, {{1, 1, ' ', 7}, {12, 40, ' ', 7}, {23, 80, ' ', 7}}},
        {"form_feed_clears", 10, 10, {"\f"}, 1, 1, {{1, 1, ' ', 7}, {23, 80, ' ', 7}}},
        {"clear_ignores_later_parameters", 10, 10, {ESC "[2;5J"}, 1, 1, {{23, 80, ' ', 7}}},
        {"erase_display_without_2_does_nothing",
         10,
         10,
         {ESC "[J" ESC "[0J" ESC "[1J"},
         10,
         10,
         {{1, 1, PAINT, PAINT_ATTR}}},
        {"erase_line_in_plain_colours",
         5,
         70,
         {ESC "[1;33;44m" ESC "[K"},
         5,
         70,
         {{5, 69, PAINT, PAINT_ATTR}, {5, 70, ' ', 7}, {5, 80, ' ', 7}, {6, 1, PAINT, PAINT_ATTR}},
         14,
         1},
        {"erase_line_with_parameter_does_nothing", 5, 70, {ESC "[0K"}, 5, 70, {{5, 70, PAINT, PAINT_ATTR}}},

        // Colours
        {"bare_m_does_nothing", 1, 1, {ESC "[1;33;44m" ESC "[m"}, 1, 1, {}, 14, 1},
        {"zero_resets", 1, 1, {ESC "[1;33;44m" ESC "[0m"}, 1, 1, {}, 7, 0},
        {"bright_yellow_on_blue", 1, 1, {ESC "[1;33;44mZ"}, 1, 2, {{1, 1, 'Z', 0x1E}}, 14, 1},
        {"empty_last_item_resets", 1, 1, {ESC "[1;m"}, 1, 1, {}, 7, 0},
        {"empty_middle_item_resets", 1, 1, {ESC "[1;;33m"}, 1, 1, {}, 6, 0},
        {"blink_is_background_bit", 1, 1, {ESC "[5;31mQ"}, 1, 2, {{1, 1, 'Q', 0x84}}, 4, 8},
        {"long_list", 1, 1, {ESC "[0;1;5;36;41m"}, 1, 1, {}, 11, 12},
        {"unknown_sgr_ignored", 1, 1, {ESC "[32;7;99m"}, 1, 1, {}, 2, 0},

        // Cursor position
        {"position", 3, 3, {ESC "[10;20H"}, 10, 20, {}},
        {"position_clamped", 3, 3, {ESC "[30;90H"}, 23, 80, {}},
        {"position_row_only", 3, 3, {ESC "[5H"}, 5, 1, {}},
        {"position_without_column_does_nothing", 10, 10, {ESC "[5;H"}, 10, 10, {{10, 10, PAINT, PAINT_ATTR}}},
        {"position_zero_is_home", 3, 3, {ESC "[0;0H"}, 1, 1, {}},
        {"bare_home", 3, 3, {ESC "[H"}, 1, 1, {}},
        {"F_acts_like_H", 3, 3, {ESC "[10;20F"}, 10, 20, {}},
        {"bare_F_is_home", 3, 3, {ESC "[F"}, 1, 1, {}},
        {"lower_f_unknown", 3, 3, {ESC "[10;20f"}, 3, 3, {{3, 3, PAINT, PAINT_ATTR}}},
        {"leading_semicolon_dropped", 3, 3, {ESC "[;5H"}, 3, 5, {{3, 3, '5', 7}, {3, 4, 'H', 7}}},
        {"sixteen_bit_parameter", 5, 5, {ESC "[65537A"}, 4, 5, {}},

        // Relative moves
        {"up_on_row_1_stays", 1, 7, {ESC "[A"}, 1, 7, {}},
        {"up_two", 5, 5, {ESC "[2A"}, 3, 5, {}},
        {"down_clamped", 2, 2, {ESC "[99B"}, 23, 2, {}},
        {"down_one", 2, 2, {ESC "[B"}, 3, 2, {}},
        {"right_clamped", 2, 78, {ESC "[3C"}, 2, 80, {}},
        {"right_one", 2, 2, {ESC "[C"}, 2, 3, {}},
        {"left_on_column_1_stays", 4, 1, {ESC "[D"}, 4, 1, {}},
        {"left_n", 4, 30, {ESC "[12D"}, 4, 18, {}},
        {"zero_count_stays", 4, 30, {ESC "[0C"}, 4, 30, {}},

        // Saved cursor
        {"save_and_restore", 4, 7, {ESC "[s", "abc\ndef", ESC "[u"}, 4, 7, {{5, 1, 'd', 7}}},
        {"report_moves_to_saved", 4, 7, {ESC "[s", ESC "[10;10H", ESC "[6n"}, 4, 7, {}},
        {"report_other_does_nothing", 4, 7, {ESC "[5n"}, 4, 7, {}},

        // Escapes that are no sequence
        {"esc_then_letter_shown", 1, 1, {ESC "x"}, 1, 3, {{1, 1, 27, 7}, {1, 2, 'x', 7}}},
        {"esc_esc_shows_one_glyph", 5, 5, {ESC ESC "[5C"}, 5, 11, {{5, 5, 27, 7}, {5, 6, PAINT, PAINT_ATTR}}},
        {"bracket_other_dropped", 2, 2, {ESC "[xy"}, 2, 3, {{2, 2, 'y', 7}}},
        {"unknown_final_swallowed", 2, 2, {ESC "[5zq"}, 2, 3, {{2, 2, 'q', 7}}},

        // Parameter limit: 252 parameter characters are carried out, the 253rd abandons
        {"252_parameters", 1, 1, {ESC "[" + repeat('0', 250) + "10C"}, 1, 11, {{1, 1, PAINT, PAINT_ATTR}}},
        {"253_parameters_abandoned", 1, 1, {ESC "[" + repeat('1', 253) + "C"}, 1, 2, {{1, 1, 'C', 7}}},
        {"253_split",
         1,
         1,
         {ESC "[", "1" + repeat(';', 199), repeat(';', 53), "Hz"},
         1,
         3,
         {{1, 1, 'H', 7}, {1, 2, 'z', 7}}},

        // Split across writes
        {"split_sequence", 3, 3, {ESC, "[1", "0;2", "0", "H"}, 10, 20, {}},
        {"split_colour", 3, 3, {ESC "[1;", "33", ";44", "mA"}, 3, 4, {{3, 3, 'A', 0x1E}}, 14, 1},

        // Control characters
        {"tab_from_1", 1, 1, {"\t"}, 1, 9, {{1, 1, ' ', 7}, {1, 8, ' ', 7}, {1, 9, PAINT, PAINT_ATTR}}},
        {"tab_from_9", 1, 9, {"\t"}, 1, 17, {{1, 9, ' ', 7}}},
        {"tab_from_3", 1, 3, {"\t"}, 1, 9, {{1, 2, PAINT, PAINT_ATTR}, {1, 3, ' ', 7}}},
        {"tab_from_74", 1, 74, {"\t"}, 2, 1, {{1, 80, ' ', 7}, {2, 1, PAINT, PAINT_ATTR}}},
        {"tab_from_75", 1, 75, {"\t"}, 2, 1, {{1, 75, ' ', 7}, {1, 80, ' ', 7}}},
        {"line_feed_returns", 3, 5, {"A\nB"}, 4, 2, {{3, 5, 'A', 7}, {4, 1, 'B', 7}}},
        {"carriage_return", 3, 5, {"AB\rC"}, 3, 2, {{3, 1, 'C', 7}, {3, 6, 'B', 7}}},
        {"backspace_does_not_erase", 3, 5, {"\b"}, 3, 4, {{3, 4, PAINT, PAINT_ATTR}}},
        {"backspace_at_column_1_goes_up", 5, 1, {"\b"}, 4, 80, {}},
        {"del_moves_left", 3, 5, {"\x7f"}, 3, 4, {{3, 4, PAINT, PAINT_ATTR}}},
        {"control_glyph", 1, 1, {"\x01\x1a"}, 1, 3, {{1, 1, 1, 7}, {1, 2, 0x1a, 7}}},
        {"cp437_glyph", 1, 1, {"\xcd"}, 1, 2, {{1, 1, 0xcd, 7}}},
        {"wrap_at_80", 2, 80, {"ab"}, 3, 2, {{2, 80, 'a', 7}, {3, 1, 'b', 7}}},
    };
    return table;
}

// Found by googletest through the argument's type; failures then print the case name instead of
// the struct's raw bytes.
void PrintTo(const ansi_case &c, std::ostream *os) { *os << c.name; }

// Becomes part of the test's name, so each case name must be unique and hold only letters, digits
// and underscores.
std::string name_of(const ::testing::TestParamInfo<ansi_case> &info) { return info.param.name; }

struct AnsiTable : Terminal, ::testing::WithParamInterface<ansi_case> {
    void SetUp() override {
        Terminal::SetUp();
        statusline = 0;
        // These are globals, so they are set again here to keep one case from affecting the next.
        crow = ccol = 1;
        UIFill(1, 1, 23, 80, PAINT, PAINT_ATTR);
        // The two status rows get different letters, so a write into them or a scroll through them
        // shows up.
        UIFill(24, 1, 24, 80, 'X', 0x70);
        UIFill(25, 1, 25, 80, 'Y', 0x70);
    }
};

TEST_P(AnsiTable, Case) {
    const ansi_case &c = GetParam();
    UICursorMove((int16_t)c.row, (int16_t)c.col);
    // Bytes go in one at a time, so a sequence has to be remembered from call to call wherever it
    // is split. The cast through uint8_t keeps codes such as 0xCD from turning negative.
    for (const std::string &chunk : c.chunks)
        for (char ch : chunk)
            TDAnsiEmulate((int16_t)(uint8_t)ch);

    EXPECT_EQ(UICursorRow(), c.end_row);
    EXPECT_EQ(UICursorColumn(), c.end_col);
    for (const cell &e : c.cells) {
        EXPECT_EQ(ch_at(e.row, e.col), e.ch) << "cell " << e.row << "," << e.col;
        if (e.attr >= 0) {
            EXPECT_EQ(attr_at(e.row, e.col), e.attr) << "cell " << e.row << "," << e.col;
        }
    }
    // Colours are given in pairs, so testing the foreground is enough to know that both are to be
    // checked.
    if (c.fore >= 0) {
        EXPECT_EQ(UIFore, c.fore);
        EXPECT_EQ(UIBack, c.back);
    }
    // Anything still held back here would swallow the start of the next text.
    EXPECT_EQ(bufferlen, 0) << "the sequence is complete";
    EXPECT_EQ(row_text(24), std::string(80, 'X')) << "status rows are never written";
    EXPECT_EQ(row_text(25), std::string(80, 'Y'));
    EXPECT_EQ(attr_at(24, 1), 0x70);
}

INSTANTIATE_TEST_SUITE_P(Sequences, AnsiTable, ::testing::ValuesIn(cases()), name_of);

TEST_F(Terminal, ClearLeavesStatusRowsAndUsesPlainColours) {
    // Sets foreground 12, red 4 plus 8 for bright, on blue. The clear must neither use these
    // colours nor reset them.
    TDAnsiString(ESC "[1;31;44m");
    UIFill(24, 1, 25, 80, 'S', 0x70);
    TDAnsiString(ESC "[2J");
    for (int r = 1; r <= 23; r++)
        ASSERT_EQ(row_text(r), std::string(80, ' ')) << "row " << r;
    EXPECT_EQ(attr_at(23, 80), 7);
    EXPECT_EQ(row_text(24), std::string(80, 'S'));
    EXPECT_EQ(UIFore, 12) << "the current colours are kept";
}

TEST_F(Terminal, LineFeedOnRow23ScrollsTheCallersAreaOnly) {
    // Row 1 is filled with a, row 2 with b, down to w on row 23. After one scroll, b is on row 1
    // and w on row 22.
    for (int r = 1; r <= 23; r++)
        UIFill((int16_t)r, 1, (int16_t)r, 80, (int16_t)('a' + r - 1), 7);
    TDStatusLine();
    std::string status = row_text(24) + row_text(25);
    // Starting from column 10 shows that the line feed also returns to column 1, where the z must
    // appear.
    UICursorMove(23, 10);
    TDAnsiString("\nz");
    EXPECT_EQ(ch_at(1, 1), 'b');
    EXPECT_EQ(ch_at(22, 1), 'w');
    EXPECT_EQ(row_text(23), "z" + std::string(79, ' '));
    EXPECT_EQ(row_text(24) + row_text(25), status);
}

TEST_F(Terminal, StatusRowGuardScrollsAndRedrawsBeforeTheCharacter) {
    // Each row also has its own number as its colour, so attribute 2 on row 1 afterwards proves
    // that colours scroll along with the text.
    for (int r = 1; r <= 23; r++)
        UIFill((int16_t)r, 1, (int16_t)r, 80, (int16_t)('a' + r - 1), (int16_t)r);
    UIFill(24, 1, 25, 80, '#', 0x4F); // something other code left there
    // Puts the cursor below the caller's area. The next character has to scroll rows 1 to 23 first
    // and then land at the start of row 23.
    UICursorMove(25, 40);
    TDAnsiEmulate('Q');

    EXPECT_EQ(ch_at(1, 1), 'b');
    EXPECT_EQ(attr_at(1, 80), 2);
    EXPECT_EQ(ch_at(22, 80), 'w');
    EXPECT_EQ(row_text(23), "Q" + std::string(79, ' '));
    EXPECT_EQ(attr_at(23, 80), 7);
    EXPECT_EQ(UICursorRow(), 23);
    EXPECT_EQ(UICursorColumn(), 2);
    EXPECT_EQ(row_text(24, 2, 13), "Ada Lovelace") << "the status bar is drawn again";
    EXPECT_EQ(ch_at(25, 80), ' ');
    EXPECT_EQ(attr_at(25, 80), 0x70);
}

TEST_F(Terminal, GuardWaitsForTheCursorToLeaveTheCallersArea) {
    UIFill(24, 1, 25, 80, '#', 0x4F);
    UICursorMove(23, 80);
    TDAnsiEmulate('x'); // wraps within the caller's area: no guard
    EXPECT_EQ(UICursorRow(), 23);
    // A redrawn status bar would have replaced the # signs.
    EXPECT_EQ(row_text(24), std::string(80, '#'));
}

TEST_F(Terminal, CharacterCodeTakesTheLowEightBits) {
    UICursorMove(2, 2);
    // 256 + 27 has ESC in its low byte. It must start a sequence, so that the cursor moves five
    // columns from 2 to 7 and no glyph is shown.
    TDAnsiEmulate((int16_t)(256 + 27)); // ESC with a key's high byte
    TDAnsiString("[5C");
    // 0xCD sign-extended is -51; its low eight bits are 0xCD again.
    TDAnsiEmulate((int16_t)(int8_t)0xCD); // a sign-extended byte
    EXPECT_EQ(ch_at(2, 7), 0xCD);
    EXPECT_EQ(UICursorColumn(), 8);
}

TEST_F(Terminal, BellRingsOnTheLocalConsoleOnly) {
    UICursorMove(3, 3);
    ::testing::internal::CaptureStdout();
    TDAnsiEmulate(7);
    // Pushes out what DOS output may still hold, so that the bell is there when the capture is
    // read.
    dos_fflush(dos_stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\a");
    EXPECT_EQ(ch_at(3, 3), ' ');
    EXPECT_EQ(UICursorColumn(), 3);
}

TEST(ParseNumber, ReadsDigitsInSixteenBits) {
    struct row {
        const char *text;
        // next is the index just past the digits. Reading starts at 2, behind ESC and the bracket,
        // so "12" ends at 4, and with no digits the value is 0 and next stays 2. 65535 comes back
        // as -1 in a signed 16-bit number.
        int value, next;
    } rows[] = {
        {"\x1b[12;3H", 12, 4}, {"\x1b[;3H", 0, 2},  {"\x1b[65535A", -1, 7},
        {"\x1b[65537A", 1, 7}, {"\x1b[007m", 7, 5},
    };
    for (const row &r : rows) {
        // Clears the digits of the row before, which could otherwise follow a shorter text.
        std::memset(buffer, 0, sizeof buffer);
        std::memcpy(buffer, r.text, std::strlen(r.text));
        // No row expects -99, so a result that was never written can't pass.
        int16_t v = -99;
        // The message skips the first byte, so that no ESC is printed to the terminal.
        EXPECT_EQ(TDParseNumber(2, &v), r.next) << r.text + 1;
        EXPECT_EQ(v, r.value) << r.text + 1;
    }
}

} // namespace

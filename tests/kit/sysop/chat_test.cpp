// The split-screen chat of an ANSI caller: the panes, their wrap and scroll, and which side's
// keys land where.
#include <string>

#include "fixture.h"

using namespace sysop_test;

namespace {

// Plays scripts of sysop and caller keys into TDChat and reads the screen back. chat_on delivers
// the steps 50 ms apart on the virtual clock while the chat runs, and returns -1 if it ended
// normally or the exit code if the program ended. The panes have to be looked at from a check
// step, because leaving the chat puts the earlier screen back. Scripts close with this sysop's
// Esc, which ends the chat. Tests with a caller's side call remote first, since caller steps need
// its line.
const std::vector<step> esc = sysop_types("\x1b");

struct SplitChat : Sysop {
    void SetUp() override {
        Sysop::SetUp();
        // The door's screen before the chat, and where its cursor and colours were.
        for (int r = 1; r <= 23; r++)
            for (int c = 1; c <= 80; c++)
                UIFillOne((int16_t)r, (int16_t)c, (uint8_t)('a' + (r + c) % 26), (int16_t)(r % 7 + 1));
        TDSetColor(3, 1);
        UICursorMove(4, 9);
    }
};

TEST_F(SplitChat, OpensTwoPanesAndEndsWithTheScreenAsItWas) {
    // Set inside the check, so a script that never got that far cannot pass unnoticed.
    bool checked = false;
    int code = chat_on(sysop_types("Hi") + check([&] {
                           checked = true;
                           EXPECT_EQ(chat, 1);
                           std::string divider = row_text(11);
                           EXPECT_EQ(divider.substr(32, 13), "[ Chat Mode ]");
                           for (int c = 1; c <= 80; c++) {
                               SCOPED_TRACE("column " + std::to_string(c));
                               if (c < 33 || c > 45) {
                                   EXPECT_EQ(ch_at(11, c), 205);
                               }
                               // The 13 characters of the title fill columns 33 to 45. The
                               // brackets at both ends keep the divider's 14 and only the text
                               // between them is 10.
                               EXPECT_EQ(attr_at(11, c), c >= 34 && c <= 44 ? 10 : 14);
                           }
                           EXPECT_EQ(row_trimmed(1), "Hi");
                           EXPECT_EQ(attr_at(1, 1), 15);
                           for (int r : {2, 10, 12, 21, 22, 23})
                               EXPECT_EQ(row_trimmed(r), "") << "row " << r;
                           EXPECT_EQ(row_text(24, 2, 13), "Ada Lovelace");
                       }) +
                       esc);

    EXPECT_EQ(code, -1);
    EXPECT_TRUE(checked);
    EXPECT_EQ(chat, 0);
    for (int r = 1; r <= 22; r++)
        for (int c = 1; c <= 80; c++)
            ASSERT_EQ(ch_at(r, c), (uint8_t)('a' + (r + c) % 26)) << r << "," << c;
    // The fill gave row 5 the colour 5 % 7 + 1 = 6.
    EXPECT_EQ(attr_at(5, 5), 6);
    EXPECT_EQ(UIFore, 3);
    EXPECT_EQ(UIBack, 1);
    EXPECT_EQ(UICursorRow(), 4);
    EXPECT_EQ(UICursorColumn(), 9);
}

TEST_F(SplitChat, FullLineWrapsAtItsLastWord) {
    std::string a70(70, 'a'), x78(78, 'x'), x79(79, 'x');
    struct row {
        const char *name;
        // A line holds 79 characters. In the first row 70 a's, a blank and 8 b's fill it, so the c
        // takes its whole word down. A blank that would be the 80th character is dropped, not
        // carried. The literal is split before the d, which would otherwise count as a digit of
        // the hex escape.
        std::string typed, first, second;
    } rows[] = {
        {"word carried", a70 + " bbbbbbbb" + "c", a70, "bbbbbbbbc"},
        {"no blank", x79 + "y", x79, "y"},
        {"blank at column 79", x78 + " y", x78, "y"},
        {"blank at column 80", x79 + " y", x79, "y"},
        {"backspace and DEL",
         "ab\bc\x7f"
         "d",
         "ad", ""},
        {"backspace at column 1", "a\r\bz", "a", "z"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts on a fresh call, so text of the row before is not read back.
        SetUp();
        std::string first, second;
        chat_on(sysop_types(r.typed) + check([&] {
                    first = row_trimmed(1);
                    second = row_trimmed(2);
                }) +
                esc);
        EXPECT_EQ(first, r.first);
        EXPECT_EQ(second, r.second);
    }
}

std::vector<step> lines(std::vector<step> (*side)(const std::string &), const char *prefix, int n) {
    std::vector<step> s;
    for (int i = 1; i <= n; i++)
        s = s + side(prefix + std::to_string(i) + (i < n ? "\r" : ""));
    return s;
}

TEST_F(SplitChat, EleventhLineKeepsThePanesLastFourLines) {
    remote(1);
    std::vector<std::string> shown;
    chat_on(lines(sysop_types, "S", 11) + lines(caller_types, "C", 11) + check([&] {
                for (int r = 1; r <= 23; r++)
                    shown.push_back(row_trimmed(r));
                EXPECT_EQ(attr_at(1, 1), 15);
                EXPECT_EQ(attr_at(12, 1), 11);
            }) +
            esc);
    // An assert, because the loop below indexes up to shown[20].
    ASSERT_EQ(shown.size(), 23u);
    const char *expected[] = {"S7", "S8", "S9", "S10", "S11", "", "", "", "", ""};
    for (int r = 0; r < 10; r++) {
        EXPECT_EQ(shown[r], expected[r]) << "row " << r + 1;
        EXPECT_EQ(shown[r + 11], std::string(expected[r]).empty() ? "" : "C" + std::string(expected[r] + 1))
            << "row " << r + 12;
    }
    EXPECT_NE(shown[10].find("[ Chat Mode ]"), std::string::npos);
    // The caller's screen was told the same: the scroll sends the kept lines again.
    std::string s = sent();
    // S7 and 78 blanks make 80 columns, so the next row follows straight on.
    EXPECT_NE(s.find(std::string("S7") + std::string(78, ' ') + "S8"), std::string::npos);
    EXPECT_NE(s.find(std::string("C7") + std::string(78, ' ') + "C8"), std::string::npos);
}

TEST_F(SplitChat, EachSidesKeysGoToItsOwnPane) {
    remote(1);
    int minutes = TDMinutesLeft;
    std::string sysop_row, caller_row;
    int code = chat_on(sysop_types("S") + caller_types("c") +
                       // A sysop key acted on, then a caller's Esc: it must neither end
                       // the chat nor land in the sysop's pane.
                       sysop_key(SCAN_F7) + caller_types("\x1bx") + sysop_types("T") + check([&] {
                           sysop_row = row_trimmed(1);
                           caller_row = row_trimmed(12);
                       }) +
                       esc);
    EXPECT_EQ(code, -1);
    // The whole script was used up, so it was the final sysop Esc that ended the chat and not the
    // caller's.
    EXPECT_TRUE(played());
    EXPECT_EQ(sysop_row, "ST");
    EXPECT_EQ(caller_row, "c\x1bx");
    EXPECT_EQ(TDMinutesLeft, minutes + 5);
    EXPECT_EQ(chat, 0);
}

// Today's terminals take a form feed as a line feed: the caller's screen is cleared with
// ESC[2J and the cursor sent home, before the divider is drawn at row 11.
TEST_F(SplitChat, ClearsTheCallersScreenWithTheCursorHome) {
    remote(1);
    std::string opening;
    std::vector<std::string> shown;
    chat_on(check([&] {
                opening = sent();
                for (int r = 1; r <= 23; r++)
                    shown.push_back(row_trimmed(r));
            }) +
            esc);
    EXPECT_EQ(opening.rfind("\x1b[2J\x1b[H\x1b[11;1H", 0), 0u) << opening;
    EXPECT_EQ(sent().find('\f'), std::string::npos);
    ASSERT_EQ(shown.size(), 23u);
    for (int r = 1; r <= 23; r++) {
        if (r != 11) {
            EXPECT_EQ(shown[r - 1], "") << "row " << r;
        }
    }
}

// The caller hanging up ends the program even while neither side types.
TEST_F(SplitChat, CarrierLostEndsTheProgram) {
    remote(1);
    // The failing check comes 50 ms after the hang-up, so the chat must notice the lost carrier
    // between two steps, with no key to wake it.
    int code = chat_on(sysop_types("a") + caller_types("b") + std::vector<step>{{step::HANG_UP}} +
                       check([] { ADD_FAILURE() << "the chat went on without a carrier"; }) + esc);
    EXPECT_EQ(code, 0);
}

TEST_F(SplitChat, FTenInsideTheChatIsIgnored) {
    std::string first;
    int code = chat_on(sysop_types("a") + sysop_key(SCAN_F10) + sysop_types("b") +
                       check([&] { first = row_trimmed(1); }) + esc);
    // -1 shows that the chat ended by Esc and the program did not exit.
    EXPECT_EQ(code, -1);
    EXPECT_EQ(first, "ab");
}

} // namespace

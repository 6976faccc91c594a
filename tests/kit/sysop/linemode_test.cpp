// The chat of a caller without ANSI: one running text that both sides write into, its wrap
// at the last word, and the screen given back up to where the cursor was.
#include <string>

#include "fixture.h"

using namespace sysop_test;

namespace {

// The chat's announcement ends in a line end as well, so the running text opens on row 3, and row
// 4 takes what wraps.
const std::string entered = "\n\rChat mode entered..........\n\r";

struct LineChat : Sysop {
    void SetUp() override {
        Sysop::SetUp();
        remote(0);
    }
    // What the caller received after the chat's opening line.
    std::string during() const {
        std::string s = sent();
        size_t at = s.find(entered);
        // With no announcement in the output, all of it is returned, so a failed comparison shows
        // what was sent instead.
        return at == std::string::npos ? s : s.substr(at + entered.size());
    }
};

TEST_F(LineChat, FullRowCarriesItsLastWordToTheNextLine) {
    std::string a69(69, 'a'), b9(9, 'b');
    std::string erase9;
    for (int i = 0; i < 9; i++)
        erase9 += "\b \b";
    struct row {
        const char *name;
        // In the first row, 69 a's, a blank and nine b's fill columns 1 to 79. The c would land in
        // column 80, so the b's are rubbed out one by one, a line end is sent and the word is
        // written again with its c.
        std::string typed, sent, first, second;
    } rows[] = {
        {"last blank at column 70", a69 + " " + b9 + "c", a69 + " " + b9 + erase9 + " \n\r" + b9 + "c", a69,
         b9 + "c"},
        // A blank in column 1 does not count; the new character fills column 80 and wraps.
        {"blank only at column 1", " " + std::string(78, 'x') + "y", " " + std::string(78, 'x') + "y",
         " " + std::string(78, 'x') + "y", ""},
        {"blank typed at column 80", std::string(79, 'x') + " z", std::string(79, 'x') + " z",
         std::string(79, 'x'), "z"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        std::string so_far, first, second;
        // The check step runs before Esc, while the chat is still open. Ending the chat repaints
        // the screen, so rows read after chat_on would no longer show the chat.
        chat_on(sysop_types(r.typed) + check([&] {
                    so_far = during();
                    first = row_trimmed(3);
                    second = row_trimmed(4);
                }) +
                sysop_types("\x1b"));
        EXPECT_EQ(so_far, r.sent);
        EXPECT_EQ(first, r.first);
        EXPECT_EQ(second, r.second);
    }
}

TEST_F(LineChat, KeysOfBothSides) {
    struct row {
        const char *name;
        std::vector<step> keys;
        std::string sent;
    } rows[] = {
        {"sysop's Enter", sysop_types("a\r"), "a\n\r\n\r"},
        {"caller's Enter", caller_types("a\r"), "a\n\r\n\r"},
        {"sysop's backspace and DEL", sysop_types("ab\b\x7f"), "ab\b \b\b \b"},
        {"caller's backspace and DEL", caller_types("ab\b\x7f"), "ab\b \b\b \b"},
        {"caller's Esc is a character", caller_types("\x1b[2J"), "\x1b[2J"},
        {"blanks", sysop_types("a ") + caller_types(" b"), "a  b"},
        {"backspace is always sent", sysop_types("\b"), "\b \b"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        std::string so_far;
        int code = chat_on(r.keys + check([&] { so_far = during(); }) + sysop_types("\x1b"));
        // -1 means the chat returned normally; a lost carrier ends the program instead and gives
        // its exit code, 0.
        EXPECT_EQ(code, -1);
        EXPECT_EQ(so_far, r.sent);
    }
}

TEST_F(LineChat, EndsWithTheScreenRepaintedUpToTheCursor) {
    UIFill(1, 1, 23, 80, '.', 7);
    UIOutStr(3, 1, "Your Choice: ");
    UICursorMove(3, 14);
    int code = chat_on(sysop_types("hello\x1b"));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(chat, 0);

    std::string s = sent();
    size_t ended = s.find("\n\rChat mode ended..........\n\r");
    ASSERT_NE(ended, std::string::npos) << s;
    // The search starts at the closing line, so an earlier form feed can't match. If there is
    // none, npos + 1 wraps to 0 and the comparison fails on the whole output.
    std::string repaint = s.substr(s.find('\f', ended) + 1);
    // Rows 1 and 2 give 160 dots without line ends, as 80 characters fill a row. Then come the 13
    // characters of the prompt and the dot under the cursor in column 14. The last three bytes
    // step back onto that dot, blank it and step back again, which leaves the caller's cursor in
    // column 14.
    std::string expected = std::string(160, '.') + "Your Choice: ." + "\b \b";
    EXPECT_EQ(repaint, expected);
    EXPECT_EQ(row_text(3, 1, 13), "Your Choice: ");
    // Row 4 held dots before the chat, but it lies past the cursor and stays blank.
    EXPECT_EQ(row_trimmed(4), "");
    EXPECT_EQ(UICursorRow(), 3);
    EXPECT_EQ(UICursorColumn(), 14);
}

TEST_F(LineChat, CarrierLostEndsTheProgram) {
    int code = chat_on(sysop_types("a") + std::vector<step>{{step::HANG_UP}} +
                       check([] { ADD_FAILURE() << "the chat went on without a carrier"; }));
    EXPECT_EQ(code, 0);
}

} // namespace

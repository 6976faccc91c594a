// Cells taken back from the screen and sent again, and which side a sysop key can come from.
#include <cstring>
#include <string>

#include "fixture.h"

using namespace sysop_test;

namespace {

// A caller's stray bytes leave glyphs of 0 and ESC on the local screen; sent again as they
// stand they would end a text early or start a sequence on the caller's terminal.
TEST_F(Sysop, CellsHoldingZeroOrEscAreSentAgainAsBlanks) {
    remote(1);
    struct row {
        const char *name;
        void (*run)();
        std::string sent; // what must reach the caller, somewhere in what was sent
    } rows[] = {
        {"word carried by the split-screen wrap",
         [] {
             char line[80], word[80];
             memset(line, 'a', 79);
             line[69] = ' ';
             line[72] = 0;
             line[75] = 27;
             line[79] = 0;
             TDChatWrap(line, word, 'z');
             EXPECT_STREQ(word, "aa aa aaaz");
         },
         "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b"},
        {"word carried by the running text",
         [] {
             UIFill(1, 1, 1, 79, 'a', 7);
             UIFillOne(1, 70, ' ', 7);
             UIFillOne(1, 73, 0, 7);
             UIFillOne(1, 76, 27, 7);
             UICursorMove(1, 80);
             TDChatPutch('z');
         },
         " \n\raa aa aaaz"},
        {"rows kept by a pane's scroll",
         [] {
             UIFill(7, 1, 10, 80, 'k', 15);
             UIFillOne(7, 1, 0, 15);
             UIFillOne(10, 80, 27, 15);
             TDChatScroll(15);
         },
         " " + std::string(318, 'k') + " "},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        line->sent.clear();
        r.run();
        std::string s = sent();
        EXPECT_NE(s.find(r.sent), std::string::npos) << s;
        for (size_t i = 0; i < s.size(); i++)
            if (s[i] == 0 || (s[i] == 27 && s[i + 1] != '['))
                ADD_FAILURE() << "byte " << (int)s[i] << " at " << i << " of " << s;
    }
    // A blank typed at the end of a full line is dropped and carries nothing.
    char full[80], word[80];
    memset(full, 'a', 79);
    full[69] = ' ';
    line->sent.clear();
    TDChatWrap(full, word, ' ');
    EXPECT_STREQ(word, "");
    EXPECT_EQ(sent(), "");
}

int procedure_calls;

void count_call() { procedure_calls++; }

int getch() {
    try {
        return TDGetch();
    } catch (const program_exit &e) {
        return -1000 - e.code;
    }
}

TEST_F(Sysop, SysopKeysComeOnlyFromTheLocalKeyboard) {
    remote(1);
    procedure_calls = 0;
    TDDropToDOS = count_call;
    line->feed("\x1b"
               "d\x1b[D");
    const int from_caller[] = {27, 'd', 27, '[', 'D'};
    for (int k : from_caller)
        EXPECT_EQ(getch(), k);
    EXPECT_EQ(procedure_calls, 0);

    bios_key_push(0, SCAN_ALT_D);
    bios_key_push('q', 0);
    EXPECT_EQ(getch(), 'q');
    EXPECT_EQ(procedure_calls, 1);
}

} // namespace

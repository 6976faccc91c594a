// Display files: paging every 22 line feeds, the prompts' answers, and the breakable form.
#include <string>

#include "terminal.h"

#include "../../support/run.h"
#include "kit/display.h"
#include "kit/input.h"
#include "kit/output.h"
#include "tests/support/pc/test_machine.h"

using namespace terminal;

namespace {

struct Display : Terminal {
    std::string dir;
    std::string path;

    void SetUp() override {
        Terminal::SetUp();
        dir = make_temp_dir("terminal-display");
        path = dir + "/Screen.Txt";
    }
    void TearDown() override {
        remove_tree(dir);
        Terminal::TearDown();
    }

    // n lines "line 1" ... with the given line end
    static std::string lines(int n, const char *end = "\r\n") {
        std::string s;
        for (int i = 1; i <= n; i++)
            s += "line " + std::to_string(i) + end;
        return s;
    }
    // Shows the file; false when the program ended (waiting at a prompt that got no answer).
    bool show(const std::string &bytes, bool breakable = false) {
        write_file(path, bytes);
        try {
            if (breakable)
                TDDisplayBreakableFile(path.c_str());
            else
                TDDisplayFile(path.c_str());
        } catch (const program_exit &) {
            return false;
        }
        return true;
    }
    bool on_screen(const std::string &text) { return screen_text(1, 23).find(text) != std::string::npos; }
};

// Keys are typed ahead: each prompt takes keys until its answer, so the keys left over tell
// how many prompts there were; a prompt without an answer waits until the idle limit.
TEST_F(Display, PromptsEveryTwentyTwoLineFeeds) {
    struct row {
        const char *name;
        int lines;
        const char *end;
        const char *typed;
        bool completes;
        int keys_left;
    } rows[] = {
        {"21 lines: no prompt", 21, "\r\n", "x", true, 1},
        {"22 lines: a prompt after the last", 22, "\r\n", "\r", true, 0},
        {"22 lines, no answer", 22, "\r\n", "", false, 0},
        {"bare line feeds page alike", 22, "\n", "\r", true, 0},
        {"carriage returns only: never", 60, "\r", "x", true, 1},
        {"50 lines: two prompts", 50, "\r\n", "\r\r\r", true, 1},
        {"50 lines, one answer", 50, "\r\n", "\r", false, 0},
        {"N at the first: no more prompts", 50, "\r\n", "N\r", true, 1},
        {"n counts as N", 50, "\r\n", "n\r", true, 1},
        {"other keys wait", 22, "\r\n", "xq \x1b\r", true, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        pc_boot_test();
        UIInitialize();
        dos_set_exit_hook(throw_exit);
        push_text(r.typed);
        EXPECT_EQ(show(lines(r.lines, r.end)), r.completes);
        EXPECT_EQ(bios_keys_waiting(), r.keys_left);
    }
}

TEST_F(Display, LocalKeysAboveTwoFiftyFiveNeverCountAsN) {
    bios_key_push(0, 0x4E); // 256 + 78: low byte 'N'
    bios_key_push(0, 0x6E); // 256 + 110: low byte 'n'
    bios_key_push('\r', 0x1C);
    bios_key_push('\r', 0x1C);
    EXPECT_TRUE(show(lines(50)));
    EXPECT_EQ(bios_keys_waiting(), 0) << "both prompts needed their Enter";
}

TEST_F(Display, PromptIsErasedAndTheFileGoesOn) {
    push_text("\r");
    EXPECT_TRUE(show(lines(23)));
    EXPECT_FALSE(on_screen("<N>onstop"));
    EXPECT_TRUE(on_screen("line 23"));
    EXPECT_EQ(UICursorColumn(), 1);
    EXPECT_EQ(row_text(UICursorRow()), std::string(80, ' '));
}

TEST_F(Display, ColourSequencesReachTheScreen) {
    EXPECT_TRUE(show("\x1b[1;33mHello\r\n"));
    EXPECT_EQ(row_text(1, 1, 5), "Hello");
    EXPECT_EQ(attr_at(1, 1), 0x0E);
    EXPECT_EQ(UICursorRow(), 2);
}

TEST_F(Display, MissingFileShowsNothing) {
    TDDisplayFile((dir + "/none.txt").c_str());
    TDDisplayBreakableFile((dir + "/none.txt").c_str());
    for (int r = 1; r <= 23; r++)
        EXPECT_EQ(row_text(r), std::string(80, ' ')) << "row " << r;
    EXPECT_EQ(UICursorRow(), 1);
    EXPECT_EQ(UICursorColumn(), 1);
}

TEST_F(Display, FileIsFoundWithoutRegardToCase) {
    write_file(path, "found\r\n");
    TDDisplayFile((dir + "/SCREEN.TXT").c_str());
    EXPECT_TRUE(on_screen("found"));
}

// ---- The breakable form. Keys arrive at machine times; each empty keyboard poll moves
// the clock on by one microsecond, so showing a short file takes well under a millisecond.

struct Breakable : Display {
    void SetUp() override {
        Display::SetUp();
        clock_set_step_us(1);
    }
};

TEST_F(Breakable, SpaceBarStopsWithALineEndInPlainColours) {
    TDSetColor(12, 0);
    bios_key_push(' ', 0x39);
    EXPECT_TRUE(show("AB\r\nCD\r\n", true));
    EXPECT_EQ(row_text(1, 1, 2), "A ");
    EXPECT_EQ(UICursorRow(), 2);
    EXPECT_EQ(UICursorColumn(), 1);
    EXPECT_EQ(UIFore, 7);
    EXPECT_EQ(UIBack, 0);
}

TEST_F(Breakable, OtherKeyIsSwallowed) {
    bios_key_push('x', 0x2D);
    EXPECT_TRUE(show("AB\r\nCD\r\n", true));
    EXPECT_EQ(row_text(1, 1, 2), "AB");
    EXPECT_EQ(row_text(2, 1, 2), "CD");
    EXPECT_EQ(bios_keys_waiting(), 0);
}

TEST_F(Breakable, SAtThePromptStopsInTheFilesColour) {
    key_at(at_s(0.05), 's', 0x1F);
    EXPECT_TRUE(show("\x1b[1;36m" + lines(30), true));
    EXPECT_TRUE(on_screen("line 22"));
    EXPECT_FALSE(on_screen("line 23"));
    EXPECT_FALSE(on_screen("<S>top"));
    EXPECT_EQ(UIFore, 11) << "no colour change";
    EXPECT_EQ(UICursorColumn(), 1);
}

TEST_F(Breakable, NonstopStillStopsOnTheSpaceBar) {
    key_at(at_s(0.05), 'N', 0x31);
    key_at(at_s(0.06), ' ', 0x39);
    EXPECT_TRUE(show(lines(2000), true));
    EXPECT_FALSE(on_screen("line 2000"));
}

TEST_F(Breakable, EnterAtThePromptGoesOn) {
    key_at(at_s(0.05), '\r', 0x1C);
    EXPECT_TRUE(show(lines(30), true));
    EXPECT_TRUE(on_screen("line 30"));
}

// F7 is carried out by TDGetch, which then waits for one more key; that key is a space here,
// so the display stops there.
TEST_F(Breakable, SysopKeyMidFileIsCarriedOut) {
    bios_key_push(0, SCAN_F7);
    key_at(at_s(0.05), ' ', 0x39);
    EXPECT_TRUE(show("AB\r\nCD\r\n", true));
    EXPECT_EQ(TDMinutesLeft, 65);
    EXPECT_EQ(row_text(1, 1, 2), "A ");
    EXPECT_EQ(UICursorRow(), 2);
}

} // namespace

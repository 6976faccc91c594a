// The drop to DOS: the caller told, the sysop's screen, COMMAND.COM or the door's own
// procedure, the way back to the directory, and both screens repainted afterwards.
#include <filesystem>
#include <string>

#include "fixture.h"

#include "pc/base/settings.h"
#include "pc/dos/con.h"
#include "tests/support/pc/test_machine.h"

using namespace sysop_test;

namespace {

// A macro rather than a constant, so that it joins with the string literals next to it.
#define ESC "\x1b"

// A picture on the caller's rows: letters in changing colours, with a cell holding 0 and one
// holding ESC, as a caller's stray bytes leave them.
uint8_t pattern_ch(int r, int c) {
    if (r == 5 && c == 10)
        return 0;
    if (r == 6 && c == 20)
        return 27;
    // Neighbouring cells differ both along a row and down a column, so a repaint shifted by one
    // cell can't pass.
    return (uint8_t)('A' + (r + c) % 26);
}

// Values run from 1 to 15, so the background is always 0. The colour changes within a row as well
// as between rows, which forces colour changes in the middle of a line.
uint8_t pattern_attr(int r, int c) { return (uint8_t)(1 + (r * 3 + c / 7) % 15); }

void paint_pattern() {
    for (int r = 1; r <= 23; r++)
        for (int c = 1; c <= 80; c++)
            UIFillOne((int16_t)r, (int16_t)c, pattern_ch(r, c), pattern_attr(r, c));
    // The pattern stops at row 23; rows 24 and 25 get the status bar here.
    TDStatusLine();
}

// What the repaint puts back: the pattern with 0 and ESC as blanks, up to row 23 column 78.
std::string repainted_text() {
    std::string s;
    // Full rows add 80 characters each with no line end, so row r starts at offset (r - 1) * 80.
    // The whole text has 22 * 80 + 78 = 1838 characters.
    for (int r = 1; r <= 23; r++)
        for (int c = 1; c <= (r == 23 ? 78 : 80); c++) {
            uint8_t ch = pattern_ch(r, c);
            s += (char)(ch == 0 || ch == 27 ? ' ' : ch);
        }
    return s;
}

// TDDropToDOS takes a plain function without arguments, so the procedure reports back through
// these globals.
int procedure_calls;
std::string screen_in_dos;

void sysop_procedure() {
    procedure_calls++;
    // Read before the fill below, which wipes out the message.
    screen_in_dos = row_text(1, 1, 36);
    // The sysop's work in DOS leaves its traces everywhere on the local screen.
    UIFill(1, 1, 25, 80, 'x', 0x4F);
    UICursorMove(25, 80);
}

struct Shell : Sysop {
    void SetUp() override {
        Sysop::SetUp();
        procedure_calls = 0;
        screen_in_dos.clear();
        con_test_terminal(true);
        paint_pattern();
        TDSetColor(3, 1);
        UICursorMove(7, 12);
    }
};

TEST_F(Shell, RepaintsTheCallersRowsWithTheirColoursAndGoesOnWhereItLeft) {
    TDDropToDOS = sysop_procedure;
    TDShell();

    EXPECT_EQ(procedure_calls, 1);
    EXPECT_EQ(screen_in_dos, "Type EXIT to return to the door.....");
    for (int r = 1; r <= 23; r++)
        for (int c = 1; c <= (r == 23 ? 78 : 80); c++) {
            uint8_t ch = pattern_ch(r, c);
            // The trace names the cell, and the ASSERTs stop at the first wrong one instead of
            // reporting up to 1838 failures.
            SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
            ASSERT_EQ(ch_at(r, c), ch == 0 || ch == 27 ? ' ' : ch);
            ASSERT_EQ(attr_at(r, c), pattern_attr(r, c));
        }
    // These two cells held letters before the shell and come back blank, because the repaint ends
    // at column 78.
    EXPECT_EQ(row_text(23, 79, 80), "  ");
    // The procedure overwrote rows 24 and 25 too, so the name and colour here prove that the
    // status bar was drawn again.
    EXPECT_EQ(row_text(24, 2, 13), "Ada Lovelace");
    EXPECT_EQ(attr_at(24, 1), 0x70);
    EXPECT_EQ(UIFore, 3);
    EXPECT_EQ(UIBack, 1);
    EXPECT_EQ(UICursorRow(), 7);
    EXPECT_EQ(UICursorColumn(), 12);
}

TEST_F(Shell, CallerIsToldAndGetsTheRepaint) {
    struct row {
        const char *name;
        int16_t ansi;
        // What was sent is told, before_repaint, the cells, then after_repaint. With ANSI the tail
        // restores foreground 3 and background 1 as 36 and 44, then moves to row 7, column 12.
        // Without ANSI the cursor can't be placed, so it stays at the end of the text.
        std::string told, before_repaint, after_repaint;
    } rows[] = {
        {"ansi", 1, ESC "[0;1;33;40m\n\rYour sysop has dropped to DOS.....\n\r", ESC "[2J" ESC "[H",
         ESC "[0;36;44m \b" ESC "[7;12H"},
        {"plain", 0, "\n\rYour sysop has dropped to DOS.....\n\r", "\f", " \b"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        remote(r.ansi);
        TDDropToDOS = sysop_procedure;
        TDShell();
        std::string s = sent();

        // rfind with position 0 can only match at the start, which makes it a prefix test. Each
        // part is cut off once it has matched.
        ASSERT_EQ(s.rfind(r.told, 0), 0u) << s;
        s.erase(0, r.told.size());
        ASSERT_EQ(s.rfind(r.before_repaint, 0), 0u) << s;
        s.erase(0, r.before_repaint.size());
        // Without this check the unsigned subtraction below would wrap around on a short text.
        ASSERT_GE(s.size(), r.after_repaint.size());
        EXPECT_EQ(s.substr(s.size() - r.after_repaint.size()), r.after_repaint);
        s.erase(s.size() - r.after_repaint.size());

        // The repaint itself: colour sequences only between cells, never a bare ESC.
        std::string text;
        for (size_t i = 0; i < s.size(); i++) {
            if (s[i] == 27) {
                ASSERT_TRUE(r.ansi) << "colour sent to a caller without ANSI";
                ASSERT_EQ(s[i + 1], '[') << "a bare ESC at " << i;
                // Jumps to the m that ends the colour sequence; the loop's own step then moves
                // past it.
                i = s.find('m', i);
                ASSERT_NE(i, std::string::npos);
            } else {
                text += s[i];
            }
        }
        // Both kinds of caller get the same characters; only the colour sequences differ.
        EXPECT_EQ(text, repainted_text());
        // The line about typing EXIT is for the local screen and must not reach the caller.
        EXPECT_EQ(s.find("EXIT"), std::string::npos);
    }
}

TEST_F(Shell, CommandInterpreterRunsOrFailsQuietly) {
    std::string dir = std::filesystem::temp_directory_path() / "sysop-shell-XXXXXX";
    // mkdtemp writes the real name over the X's in place, so the string has to be modifiable.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::string marker = dir + "/ran";
    struct row {
        const char *name;
        std::string shell;
        bool runs;
    } rows[] = {
        {"no PC_SHELL", "", false},
        {"PC_SHELL", "touch '" + marker + "'", true},
        {"PC_SHELL that fails", "exit 7", false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Removed for each row, so a marker found afterwards was made by that row's command.
        std::filesystem::remove(marker);
        SetUp();
        pc_config.shell = r.shell;
        TDShell();
        EXPECT_EQ(std::filesystem::exists(marker), r.runs);
        EXPECT_EQ(ch_at(1, 1), pattern_ch(1, 1));
        // Offset 21 * 80 is the start of row 22. The repaint is the same whether a command ran,
        // failed or was not set.
        EXPECT_EQ(row_text(22, 1, 80), repainted_text().substr(21 * 80, 80));
        EXPECT_EQ(UICursorRow(), 7);
    }
    pc_config.shell.clear();
    std::filesystem::remove_all(dir);
}

std::string sysop_goes_to;

// A fatal ASSERT is allowed here because the function returns void; it leaves only this function,
// not the test.
void sysop_changes_directory() { ASSERT_EQ(dos_chdir(sysop_goes_to.c_str()), 0); }

std::string current_directory() {
    static char dir[8192];
    return dos_getcurdir(0, dir, sizeof dir) == 0 ? std::string(dir) : std::string("?");
}

TEST(ShellDirectory, ComesBackToTheWholeDirectoryOrStaysWhenItCannotBeRead) {
    std::string root = std::filesystem::temp_directory_path() / "sysop-dir-XXXXXX";
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    // Far deeper than the 80 characters a DOS program would keep.
    std::string deep;
    // Six names of 60 letters and five backslashes make 365 characters.
    for (int i = 0; i < 6; i++)
        deep += (i ? "\\" : "") + std::string(60, (char)('a' + i));
    std::string host_deep = deep;
    for (char &c : host_deep)
        if (c == '\\')
            c = '/';
    std::filesystem::create_directories(root + "/" + host_deep);
    std::filesystem::create_directories(root + "/work");

    struct row {
        const char *name;
        bool known; // the directory before the shell can be told
        std::string after;
    } rows[] = {
        {"deep directory", true, deep},
        // A working directory outside C:'s root: DOS can't name it.
        {"unreadable directory", false, "work"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // The host's working directory is set before the boot, so that DOS starts either inside
        // C:'s root or outside it.
        std::filesystem::current_path(r.known ? root : "/");
        pc_test_config config;
        config.drive_c = root.c_str();
        pc_boot_test(config);
        UIInitialize();
        TDAnsiColor = 0;
        TDBaudRate = 0;
        if (r.known) {
            ASSERT_EQ(dos_chdir(("C:\\" + deep).c_str()), 0);
        }
        // Checks the starting point: "?" confirms that the directory really can't be read in the
        // second row.
        ASSERT_EQ(current_directory(), r.known ? deep : "?");
        sysop_goes_to = "C:\\work";
        TDDropToDOS = sysop_changes_directory;
        TDShell();
        TDDropToDOS = nullptr;
        // Drive 2 is C:, counting from A: as 0.
        EXPECT_EQ(dos_getdisk(), 2);
        // A directory that was read is restored in full. With none to go back to, the sysop's last
        // directory, work, stays current.
        EXPECT_EQ(current_directory(), r.after);
    }
    std::filesystem::remove_all(root);
}

} // namespace

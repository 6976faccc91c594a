// LUMRSET on a real terminal: every screen it clears and writes is on the terminal, whole and
// with the cursor where the program leaves it, before the sysop types a key, on the TERM tmux
// gives its panes and on an xterm.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/tmux.h"

namespace {

// The screen as rows without their trailing blanks, and the empty rows at the bottom left out.
std::vector<std::string> shown_rows(tmux_session &s) {
    std::vector<std::string> rows = s.rows();
    for (std::string &r : rows)
        while (!r.empty() && r.back() == ' ')
            r.pop_back();
    // This runs after the loop above because a row of nothing but blanks counts as empty only once
    // it has been trimmed.
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

// The bar in front makes empty rows visible in a failure message: the rows "" and "a" come out as
// "|" and "|a" on two lines, and a blank screen as no text at all.
std::string joined(const std::vector<std::string> &rows) {
    std::string out;
    for (const std::string &r : rows)
        out += "|" + r + "\n";
    return out;
}

// Waits for the terminal to show exactly these rows with the cursor at column, row (from 0),
// then holds it to that.
void expect_screen(tmux_session &s, const std::vector<std::string> &rows, int col, int row,
                   const char *what) {
    // The position is compared as text, column first: column 25 on row 4 is "25,4".
    std::string cursor = std::to_string(col) + "," + std::to_string(row);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 50 ms for at most ten seconds. The cursor is asked for only when the rows
    // already match, and the wait ends once both are right.
    while (std::chrono::steady_clock::now() < end && (shown_rows(s) != rows || s.cursor() != cursor))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The terminal is read afresh here instead of reusing the last poll, so a screen that moves on
    // right after matching fails too. After a timeout the same two checks report what differs.
    // EXPECT lets the run continue, so one wrong screen doesn't hide the later ones.
    EXPECT_EQ(joined(shown_rows(s)), joined(rows)) << what;
    EXPECT_EQ(s.cursor(), cursor) << what;
}

// Builds the menu as shown_rows would return it, so the two can be compared directly. The values
// come in as the text on the screen, the baud rate included.
std::vector<std::string> menu_rows(const std::string &path, const std::string &bbs, const std::string &sysop,
                                   const std::string &baud, const std::string &output) {
    std::vector<std::string> rows = {"",
                                     "",
                                     "Lumrick! configuration utility",
                                     "",
                                     "",
                                     "        1  Set DOOR.SYS path: " + path,
                                     "        2  Set BBS Name: " + bbs,
                                     "        3  Set SysOp Name: " + sysop,
                                     "        4  Set Locked Baud Rate: " + baud,
                                     "        5  Set Output Filename and Path: " + output,
                                     "        6  Set Filtered Words",
                                     "        7  View Filtered Words",
                                     "        0  Quit and Save",
                                     "",
                                     "",
                                     "Your Choice [ ]"};
    // A value that is still empty leaves its row ending in a blank, as in "Set BBS Name: ".
    // shown_rows cuts that blank from the terminal's rows, so it has to go here too or the first
    // menu would never match.
    for (std::string &r : rows)
        while (!r.empty() && r.back() == ' ')
            r.pop_back();
    return rows;
}

// "Your Choice [" fills columns 0 to 12, which puts the blank at 13, and that row is index 15 in
// menu_rows. A row added to the menu above it moves MENU_ROW.
const int MENU_COL = 13, MENU_ROW = 15; // the blank between the brackets

// Doesn't wait for the program to react; a caller that cares about the resulting screen follows
// with expect_screen.
void choose(tmux_session &s, const std::string &text) {
    s.type(text);
    s.keys("Enter");
}

// Runs one session from an empty directory to the save. The answers pile up, so the order of the
// steps matters: each menu expects the values entered before it, and the files at the end hold
// them all.
void every_choice_on(const std::string &term) {
    std::string dir = make_temp_dir("lumrset-screens");
    {
        // The session lives in its own block, so it is gone before the files are read and the
        // directory it ran in is removed.
        tmux_session s(build_program("lumrset"), dir, {{"TERM", term}});
        ASSERT_TRUE(s.started());

        // Written before anything touched the screen: plain lines on the terminal as it was.
        expect_screen(
            s,
            {"", "DOOR.CFG not created yet.", "LUMRICK.DAT not created yet.", "", "Press enter to continue."},
            25, 4, "start-up");
        s.keys("Enter");
        expect_screen(s, menu_rows("", "", "", "0", ""), MENU_COL, MENU_ROW, "the first menu");

        choose(s, "1");
        // "->" takes columns 0 and 1 and the cursor stands at 3; the blank between them is trimmed
        // from the expected row and shows only in the cursor's column.
        expect_screen(s,
                      {"Please enter the path to door.sys file, including the trailing",
                       "backslash.  Example -> C:\\WILDCAT\\WCWORK\\NODE1\\", "->"},
                      3, 2, "choice 1");
        choose(s, "C:\\BBS\\NODE1\\");
        expect_screen(s, menu_rows("C:\\BBS\\NODE1\\", "", "", "0", ""), MENU_COL, MENU_ROW, "after 1");

        choose(s, "2");
        expect_screen(s, {"Please enter the BBS name.  Example -> Tamberlow BBS", "->"}, 3, 1, "choice 2");
        choose(s, "Test BBS");
        // The menu between an answer and the next choice isn't checked here; the menu after choice
        // 5 shows all four answers at once.
        choose(s, "3");
        expect_screen(s, {"Please enter the SysOp's name.  Example -> Ned Corvell", "->"}, 3, 1, "choice 3");
        choose(s, "Ann Sysop");
        choose(s, "4");
        expect_screen(s,
                      {"Please enter the locked baud rate.  If the rate is not locked,",
                       "enter a 0.  Example -> 57600.", "->"},
                      3, 2, "choice 4");
        choose(s, "38400");
        choose(s, "5");
        expect_screen(s,
                      {"Please enter the path and filename of the output file.",
                       "Example -> C:\\WILDCAT\\DISP\\HELLO4.BBS", "->"},
                      3, 2, "choice 5");
        choose(s, "HELLO4.BBS");
        expect_screen(s, menu_rows("C:\\BBS\\NODE1\\", "Test BBS", "Ann Sysop", "38400", "HELLO4.BBS"),
                      MENU_COL, MENU_ROW, "after 2 to 5");

        choose(s, "6");
        std::vector<std::string> words = {
            "This function will set twenty words which Lumrick! will not allow",
            "to be entered as message text.  If one of these words is entered in",
            "the message body, Lumrick! will inform that the message was",
            "unacceptable and disregard the text.",
            "",
            "Enter words to be filtered out of message text.",
            "To quit before entering all twenty filter words, simply press",
            "enter alone.",
            "Example    Word 1: censored",
            "",
            "Word 1:"};
        // "Word 1:" ends at column 6 and a blank follows, so typing starts at column 8, on the
        // eleventh row.
        expect_screen(s, words, 8, 10, "choice 6");
        choose(s, "darn");
        // The screen isn't cleared between words: the typed word stays in its row and the next
        // prompt goes below it, which moves the cursor from row 10 to row 11.
        words.back() = "Word 1: darn";
        words.push_back("Word 2:");
        expect_screen(s, words, 8, 11, "choice 6, the second word");
        // Enter alone ends the list after one word of the twenty.
        s.keys("Enter");
        expect_screen(s, menu_rows("C:\\BBS\\NODE1\\", "Test BBS", "Ann Sysop", "38400", "HELLO4.BBS"),
                      MENU_COL, MENU_ROW, "after 6");

        choose(s, "7");
        // The word typed as "darn" is listed in capitals, as it is in the saved file below.
        expect_screen(s, {"Word 1: DARN", "", "", "Press enter to continue."}, 25, 3, "choice 7");
        s.keys("Enter");
        expect_screen(s, menu_rows("C:\\BBS\\NODE1\\", "Test BBS", "Ann Sysop", "38400", "HELLO4.BBS"),
                      MENU_COL, MENU_ROW, "after 7");

        choose(s, "9");
        expect_screen(s, menu_rows("C:\\BBS\\NODE1\\", "Test BBS", "Ann Sysop", "38400", "HELLO4.BBS"),
                      MENU_COL, MENU_ROW, "a choice that is none");

        choose(s, "0");
        EXPECT_EQ(s.wait_exit(), 0);
        // The save clears the screen; the terminal keeps it so, the cursor at the top.
        expect_screen(s, {}, 0, 0, "the save");
    }
    // The whole file is compared: CR LF between the lines and none after the last. The output
    // filename isn't in it but opens lumrick.dat.
    EXPECT_EQ(read_file(dir + "/door.cfg"), "GAP\r\nC:\\BBS\\NODE1\\\r\nTest BBS\r\nAnn Sysop\r\n38400");
    std::string dat = read_file(dir + "/lumrick.dat");
    // rfind from position 0 tests only how the file begins; what follows the "~" line is left
    // open.
    EXPECT_EQ(dat.rfind("HELLO4.BBS\r\nDARN\r\n~\r\n", 0), 0u) << dat;
    remove_tree(dir);
}

TEST(LumrsetScreens, EveryChoiceOnTheTerminalsOwnType) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    every_choice_on(TMUX_OWN_TERM);
}

TEST(LumrsetScreens, EveryChoiceOnAnXterm) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    every_choice_on("xterm");
}

} // namespace

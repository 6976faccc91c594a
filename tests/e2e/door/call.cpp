// A whole local call typed on the real terminal console: the screen at the menu, with the
// status bar, and after viewing the quote just written.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run.h"
#include "tests/support/tmux.h"

namespace {

// Each test makes a throwaway node directory, starts the door there in local mode inside a tmux
// session, and plays the caller by waiting for a prompt and then typing the answer. A failed wait
// prints the screen, and the fatal checks stop a call whose later keys would land on the wrong
// prompt. The session lives in an inner block, so it is gone before the directory is removed.
std::string make_node() {
    std::string node = make_temp_dir("door-e2e");
    write_file(node + "/door.cfg", "GAP\r\nC:\\BBS\r\nTest BBS\r\nThe Sysop\r\n0");
    // The first line names the file the longer test reads back at the end, and DARN is the word
    // its first quote trips over.
    std::string words = "HELLO4.BBS\r\nDARN\r\n";
    for (int i = 0; i < 19; ++i)
        words += "~\r\n";
    write_file(node + "/lumrick.dat", words);
    return node;
}

TEST(DoorEndToEnd, LogonPromptInView) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not available";
    std::string node = make_node();
    {
        tmux_session s(build_program("lumgate") + " door.cfg LOCAL", node);
        ASSERT_TRUE(s.started());
        EXPECT_TRUE(s.wait_for("Please enter your name", 5000)) << s.screen();
        s.type("Ann Example");
        s.keys("Enter");
        EXPECT_TRUE(s.wait_for("Your Choice:")) << s.screen();
    }
    remove_tree(node);
}

TEST(DoorEndToEnd, LocalCallOnTheTerminal) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not available";
    std::string node = make_node();
    {
        // The fixed start time makes the heading predictable: 21:05 on 31 December shows as
        // "09:05PM, 12/31/96".
        tmux_session s(build_program("lumgate") + " door.cfg LOCAL", node,
                       {{"PC_CLOCK_START", "1996-12-31T21:05:00"}});
        ASSERT_TRUE(s.started());
        // The name waits in the terminal until the logon reads it.
        s.type("Ann Example");
        s.keys("Enter");

        ASSERT_TRUE(s.wait_for("Your Choice:")) << s.screen();
        std::vector<std::string> rows = s.rows();
        // Rows count from 0, so the two status bar rows below, 23 and 24, need at least 25.
        ASSERT_GE(rows.size(), 25u) << s.screen();
        EXPECT_NE(s.screen().find("(C)reate a Quote"), std::string::npos) << s.screen();
        EXPECT_NE(s.screen().find("(60 minutes left) Your Choice:"), std::string::npos) << s.screen();
        EXPECT_EQ(rows[23].substr(1, 11), "Ann Example") << rows[23];
        EXPECT_EQ(rows[24].substr(51, 7), "(LOCAL)") << rows[24];

        s.type("c");
        ASSERT_TRUE(s.wait_for("Your choice :")) << s.screen();
        s.type("n");
        ASSERT_TRUE(s.wait_for("Press enter alone to quit.")) << s.screen();
        // The listed word is in capitals and this one is not, so the refusal also shows that case
        // is ignored.
        s.type("Darn it all.");
        s.keys("Enter");
        ASSERT_TRUE(s.wait_for("Message deemed unacceptable.")) << s.screen();
        ASSERT_TRUE(s.wait_for("Press enter to continue.")) << s.screen();
        s.keys("Enter");

        ASSERT_TRUE(s.wait_for("Your Choice:")) << s.screen();
        s.type("c");
        ASSERT_TRUE(s.wait_for("Your choice :")) << s.screen();
        s.type("n");
        ASSERT_TRUE(s.wait_for("Press enter alone to quit.")) << s.screen();
        s.type("Carpe diem");
        s.keys("Enter");
        ASSERT_TRUE(s.wait_for("Carpe diem")) << s.screen();
        s.keys("Enter");
        ASSERT_TRUE(s.wait_for("Save this message? (Y/N)")) << s.screen();
        s.type("y");
        ASSERT_TRUE(s.wait_for("Press enter to continue.")) << s.screen();
        s.keys("Enter");

        ASSERT_TRUE(s.wait_for("Your Choice:")) << s.screen();
        s.type("v");
        ASSERT_TRUE(s.wait_for("At 09:05PM, 12/31/96, Ann Example wrote:")) << s.screen();
        rows = s.rows();
        // The heading is searched for, not expected on a fixed row. If it is missing, the index
        // stops at the row count and the bounds check fails before any row is read.
        size_t heading = 0;
        while (heading < rows.size() && rows[heading].find("wrote:") == std::string::npos)
            ++heading;
        ASSERT_LT(heading + 2, rows.size());
        EXPECT_EQ(rows[heading + 2].rfind("Carpe diem", 0), 0u) << s.screen();
        EXPECT_EQ(rows[23].substr(1, 11), "Ann Example") << rows[23];
        ASSERT_TRUE(s.wait_for("Press enter to continue.")) << s.screen();
        s.keys("Enter");

        ASSERT_TRUE(s.wait_for("Your Choice:")) << s.screen();
        s.type("x");
        ASSERT_TRUE(s.wait_for("Sorry, Ann, that was not a valid option.")) << s.screen();
        s.keys("Enter");
        ASSERT_TRUE(s.wait_for("Your Choice:")) << s.screen();
        s.type("q");
        ASSERT_TRUE(s.wait_for("Now returning to Test BBS.")) << s.screen();
        // Waiting for the exit first means the screen is captured after the door's last output.
        EXPECT_EQ(s.wait_exit(15000), 0);
        // The exit routine's clear is the last screen: it stays, the cursor at the top left.
        std::string after = s.screen();
        EXPECT_EQ(after.find_first_not_of(" \n"), std::string::npos) << after;
        EXPECT_EQ(s.cursor(), "0,0");
    }
    // On disk the quote carries a @0E@ prefix, which the viewed row, starting directly with the
    // text, does not show.
    EXPECT_NE(read_file(node + "/HELLO4.BBS").find("@0E@Carpe diem\r\n"), std::string::npos);
    remove_tree(node);
}

} // namespace

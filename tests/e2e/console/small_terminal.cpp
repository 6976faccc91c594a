// On a terminal smaller than the local screen the sysop is told once what it needs: in the
// diagnostics and on the terminal's last row, which is the screen's again at the next key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/tmux.h"

namespace {

// The search resumes one character after each hit, so overlapping matches count as well: "aa" is
// found twice in "aaa".
int count(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(SmallTerminal, LumrsetSaysOnceWhatTheScreenNeeds) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    std::string dir = make_temp_dir("small-terminal");
    std::string log = dir + "/diag.log";
    // The width is enough here and the height is one row short. The same string is looked for on
    // the screen and in the log, so both must carry identical wording.
    const std::string said = "The local screen needs 80 \u00D7 25; this terminal is 80 \u00D7 24.";
    {
        tmux_session s(build_program("lumrset"), dir, {{"PC_LOG", log}}, 80, 24);
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.wait_for("Press enter to continue.")) << s.screen();
        // Waiting for the prompt first gives this check its meaning: the start-up text is already
        // up, and the notice still isn't.
        EXPECT_EQ(s.screen().find(said), std::string::npos) << "nothing is said before the screen is used";
        s.keys("Enter");
        ASSERT_TRUE(s.wait_for(said)) << s.screen();
        EXPECT_EQ(s.rows().back(), said) << s.screen();
        // The menu ends on row 15, so the notice on the last row, 23, covers none of it.
        EXPECT_NE(s.screen().find("Your Choice [ ]"), std::string::npos) << s.screen();
        s.type("7");
        s.keys("Enter");
        ASSERT_TRUE(s.wait_for("Press enter to continue.")) << s.screen();
        EXPECT_EQ(s.screen().find(said), std::string::npos) << "a key gives the row back\n" << s.screen();
        s.keys("Enter");
        // Back at the menu the terminal is as small as before, so this is where a repeated notice
        // would show.
        ASSERT_TRUE(s.wait_for("Your Choice [ ]")) << s.screen();
        EXPECT_EQ(s.screen().find(said), std::string::npos) << "said once\n" << s.screen();
        s.type("0");
        s.keys("Enter");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    std::string logged = read_file(log);
    // Read after the program has exited; a notice logged again at a later screen would make this
    // 2.
    EXPECT_EQ(count(logged, said), 1) << logged;
    remove_tree(dir);
}

// The opposite case to the test above: 25 rows are enough, but a column is missing.
TEST(SmallTerminal, TheDoorSaysItOnANarrowTerminal) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    std::string node = copy_sample_node("small-door");
    std::string log = node + "/diag.log";
    const std::string said = "The local screen needs 80 \u00D7 25; this terminal is 79 \u00D7 25.";
    {
        tmux_session s(build_program("lumgate") + " door.cfg LOCAL", node, {{"PC_LOG", log}}, 79, 25);
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.wait_for("Please enter your name")) << s.screen();
        s.type("Ann Example");
        s.keys("Enter");
        // The notice is awaited only after the name is entered, once the door has gone past its
        // first prompt.
        ASSERT_TRUE(s.wait_for(said)) << s.screen();
        EXPECT_EQ(s.rows().back(), said) << s.screen();
        s.keys("F9");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    std::string logged = read_file(log);
    EXPECT_EQ(count(logged, said), 1) << logged;
    remove_tree(node);
}

} // namespace

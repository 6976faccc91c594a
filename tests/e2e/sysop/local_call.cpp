// The sysop's keys on the real terminal console during a local call: the key list, time
// given, the split-screen chat, and a drop to a shell with the door's screen coming back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/tmux.h"

namespace {

// Home as an xterm sends it; tmux's own Home key sends the vt220 form, which the console
// takes as Home too.
const char *const xterm_home_key = "\x1bOH";

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(SysopKeys, OnTheConsoleDuringALocalCall) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not available";
    std::string node = copy_sample_node("sysop-e2e");
    // The sysop's shell: it shows itself, waits for a line and leaves it in a file.
    write_file(node + "/shell.sh", "echo SHELL-RAN; read answer; echo \"$answer\" > '" + node + "/marker'\n");

    {
        tmux_session s(
            build_program("lumgate") + " door.cfg LOCAL", node,
            {{"PC_CLOCK_START", "1996-12-31T21:05:00"}, {"PC_SHELL", "sh '" + node + "/shell.sh'"}});
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.wait_for("Please enter your name")) << s.screen();
        s.type("Ann Example");
        s.keys("Enter");
        ASSERT_TRUE(s.wait_for("Your Choice:")) << s.screen();
        ASSERT_TRUE(s.wait_for("Time Left:  60")) << s.screen();

        s.keys("Home");
        ASSERT_TRUE(s.wait_for("[F6] Take 5 Minutes")) << s.screen();
        std::vector<std::string> rows = s.rows();
        ASSERT_GE(rows.size(), 25u);
        EXPECT_TRUE(contains(rows[23], "[ALT]+[D] Drop To DOS")) << rows[23];
        EXPECT_TRUE(contains(rows[24], "[F10] Chat Mode")) << rows[24];
        EXPECT_FALSE(contains(s.screen(), "Time Left")) << s.screen();
        s.type(xterm_home_key);
        ASSERT_TRUE(s.wait_for("Time Left:  60")) << s.screen();
        EXPECT_FALSE(contains(s.screen(), "[F6]")) << s.screen();

        s.keys("F7");
        ASSERT_TRUE(s.wait_for("Time Left:  65")) << s.screen();

        s.keys("F10");
        ASSERT_TRUE(s.wait_for("[ Chat Mode ]")) << s.screen();
        rows = s.rows();
        std::string lines;
        for (int i = 0; i < 32; i++)
            lines += "\u2550"; // the double horizontal line as the terminal shows it
        EXPECT_EQ(rows[10].rfind(lines + "[ Chat Mode ]" + lines.substr(0, 3), 0), 0u) << s.screen();
        EXPECT_FALSE(contains(s.screen(), "Your Choice:")) << s.screen();
        s.type("hello from the sysop");
        ASSERT_TRUE(s.wait_for("hello from the sysop")) << s.screen();
        EXPECT_EQ(s.rows()[0].rfind("hello from the sysop", 0), 0u) << s.screen();
        s.keys("Escape");
        ASSERT_TRUE(s.wait_for("Your Choice:")) << s.screen();
        EXPECT_FALSE(contains(s.screen(), "[ Chat Mode ]")) << s.screen();
        EXPECT_TRUE(contains(s.screen(), "(C)reate a Quote")) << s.screen();

        s.keys("M-d");
        ASSERT_TRUE(s.wait_for("SHELL-RAN")) << s.screen();
        EXPECT_TRUE(contains(s.screen(), "Type EXIT to return to the door.....")) << s.screen();
        s.type("back again");
        s.keys("Enter");
        ASSERT_TRUE(s.wait_for("(C)reate a Quote")) << s.screen();
        ASSERT_TRUE(s.wait_for("Your Choice:")) << s.screen();
        EXPECT_FALSE(contains(s.screen(), "SHELL-RAN")) << s.screen();
        EXPECT_TRUE(s.wait_for("Time Left:  65")) << s.screen();
        EXPECT_EQ(read_file(node + "/marker"), "back again\n");

        // The door goes on as before.
        s.type("q");
        ASSERT_TRUE(s.wait_for("Now returning to")) << s.screen();
        EXPECT_EQ(s.wait_exit(15000), 0);
    }
    remove_tree(node);
}

} // namespace

// The local screen in a locale without UTF-8 (the POSIX locale of a fresh system or a
// container, LANG unset or C): frames in the terminal's own line set, double lines as single
// ones, and "?" for a glyph the terminal can't show, never bytes it would show as junk.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/tmux.h"

namespace {

// Waits until a drawn row holds text; the rows then.
std::vector<std::string> drawn_once(tmux_session &s, const std::string &text) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        std::vector<std::string> rows = s.drawn_rows();
        for (const std::string &r : rows)
            if (r.find(text) != std::string::npos)
                return rows;
        if (std::chrono::steady_clock::now() > end)
            return rows;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string joined(const std::vector<std::string> &rows) {
    std::string out;
    for (const std::string &r : rows)
        out += r + "\n";
    return out;
}

TEST(PosixLocale, FramesInTheLineSetAndAQuestionMarkForTheRest) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    std::string dir = make_temp_dir("posix-screen");
    tmux_session t(probe_program("console_probe"), dir, {{"LANG", "C"}});
    ASSERT_TRUE(t.started());
    std::vector<std::string> rows = drawn_once(t, "press keys");
    ASSERT_GE(rows.size(), 3u) << joined(rows);
    // C9 CD CD BB (a double frame) and 03 (a heart, in no line set).
    EXPECT_EQ(rows[1].rfind("\u250C\u2500\u2500\u2510 bright", 0), 0u) << joined(rows);
    EXPECT_NE(rows[1].find("     ? heart"), std::string::npos) << joined(rows);
    t.keys("Escape");
    t.keys("Escape");
    t.keys("Escape");
    EXPECT_EQ(t.wait_exit(), 0);
    remove_tree(dir);
}

TEST(PosixLocale, TheDoorsMenuBoxWithLangUnset) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    std::string node = copy_sample_node("posix-door");
    {
        // An empty LANG is no LANG: the POSIX locale.
        tmux_session s(build_program("lumgate") + " door.cfg LOCAL", node, {{"LANG", ""}});
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.wait_for("Please enter your name")) << s.screen();
        s.type("Ann Example");
        s.keys("Enter");
        std::vector<std::string> rows = drawn_once(s, "Your Choice:");
        ASSERT_GE(rows.size(), 6u) << joined(rows);
        std::string line;
        for (int i = 0; i < 12; i++)
            line += "\u2500";
        EXPECT_EQ(rows[3], std::string(33, ' ') + "\u250C" + line + "\u2510") << joined(rows);
        EXPECT_EQ(rows[4], std::string(33, ' ') + "\u2502  Lumrick!  \u2502") << joined(rows);
        EXPECT_EQ(rows[5], std::string(33, ' ') + "\u2514" + line + "\u2518") << joined(rows);
        s.keys("F9");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    remove_tree(node);
}

} // namespace

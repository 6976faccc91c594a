// What the machine does when the sysop's terminal can't show the local screen.
#include <gtest/gtest.h>

#include <string>

#include "pc/firmware/term_check.h"

namespace {

TEST(ConsoleCheck, DecisionTable) {
    struct {
        bool wanted, usable, line_active, stdio_taken;
        term_check expect;
    } cases[] = {
        {false, false, false, false, TERM_CHECK_NONE},  // no terminal, or PC_CONSOLE=none
        {true, true, false, false, TERM_CHECK_NONE},    // a terminal the console can draw on
        {true, false, false, false, TERM_CHECK_REFUSE}, // a local call would run blind
        {true, false, true, false, TERM_CHECK_NOTE},    // a remote call on another line
        {true, false, true, true, TERM_CHECK_DIAGNOSE}, // the terminal is the caller's
        {false, false, true, true, TERM_CHECK_NONE},    // a BBS's PC_CONSOLE=none
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.expect, term_check_decide(c.wanted, c.usable, c.line_active, c.stdio_taken))
            << c.wanted << c.usable << c.line_active << c.stdio_taken;
}

TEST(ConsoleCheck, TheReasonNamesTerm) {
    char text[256];
    EXPECT_NE(
        std::string(term_check_reason(TERM_CHECK_REFUSE, nullptr, text, sizeof text)).find("TERM is not set"),
        std::string::npos);
    EXPECT_NE(std::string(term_check_reason(TERM_CHECK_NOTE, "dumb", text, sizeof text)).find("TERM=dumb"),
              std::string::npos);
    EXPECT_NE(std::string(text).find("local screen is off"), std::string::npos) << text;
}

} // namespace

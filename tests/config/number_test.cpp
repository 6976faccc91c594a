// How LUMRSET reads a number from one line of the sysop's input.
#include <gtest/gtest.h>

#include "config/input.h"

namespace {

// Runs parse_number over a table of lines and checks its three results together: the status, the
// 32-bit value and the flag that says whether the number fits in 16 bits. Value and flag are
// compared only for lines that hold a number; for the others the value must stay as the caller set
// it.
TEST(Number, ALineStartingWithANumber) {
    struct Case {
        const char *line;
        number_status status;
        int32_t value;
        bool fits16;
    };
    const Case cases[] = {
        {"7", NUMBER_READ, 7, true},
        {"  \t42 and more", NUMBER_READ, 42, true},
        {"-1", NUMBER_READ, -1, true},
        {"+3", NUMBER_READ, 3, true},
        {"0", NUMBER_READ, 0, true},
        {"32767", NUMBER_READ, 32767, true},
        {"-32768", NUMBER_READ, -32768, true},
        {"32768", NUMBER_READ, 32768, false},
        {"65537", NUMBER_READ, 65537, false},
        {"-65536", NUMBER_READ, -65536, false},
        {"000000000005", NUMBER_READ, 5, true},
        {"4294967297", NUMBER_READ, 1, false}, // wraps to 1 in 32 bits: still out of range
        {"115200", NUMBER_READ, 115200, false},
        {"12abc", NUMBER_READ, 12, true},
        {"abc", NOT_A_NUMBER, 0, false},
        {"-", NOT_A_NUMBER, 0, false},
        {"- 5", NOT_A_NUMBER, 0, false},
        {"x 1", NOT_A_NUMBER, 0, false},
        {"", BLANK_LINE, 0, false},
        {" \t ", BLANK_LINE, 0, false},
    };
    for (const Case &c : cases) {
        // No case expects -999, so a value that was not written shows up as a failure.
        int32_t value = -999;
        // Starts as the opposite of the expected flag, so a call that leaves it alone fails the
        // case.
        bool fits16 = !c.fits16;
        EXPECT_EQ(parse_number(c.line, &value, &fits16), c.status) << '"' << c.line << '"';
        if (c.status == NUMBER_READ) {
            EXPECT_EQ(value, c.value) << '"' << c.line << '"';
            EXPECT_EQ(fits16, c.fits16) << '"' << c.line << '"';
        } else {
            EXPECT_EQ(value, -999) << '"' << c.line << '"';
        }
    }
}

} // namespace

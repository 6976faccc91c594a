// The status bar: where each text stands in both modes.
#include <string>

#include "terminal.h"

#include "kit/status.h"

using namespace terminal;

namespace {

// Draws the bar with TDStatusLine and reads rows 24 and 25 back from the screen, after changing
// the globals that the bar is made from.
struct Status : Terminal {
    // The text at row, col of the status bar, as long as expected.
    std::string at(int row, int col, const std::string &expected) {
        // The last column is inclusive: 12 characters from column 2 end at column 13.
        return row_text(row, col, col + (int)expected.size() - 1);
    }
};

TEST_F(Status, CallDataOnALocalCall) {
    TDStatusLine();
    EXPECT_EQ(at(24, 2, "Ada Lovelace"), "Ada Lovelace");
    EXPECT_EQ(at(24, 34, "Lumrick Quote"), "Lumrick Quote") << "13 characters centred on 40";
    // The times are 14 characters wide with the number right-aligned, so they fill columns 66 to
    // 79 and leave column 80 blank.
    EXPECT_EQ(at(24, 66, "Time On  :   0"), "Time On  :   0");
    EXPECT_EQ(at(25, 2, "Security Level: 30"), "Security Level: 30");
    EXPECT_EQ(at(25, 33, "[HOME] For Help"), "[HOME] For Help");
    EXPECT_EQ(at(25, 52, "(LOCAL)"), "(LOCAL)");
    EXPECT_EQ(at(25, 66, "Time Left:  60"), "Time Left:  60");
    EXPECT_EQ(ch_at(24, 1), ' ');
    EXPECT_EQ(ch_at(25, 80), ' ');
    for (int r = 24; r <= 25; r++)
        for (int c = 1; c <= 80; c++)
            ASSERT_EQ(attr_at(r, c), 0x70) << r << "," << c;
}

// The text starts at 55 minus half its length, rounded down: "(LOCAL)" has 7 characters, so 55 - 3
// = 52, and "(19200F)" has 8, so 55 - 4 = 51. The F marks a FOSSIL driver, but a rate of 0 shows
// as local with or without one.
TEST_F(Status, SpeedTextIsCentredOn55) {
    struct row {
        int32_t rate;
        int fossil;
        const char *text;
        int col;
    } rows[] = {
        {0, 0, "(LOCAL)", 52},   {0, 1, "(LOCAL)", 52},       {19200, 1, "(19200F)", 51},
        {2400, 0, "(2400)", 52}, {115200, 0, "(115200)", 51}, {300, 1, "(300F)", 52},
    };
    for (const row &r : rows) {
        TDBaudRate = r.rate;
        TDFOSSIL = (int16_t)r.fossil;
        TDStatusLine();
        EXPECT_EQ(at(25, r.col, r.text), r.text) << r.text;
        // The rows share one screen, so blanks on both sides also show that a longer text from the
        // row before was wiped.
        EXPECT_EQ(ch_at(25, r.col - 1), ' ') << r.text;
        EXPECT_EQ(ch_at(25, r.col + (int)std::strlen(r.text)), ' ') << r.text;
    }
}

// The name starts at 40 minus half its length, rounded down: 13 gives 40 - 6 = 34, and 79 gives 40
// - 39 = 1.
TEST_F(Status, DoorNameIsCentredOn40) {
    struct row {
        int length, col;
    } rows[] = {{1, 40}, {2, 39}, {13, 34}, {14, 33}, {79, 1}};
    for (const row &r : rows) {
        std::string name((size_t)r.length, 'N');
        // Marks where the name begins, since the rest is a run of the same letter.
        name[0] = '<';
        rt_strlcpy(TDDoorName, name.c_str(), sizeof TDDoorName);
        // The user name stands at column 2 of the same row and would get in the way of the longest
        // door name.
        TDUserName[0] = '\0';
        TDStatusLine();
        EXPECT_EQ(ch_at(24, r.col), '<') << "length " << r.length;
        if (r.col > 1) {
            EXPECT_EQ(ch_at(24, r.col - 1), ' ') << "length " << r.length;
        }
    }
}

TEST_F(Status, OverstayedCallerShowsNegativeTimeLeft) {
    TDMinutesLeft = 2;
    // The call began at 21:05:00, so 5 minutes 30 seconds have passed. The half minute is dropped,
    // and 2 - 5 leaves -3.
    clock_set_local("1996-12-31T21:10:30");
    TDStatusLine();
    EXPECT_EQ(at(24, 66, "Time On  :   5"), "Time On  :   5");
    EXPECT_EQ(at(25, 66, "Time Left:  -3"), "Time Left:  -3");
    // A minute on, the next key's bar shows it.
    clock_set_local("1996-12-31T21:11:30");
    TDStatusLine();
    EXPECT_EQ(at(24, 66, "Time On  :   6"), "Time On  :   6");
    EXPECT_EQ(at(25, 66, "Time Left:  -4"), "Time Left:  -4");
    // The buffer still holds the text formatted last, which is the time left.
    EXPECT_STREQ(gline, "Time Left:  -4");
}

TEST_F(Status, KeyListShowsNoTimes) {
    help = 1;
    TDStatusLine();
    EXPECT_EQ(at(24, 2, "[F6] Take 5 Minutes"), "[F6] Take 5 Minutes");
    EXPECT_EQ(at(24, 30, "[ALT]+[D] Drop To DOS"), "[ALT]+[D] Drop To DOS");
    EXPECT_EQ(at(24, 65, "[F9] Quit Door"), "[F9] Quit Door");
    EXPECT_EQ(at(25, 2, "[F7] Give 5 Minutes"), "[F7] Give 5 Minutes");
    EXPECT_EQ(at(25, 30, "[F10] Chat Mode"), "[F10] Chat Mode");
    // Both rows are searched whole, so call data left standing between the key texts would be
    // found too.
    std::string bar = row_text(24) + row_text(25);
    EXPECT_EQ(bar.find("Time"), std::string::npos);
    EXPECT_EQ(bar.find("Ada"), std::string::npos);
    EXPECT_EQ(attr_at(25, 80), 0x70);
}

TEST_F(Status, CursorIsPutBackAndShown) {
    UICursorMove(7, 33);
    UICursorOff();
    TDStatusLine();
    EXPECT_EQ(UICursorRow(), 7);
    EXPECT_EQ(UICursorColumn(), 33);
    // The cursor was off before the call: drawing the bar switches it on rather than restoring its
    // earlier state.
    EXPECT_EQ(UIIsCursorOn(), 1);
}

TEST_F(Status, SwitchedOffDrawsNothing) {
    statusline = 0;
    // A pattern the bar would not draw itself, so even blanking the rows would show.
    UIFill(24, 1, 25, 80, '#', 0x4F);
    TDStatusLine();
    EXPECT_EQ(row_text(24), std::string(80, '#'));
    EXPECT_EQ(attr_at(25, 1), 0x4F);
}

} // namespace

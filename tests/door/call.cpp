// Quote entry, viewing and the menu in a local call on a test machine, typed on the local
// keyboard and read back from the screen and the files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "door/menu.h"
#include "door/publish.h"
#include "door/quote.h"
#include "door/settings.h"
#include "door/view.h"
#include "kit/tdoor.h"
#include "pc/devices/clock.h"
#include "pc/devices/mem.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/rtlib.h"
#include "pc/firmware/bios.h"
#include "tests/support/pc/test_machine.h"
#include "tests/support/run.h"

namespace {

// Drives quote entry, viewing and the menu on an emulated PC and checks the outcome in video
// memory, in the door's globals and in message.dat. A test types its keys before it calls the
// door, because the call takes them while it runs and returns only when the entry or choice is
// over. pending holds the keys not yet handed over: type() fills it and sets the clock,
// hand_over() drains it, start() empties it. The fixture makes a temporary directory current, so
// the door's relative file names end up there.
std::string pending;

// Hands the next keys to the keyboard buffer as far as it has room (it holds 32), and comes
// back a moment later for the rest: the clock may pass several moments in one step, and a key
// the buffer has no room for would be lost.
void hand_over(void *) {
    while (!pending.empty() && bios_keys_waiting() < BIOS_KEY_BUFFER) {
        bios_key_push((uint8_t)pending[0], 0);
        pending.erase(0, 1);
    }
    if (!pending.empty())
        clock_at_us(clock_now_us() + 1000, hand_over, nullptr);
}

void type(const std::string &keys) {
    bool handing = !pending.empty();
    pending += keys;
    if (!handing)
        clock_at_us(clock_now_us() + 1000, hand_over, nullptr);
}

// Rows count from 1, columns from 0. A cell takes two bytes, the character and then its attribute,
// so row 2 starts at (1 * 80 + 0) * 2 = 160. Blanks at the right end are cut, so tests need not
// pad to 80 columns.
std::string row_text(int row) {
    std::string s;
    for (int col = 0; col < 80; ++col)
        s += (char)peekb(VIDEO_SEG_COLOR, (uint16_t)(((row - 1) * 80 + col) * 2));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Puts a line feed after each row, so one search string can span several rows. Rows below 23 are
// left out, and text there is not found.
std::string screen_text() {
    std::string s;
    for (int row = 1; row <= 23; ++row)
        s += row_text(row) + "\n";
    return s;
}

int count(const std::string &text, const std::string &what) {
    int n = 0;
    // The next search starts one character after the last hit, so overlapping hits count as well.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The attribute of the first cell that shows text.
int attribute_of(const std::string &text) {
    for (int row = 1; row <= 23; ++row) {
        // row_text cuts blanks only on the right, so a position in its result is still the screen
        // column.
        size_t col = row_text(row).find(text);
        if (col != std::string::npos)
            return peekb(VIDEO_SEG_COLOR, (uint16_t)(((row - 1) * 80 + (int)col) * 2 + 1));
    }
    // -1 is no attribute byte, so text missing from the screen fails the comparison.
    return -1;
}

class DoorCall : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir("door-call");
        // A failed ASSERT leaves SetUp, and googletest then skips the test body, so the door does
        // not write its files in some other directory.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        start();
    }
    void TearDown() override {
        // The test steps out of the directory before deleting it. The empty body is there to use
        // chdir's result, which some C libraries warn about when it is ignored.
        if (chdir("/") != 0) {
        }
        remove_tree(dir);
    }
    // A local call of Ann Example that began at 21:05, the test clock's start.
    void start() {
        // Tests with several cases call start() again for each; keys left over from an abandoned
        // entry would otherwise be typed into the next one.
        pending.clear();
        pc_boot_test();
        UIInitialize();
        rt_strlcpy(TDUserName, "Ann Example", sizeof TDUserName);
        rt_strlcpy(TDUserFirstName, "Ann", sizeof TDUserFirstName);
        timeonh = 21;
        timeonm = 5;
        timeons = 0;
        // One real word, and "~" in the other slots as LUMRSET writes them. A "~" standing alone
        // in a quote therefore matches a slot and is refused.
        for (int i = 0; i < PROFANITY_WORDS; ++i)
            rt_strlcpy(profanity[i], i == 0 ? "DARN" : "~", sizeof profanity[i]);
    }
    std::string record() const { return read_file(dir + "/message.dat"); }

    std::string dir;
};

TEST_F(DoorCall, OneLineQuoteConfirmed) {
    // The first key picks the colour, here a for 1, and that number ends the record. The empty
    // second line closes the entry, and lines not typed are stored as "~".
    type("a"
         "Hello there\r"
         "\r"
         "Y");
    EXPECT_EQ(create_quote(), 1);
    EXPECT_EQ(record(), "Ann Example\r\n09:05PM, 12/31/96\r\nHello there\r\n~\r\n~\r\n1");
    EXPECT_STREQ(quote[0], "Hello there");
    EXPECT_STREQ(quote[1], "~");
    EXPECT_STREQ(quote[2], "~");
    EXPECT_EQ(color, 1);
    EXPECT_STREQ(date, "09:05PM, 12/31/96");
    EXPECT_NE(screen_text().find("Saving message..."), std::string::npos) << screen_text();
}

TEST_F(DoorCall, ThreeLinesAfterTheQuestionIsRepeated) {
    // A third line ends the entry by itself, so no empty line follows it. Neither x nor Enter
    // answers the question, which therefore stands on the screen three times before y is taken.
    type("O"
         "one\r"
         "two\r"
         "three\r"
         "x"
         "\r"
         "y");
    EXPECT_EQ(create_quote(), 1);
    EXPECT_EQ(record(), "Ann Example\r\n09:05PM, 12/31/96\r\none\r\ntwo\r\nthree\r\n15");
    EXPECT_EQ(count(screen_text(), "Save this message? (Y/N)"), 3) << screen_text();
}

TEST_F(DoorCall, SecondQuoteReplacesTheFirst) {
    type("a"
         "first\r"
         "\r"
         "y");
    ASSERT_EQ(create_quote(), 1);
    // There is no start() in between, so the first quote is still in the globals and the file when
    // the second is confirmed.
    type("n"
         "second\r"
         "line two\r"
         "\r"
         "Y");
    ASSERT_EQ(create_quote(), 1);
    EXPECT_EQ(record(), "Ann Example\r\n09:05PM, 12/31/96\r\nsecond\r\nline two\r\n~\r\n14");
    EXPECT_STREQ(quote[0], "second");
    EXPECT_EQ(color, 14);
}

TEST_F(DoorCall, AbandonedEntriesChangeNothing) {
    const struct {
        const char *keys, *shown;
    } cases[] = {
        {"a"
         "\r",
         "Press enter alone to quit."},
        {"a"
         "ok\r"
         "fine\r"
         "Darn it.\r",
         "Message deemed unacceptable."},
        {"a"
         "a ~ b\r",
         "Message deemed unacceptable."},
        {"a"
         "ok\r"
         "\r"
         "N",
         "Message deleted!"},
        {"a"
         "\x01\x02\r",
         "Press enter alone to quit."}, // nothing left after cleaning
    };
    for (const auto &c : cases) {
        start();
        write_file(dir + "/message.dat", "old record");
        rt_strlcpy(quote[0], "kept", sizeof quote[0]);
        // The key a would make the colour 1, so a 3 afterwards shows that the choice is not stored
        // before the quote is confirmed.
        color = 3;
        type(c.keys);
        EXPECT_EQ(create_quote(), 0) << c.keys;
        EXPECT_EQ(record(), "old record") << c.keys;
        EXPECT_STREQ(quote[0], "kept") << c.keys;
        EXPECT_EQ(color, 3) << c.keys;
        std::string shown = screen_text();
        EXPECT_NE(shown.find(c.shown), std::string::npos) << c.keys << "\n" << shown;
        // An empty first line ends the entry without another word.
        if (std::string(c.shown) == "Press enter alone to quit.") {
            EXPECT_EQ(shown.find("Message"), std::string::npos) << c.keys << "\n" << shown;
        }
    }
}

TEST_F(DoorCall, TypedLinesAndNameAreCleaned) {
    rt_strlcpy(TDUserName, "Ann @X@ \x1b[1mExample", sizeof TDUserName);
    // Control bytes go, and so does the "@" that opens a display code, while the closing one
    // stays: "@CLS@Hi" becomes "CLS@Hi". The "@" of an address and a lone "@" open no code and are
    // kept. The third line ends the entry, so Y follows it directly.
    type("b"
         "\x1b[5m@CLS@Hi\r"
         "ann@example.com\r"
         "@\r"
         "Y");
    EXPECT_EQ(create_quote(), 1);
    EXPECT_EQ(record(), "Ann X@ [1mExample\r\n09:05PM, 12/31/96\r\n[5mCLS@Hi\r\nann@example.com\r\n@\r\n2");
}

// The filter and the end of the entry see the line as it will be stored.
TEST_F(DoorCall, FilterAndEmptyLineTestTheCleanedLine) {
    // Each case has keys enough to go on to a saved quote if the rule it checks broke.
    const struct {
        const char *keys;
        int16_t result;
        const char *first_line, *third_line;
    } cases[] = {
        {"ada@rn\r\rY", 1, "da@rn", "~"}, // "@" opens no code here: stays, and is no DARN
        {"ad\x01"
         "arn\r\rY",
         0, "", ""},                               // the control goes, and DARN is caught
        {"aok\r\x02\x04\rthree\rY", 1, "ok", "~"}, // nothing left of line 2: the entry ends
        {"a\x02\x04\r\rY", 0, "", ""},             // nothing left of line 1: nothing to save
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        start();
        quote[0][0] = quote[2][0] = '\0';
        type(c.keys);
        EXPECT_EQ(create_quote(), c.result);
        EXPECT_STREQ(quote[0], c.first_line);
        EXPECT_STREQ(quote[2], c.third_line);
    }
}

TEST_F(DoorCall, LineStopsAtSeventySevenCharacters) {
    // The last three of the 80 characters are dropped, and the Enter after them still ends the
    // line. With the other keys this makes 84, which take three hand-overs.
    type("c" + std::string(80, 'x') +
         "\r"
         "\r"
         "y");
    EXPECT_EQ(create_quote(), 1);
    EXPECT_EQ(std::string(quote[0]), std::string(77, 'x'));
}

TEST_F(DoorCall, RecordThatCannotBeWrittenStillCounts) {
    // A directory of that name cannot be opened for writing, whoever runs the test. The caller's
    // quote still reaches the globals and the result is still 1.
    ASSERT_EQ(mkdir((dir + "/message.dat").c_str(), 0755), 0);
    type("e"
         "Hello\r"
         "\r"
         "Y");
    EXPECT_EQ(create_quote(), 1);
    EXPECT_STREQ(quote[0], "Hello");
    EXPECT_EQ(color, 5);
    EXPECT_NE(screen_text().find("Error opeing file.  Please inform SysOp of this message."),
              std::string::npos)
        << screen_text();
}

// The record is written out only when it is closed: a disk that fills then keeps the old
// record whole and the caller is told.
TEST_F(DoorCall, RecordThatFailsAtCloseKeepsTheOldOne) {
    write_file(dir + "/message.dat", "old record");
    dosfile_fail_writes_after(0);
    type("e"
         "Hello\r"
         "\r"
         "Y");
    EXPECT_EQ(create_quote(), 1);
    dosfile_fail_writes_after(-1);
    EXPECT_EQ(record(), "old record");
    EXPECT_STREQ(quote[0], "Hello");
    std::string shown = screen_text();
    size_t saving = shown.find("Saving message...");
    ASSERT_NE(saving, std::string::npos) << shown;
    // Searching from the "Saving message..." position on means an error shown above it does not
    // count.
    EXPECT_NE(shown.find("Error opeing file.", saving), std::string::npos) << "told after the close\n"
                                                                           << shown;
}

TEST_F(DoorCall, ViewWithoutRecord) {
    view_quote();
    EXPECT_NE(screen_text().find("Quote not entered yet.  Why not be the first?"), std::string::npos)
        << screen_text();
}

TEST_F(DoorCall, ViewShowsTheRecordInItsColour) {
    write_file(dir + "/message.dat", "Bob Other\r\n09:05PM, 12/31/96\r\nOne\r\n~two\r\nThree\r\n14");
    view_quote();
    std::string shown = screen_text();
    // The line feeds pin the rows: heading, empty row, then One and Three directly below each
    // other. The "~two" line is passed over, but the line after it is still shown.
    EXPECT_NE(shown.find("At 09:05PM, 12/31/96, Bob Other wrote:\n\nOne\nThree\n"), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("two"), std::string::npos) << shown;
    EXPECT_EQ(attribute_of("At 09:05PM"), 0x09);
    // The last line of the record, 14, is attribute 0x0E.
    EXPECT_EQ(attribute_of("One"), 0x0E);
}

TEST_F(DoorCall, ViewSetsNoColourOutsideTheRange) {
    write_file(dir + "/message.dat", "Bob\r\nstamp\r\nOne\r\n~\r\n~\r\n99");
    view_quote();
    // 99 is no colour from 1 to 15, so the heading's attribute stays in force for the quote.
    EXPECT_EQ(attribute_of("One"), 0x09);
}

TEST_F(DoorCall, MenuShowsTheMinutesReallyLeft) {
    // The clock stands at 21:05, so a start at 21:02 takes three minutes off an hour and leaves
    // 57.
    timeonm = 2; // three minutes into the call
    type("v");
    EXPECT_EQ(menu(), MENU_VIEW);
    EXPECT_NE(screen_text().find("(C)reate a Quote"), std::string::npos) << screen_text();
    EXPECT_NE(screen_text().find("(57 minutes left) Your Choice:"), std::string::npos) << screen_text();
}

TEST_F(DoorCall, MenuFilesByTerminal) {
    write_file(dir + "/menu.scr", "\x1b[1;33mANSI MENU\r\n");
    write_file(dir + "/menu.txt", "PLAIN MENU\r\n");
    type("q");
    EXPECT_EQ(menu(), MENU_QUIT);
    EXPECT_NE(screen_text().find("ANSI MENU"), std::string::npos) << screen_text();
    // With ANSI colour off the menu comes from menu.txt. The text of menu.scr must be gone as
    // well, although the same screen is used again without a new start().
    TDAnsiColor = 0;
    type("c");
    EXPECT_EQ(menu(), MENU_CREATE);
    EXPECT_NE(screen_text().find("PLAIN MENU"), std::string::npos) << screen_text();
    EXPECT_EQ(screen_text().find("ANSI MENU"), std::string::npos) << screen_text();
}

TEST_F(DoorCall, PublicationFailureIsReported) {
    output_file[0] = '\0'; // settings without a path
    // Colour and quote are valid, so the empty path is what makes publishing fail.
    color = 1;
    rt_strlcpy(quote[0], "q", sizeof quote[0]);
    publish_quote();
    EXPECT_NE(screen_text().find("Error writing output file.  Please inform SysOp."), std::string::npos)
        << screen_text();
}

} // namespace

// The door's files on a test machine: the settings file, the quote record as viewing reads
// it, the time stamp and the published display file, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "door/publish.h"
#include "door/quote.h"
#include "door/settings.h"
#include "door/view.h"
#include "pc/dos/dosfile.h"
#include "tests/support/pc/test_machine.h"
#include "tests/support/run.h"

namespace {

// Each test works in a new temporary directory that is also the working directory, so a bare name
// such as "message.dat" handed to the door and path("message.dat") used by the test mean the same
// file. load() and read_record() both go this way: bytes are written through the host path, then
// read back through the door's own code.
class DoorFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir("door-files");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        pc_boot_test();
    }
    // The process steps out of dir before the tree is removed. The empty branch only uses up the
    // result of chdir, so a failure there does not keep the removal from running.
    void TearDown() override {
        if (chdir("/") != 0) {
        }
        remove_tree(dir);
    }
    std::string path(const char *name) const { return dir + "/" + name; }

    // load_settings() fills the globals output_file and profanity, which the tests then check. A
    // failed ASSERT here returns from load() alone: the failure is recorded, but the calling test
    // goes on with whatever the globals hold.
    void load(const std::string &bytes) {
        write_file(path("lumrick.dat"), bytes);
        ASSERT_EQ(load_settings("lumrick.dat"), 1);
    }
    quote_record read_record(const std::string &bytes) {
        write_file(path("message.dat"), bytes);
        DFILE *f = dos_fopen("message.dat", "r");
        // Nothing is preset here, so the "~" lines and the colour 0 that RecordEndingEarly expects
        // for missing parts have to be there without any help from the test.
        quote_record r;
        read_quote_record(f, &r);
        dos_fclose(f);
        return r;
    }

    std::string dir;
};

std::string tildes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "~\r\n";
    return s;
}

TEST_F(DoorFiles, SettingsAsLumrsetWritesThem) {
    // The path, three words and 17 tildes make 21 entries: one path and one for each of the 20
    // word slots.
    load("C:\\WILDCAT\\DISP\\HELLO4.BBS\r\nDARN\r\nHECK\r\nDRAT\r\n" + tildes(17));
    EXPECT_STREQ(output_file, "C:\\WILDCAT\\DISP\\HELLO4.BBS");
    EXPECT_STREQ(profanity[0], "DARN");
    EXPECT_STREQ(profanity[2], "DRAT");
    for (int i = 3; i < PROFANITY_WORDS; ++i)
        EXPECT_STREQ(profanity[i], "~") << i;
}

TEST_F(DoorFiles, SettingsWithEmptyFirstLineLeaveThePathEmpty) {
    // LUMRSET's first run writes no path: the words still land in their own slots.
    for (const char *first : {"\r\n", "  \t \r\n"}) {
        // Only the first line may be blank and still count. If it were skipped as later empty
        // lines are, DARN would be taken for the path and each word would land one slot too early;
        // DARN and 19 tildes reach exactly to slot 19.
        load(std::string(first) + "DARN\r\n" + tildes(19));
        EXPECT_STREQ(output_file, "") << '"' << first << '"';
        EXPECT_STREQ(profanity[0], "DARN");
        EXPECT_STREQ(profanity[19], "~");
    }
}

TEST_F(DoorFiles, SettingsReadWordByWord) {
    // A blank splits a word, empty lines are skipped, a tab separates too, and the words after
    // the twentieth are not read.
    std::string words;
    // Odd words are followed by an empty line and even ones by a tab, so both kinds of separator
    // come up again and again in one file.
    for (int i = 1; i <= 25; ++i)
        words += "W" + std::to_string(i) + (i % 2 ? "\r\n\r\n" : "\t");
    load("OUT.BBS   TWO WORDS\r\n" + words);
    EXPECT_STREQ(output_file, "OUT.BBS");
    EXPECT_STREQ(profanity[0], "TWO");
    EXPECT_STREQ(profanity[1], "WORDS");
    // TWO and WORDS have taken slots 0 and 1, so word Wn sits in slot n + 1. W18 fills slot 19,
    // the last, and W19 to W25 are left over.
    EXPECT_STREQ(profanity[2], "W1");
    EXPECT_STREQ(profanity[19], "W18");
}

TEST_F(DoorFiles, SettingsCutLongWordsAndStopEarly) {
    // The path keeps 80 of its 100 characters and the word 24 of its 40. The rest of each must be
    // read and dropped, or the 20 spare P's would turn up in slot 0. The literal is split after
    // \x1a because a hex escape takes in every hex digit that follows, and the A of AFTER is one.
    load(std::string(100, 'P') + "\r\n" + std::string(40, 'L') +
         "\r\nNEXT\x1a"
         "AFTER\r\n");
    EXPECT_EQ(std::string(output_file), std::string(80, 'P'));
    EXPECT_EQ(std::string(profanity[0]), std::string(24, 'L'));
    EXPECT_STREQ(profanity[1], "NEXT"); // the long word was not split into two
    // Slots that were never reached are empty, not "~". The difference matters to the word filter,
    // where an empty entry matches an empty word such as the one after a full stop.
    for (int i = 2; i < PROFANITY_WORDS; ++i)
        EXPECT_STREQ(profanity[i], "") << i; // Ctrl-Z ended the file
}

TEST_F(DoorFiles, SettingsFileMissing) { EXPECT_EQ(load_settings("lumrick.dat"), 0); }

TEST_F(DoorFiles, RecordReadWhole) {
    std::string author(80, 'N');
    // An author of 80 characters just fits. The tilde of "~two" comes through as text, because
    // hiding such a line is left to viewing and publishing.
    quote_record r = read_record(author + "\r\n09:05PM, 12/31/96\r\nOne\r\n~two\r\nThree\r\n14");
    EXPECT_EQ(std::string(r.author), author);
    EXPECT_STREQ(r.stamp, "09:05PM, 12/31/96");
    EXPECT_STREQ(r.lines[0], "One");
    EXPECT_STREQ(r.lines[1], "~two");
    EXPECT_STREQ(r.lines[2], "Three");
    EXPECT_EQ(r.colour, 14);
}

TEST_F(DoorFiles, RecordLinesLongerThanTheirFieldsAreCut) {
    quote_record r = read_record(std::string(120, 'N') + "\r\n" + std::string(90, 'S') + "\r\n" +
                                 std::string(200, 'q') + "\r\nb\r\nc\r\n \r\n  7\r\n");
    EXPECT_EQ(std::string(r.author), std::string(80, 'N'));
    EXPECT_EQ(std::string(r.stamp), std::string(79, 'S'));
    EXPECT_EQ(std::string(r.lines[0]), std::string(79, 'q'));
    EXPECT_STREQ(r.lines[1], "b");
    EXPECT_STREQ(r.lines[2], "c");
    EXPECT_EQ(r.colour, 7); // blanks and line ends before the number are skipped
}

TEST_F(DoorFiles, RecordEndingEarly) {
    // Lines that are missing come back as "~", the mark for an unused line, and a colour that is
    // missing or no number comes back as 0. A last line without a line end still counts. 99 is
    // handed on as it stands: the range is checked by whoever uses the colour.
    const struct {
        const char *bytes;
        const char *lines[3];
        int colour;
    } cases[] = {
        {"", {"~", "~", "~"}, 0},
        {"Ann\r\n09:05PM, 12/31/96\r\nOnly", {"Only", "~", "~"}, 0},
        {"Ann\r\nstamp\r\na\r\nb\r\nc\r\n", {"a", "b", "c"}, 0},
        {"Ann\r\nstamp\r\na\r\nb\r\nc\r\nblue", {"a", "b", "c"}, 0},
        {"Ann\r\nstamp\r\na\r\nb\r\nc\r\n99", {"a", "b", "c"}, 99},
    };
    for (const auto &c : cases) {
        quote_record r = read_record(c.bytes);
        for (int i = 0; i < 3; ++i)
            EXPECT_STREQ(r.lines[i], c.lines[i]) << '"' << c.bytes << "\" line " << i;
        EXPECT_EQ(r.colour, c.colour) << '"' << c.bytes << '"';
    }
}

TEST(DoorTimeStamp, TwelveHourClockInTheCLocale) {
    const struct {
        const char *now, *stamp;
    } cases[] = {
        {"1996-12-31T00:30:00", "12:30AM, 12/31/96"},
        {"1996-12-31T12:30:00", "12:30PM, 12/31/96"},
        {"2026-01-02T21:05:59", "09:05PM, 01/02/26"},
    };
    for (const auto &c : cases) {
        // The clock's start is part of the configuration given at boot, so each case boots the
        // machine anew. Hours 00 and 12 both print as 12, 21 prints as 09 with PM, and the seconds
        // are dropped.
        pc_test_config config;
        config.clock_start = c.now;
        pc_boot_test(config);
        char stamp[QUOTE_SIZE];
        quote_timestamp(stamp, sizeof stamp);
        EXPECT_STREQ(stamp, c.stamp) << c.now;
    }
}

// The display file for the last confirmed quote, as the BBS will read it.
class DoorPublish : public DoorFiles {
protected:
    // Sets the globals that a confirmed entry leaves behind, so that publishing can be tested
    // without typing a quote. The fixed date is the one tail() expects.
    void confirm(int16_t colour, const char *a, const char *b, const char *c) {
        color = colour;
        std::snprintf(quote[0], QUOTE_SIZE, "%s", a);
        std::snprintf(quote[1], QUOTE_SIZE, "%s", b);
        std::snprintf(quote[2], QUOTE_SIZE, "%s", c);
        std::snprintf(date, QUOTE_SIZE, "09:05PM, 12/31/96");
    }
    std::string publish() {
        // EXPECT and not ASSERT, since a failing ASSERT returns without a value and cannot be used
        // in a function that returns one.
        EXPECT_EQ(write_display_file("HELLO4.BBS", "header.bbs", "Ann Example"), 0);
        return read_file(path("HELLO4.BBS"));
    }
    // What follows the quote in a file with "@" codes. The name and the stamp repeat those in
    // publish() and confirm(), so the three have to be changed together. The last line has no line
    // end.
    static std::string tail() {
        return "     @0D@-Ann Example, 09:05PM, 12/31/96\r\n\r\n"
               "@0A@Lumrick! v1.5  @0C@The shared quote of this BBS\r\n\r\n@PAUSE@";
    }
};

TEST_F(DoorPublish, OneLineQuoteWithoutHeader) {
    confirm(14, "Hello there", "~", "~");
    EXPECT_EQ(publish(), "@0E@Hello there\r\n" + tail());
}

TEST_F(DoorPublish, ThreeLinesAfterTheHeader) {
    write_file(path("header.bbs"), "@0F@Quote of the day\r\n\r\n");
    confirm(1, "one", "two", "three");
    // The colour code stands once, before the first line, and the lines after it carry none.
    // Colour 1 is written with two digits, as @01@.
    EXPECT_EQ(publish(), "@0F@Quote of the day\r\n\r\n@01@one\r\ntwo\r\nthree\r\n" + tail());
}

TEST_F(DoorPublish, StopsAtTheFirstTildeLine) {
    // "third" has no tilde of its own but is left out all the same, because the first tilde line
    // ends the quote. When that is line one, the colour code is still written, with the signature
    // straight after it.
    confirm(10, "first", "~second", "third");
    EXPECT_EQ(publish(), "@0A@first\r\n" + tail());
    confirm(15, "~all of it", "~", "~");
    EXPECT_EQ(publish(), "@0F@" + tail());
}

TEST_F(DoorPublish, ColourCodes) {
    // Colours 1 to 15 become two hex digits, so 10 gives @0A@. Outside that range the code is left
    // out, but the quote is still published.
    const struct {
        int16_t colour;
        const char *code;
    } cases[] = {
        {1, "@01@"}, {9, "@09@"}, {10, "@0A@"}, {15, "@0F@"}, {0, ""}, {16, ""}, {-1, ""},
    };
    for (const auto &c : cases) {
        confirm(c.colour, "q", "~", "~");
        EXPECT_EQ(publish(), std::string(c.code) + "q\r\n" + tail()) << c.colour;
    }
}

TEST_F(DoorPublish, HeaderLosesItsUnfinishedLastLine) {
    // Lines longer than 256 characters are copied whole; an unterminated last line is dropped
    // however long it is.
    std::string long_line(300, 'x'), longer(700, 'y');
    write_file(path("header.bbs"), long_line + "\r\n" + "short\r\n" + longer);
    confirm(2, "q", "~", "~");
    EXPECT_EQ(publish(), long_line + "\r\nshort\r\n@02@q\r\n" + tail());

    write_file(path("header.bbs"), "no line end at all");
    EXPECT_EQ(publish(), "@02@q\r\n" + tail());
}

// An ANSI screen takes the colour sequences a caller is sent in place of the codes, the
// header's included, and no @PAUSE@.
TEST_F(DoorPublish, AnsiScreenGetsColourSequences) {
    write_file(path("header.bbs"), "@0F@Quote of the day\r\n");
    confirm(14, "Hello", "there", "~");
    // Each sequence resets first, then sets 1 for a foreground above 7. The colour digits differ
    // because the PC and ANSI swap red and blue: 14 is 8 + 6, and PC colour 6 is ANSI 3, which
    // makes 1;33.
    const std::string ansi =
        "\x1b[0;1;37;40mQuote of the day\r\n"
        "\x1b[0;1;33;40mHello\r\nthere\r\n"
        "     \x1b[0;1;35;40m-Ann Example, 09:05PM, 12/31/96\r\n\r\n"
        "\x1b[0;1;32;40mLumrick! v1.5  \x1b[0;1;31;40mThe shared quote of this BBS\r\n\r\n";
    for (const char *name : {"HELLO4.ANS", "quote.ans", "Other.AnS"}) {
        ASSERT_EQ(write_display_file(name, "header.bbs", "Ann Example"), 0) << name;
        EXPECT_EQ(read_file(path(name)), ansi) << name;
    }
    // Colour 1 is below 8, so its sequence has no "1;" for bright. rfind() from position 0 tests
    // only how the file begins.
    confirm(1, "q", "~", "~");
    ASSERT_EQ(write_display_file("Q.ANS", "header.bbs", "Ann Example"), 0);
    EXPECT_EQ(read_file(path("Q.ANS")).rfind("\x1b[0;1;37;40mQuote of the day\r\n\x1b[0;34;40mq\r\n", 0), 0u);
    // Near misses keep the "@" codes: the name has to end in ".ANS", with the dot and nothing
    // behind it.
    for (const char *name : {"HELLO4.ANSI", "HELLO4ANS", "ANS", "HELLO4.AN"}) {
        ASSERT_EQ(write_display_file(name, "header.bbs", "Ann Example"), 0) << name;
        EXPECT_EQ(read_file(path(name)), "@0F@Quote of the day\r\n@01@q\r\n" + tail()) << name;
    }
}

// Only "@", two hex digits and "@" is a colour code (background, then foreground); the
// header is read in pieces, and a code across two of them is converted all the same.
TEST_F(DoorPublish, AnsiScreenHeaderColourCodes) {
    const std::string x254(254, 'x');
    // In @1E@ the background 1 is blue, ANSI 44, and E is bright yellow. The background's high bit
    // means blinking, so @8C@ gives 5 on black. In "@@07@" the first "@" is plain text and the
    // second opens the code.
    const struct {
        std::string header, ansi;
    } cases[] = {
        {"@1E@a@0f@b\r\n", "\x1b[0;1;33;44ma\x1b[0;1;37;40mb\r\n"},
        {"@8C@blink\r\n", "\x1b[0;5;1;31;40mblink\r\n"},
        {"@@07@\r\n", "@\x1b[0;37;40m\r\n"},
        {"@0G@ @CLS@ @PAUSE@ @0E \r\n@0\r\n", "@0G@ @CLS@ @PAUSE@ @0E \r\n@0\r\n"},
        {x254 + "@0E@yellow\r\n", x254 + "\x1b[0;1;33;40myellow\r\n"},
        {x254 + "@0Ex\r\n", x254 + "@0Ex\r\n"},
        {x254 + "a@\r\n", x254 + "a@\r\n"},
    };
    confirm(1, "q", "~", "~");
    for (const auto &c : cases) {
        write_file(path("header.bbs"), c.header);
        ASSERT_EQ(write_display_file("Q.ANS", "header.bbs", "Ann Example"), 0);
        std::string file = read_file(path("Q.ANS"));
        // The sequence for the quote's colour 1 marks where the header ends, so no header case may
        // produce that same sequence before a "q". If it is not found, the whole file is compared
        // and the case fails.
        EXPECT_EQ(file.substr(0, file.find("\x1b[0;34;40mq")), c.ansi) << c.header;
    }
}

TEST_F(DoorPublish, FileThatCannotBeWritten) {
    confirm(2, "q", "~", "~");
    // A directory that does not exist and an empty name both give -1, the result for a file that
    // could not be written.
    EXPECT_EQ(write_display_file("NO\\SUCH\\DIR\\HELLO4.BBS", "header.bbs", "Ann"), -1);
    EXPECT_EQ(write_display_file("", "header.bbs", "Ann"), -1);
}

} // namespace

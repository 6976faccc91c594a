// The line and file helpers under the configuration and drop-file readers.
#include "callsetup.h"

#include <cstring>

#include "kit/readers.h"
#include "pc/dos/rtlib.h"

namespace {

using Lines = CallSetup;

// One file and how it splits up. The size is the buffer size given to TDReadLine and includes the
// ending zero, so a piece holds at most size - 1 characters.
struct read_case {
    const char *name;
    std::string bytes;
    int size;
    std::vector<std::string> pieces; // what successive TDReadLine calls give, then null
};

std::string x(int n) { return std::string(n, 'x'); }

// A line end right after a full piece belongs to that piece: 255 characters and CR LF give one
// piece, not a second empty one. With size 5, eight characters give 4 + 4 and then null. 256
// characters give 255 and 1.
TEST_F(Lines, ReadLineTable) {
    const read_case cases[] = {
        {"crlf lines", "abc\r\ndef\r\n", 256, {"abc", "def"}},
        {"last line without end", "abc\r\ndef", 256, {"abc", "def"}},
        {"empty file", "", 256, {}},
        {"empty lines count", "\r\n\r\nz", 256, {"", "", "z"}},
        {"ctrl-z ends the file",
         "abc\r\n\x1a"
         "def\r\n",
         256,
         {"abc"}},
        {"lone cr dropped", "a\rb\n", 256, {"ab"}},
        {"254 and its end", x(254) + "\r\nz", 256, {x(254), "z"}},
        {"255 exactly: whole", x(255) + "\r\nz", 256, {x(255), "z"}},
        {"255 at the end of the file", x(255), 256, {x(255)}},
        {"256: in pieces", x(256) + "\r\nz", 256, {x(255), "x", "z"}},
        {"300: 255 then 45", x(300) + "\r\n", 256, {x(255), x(45)}},
        {"two full pieces, line end after", x(8) + "\n", 5, {"xxxx", "xxxx"}},
    };
    for (const read_case &c : cases) {
        SCOPED_TRACE(c.name);
        write("t.txt", c.bytes);
        DFILE *f = dos_fopen("t.txt", "r");
        ASSERT_NE(f, nullptr);
        char buf[512];
        // The marker fill lets the check on buf[c.size], the first byte past the allowed size,
        // notice an overrun.
        std::memset(buf, '#', sizeof buf);
        for (const std::string &piece : c.pieces) {
            ASSERT_EQ(TDReadLine(f, buf, (int16_t)c.size), buf);
            EXPECT_EQ(buf, piece);
        }
        // Asked twice, because the end of the file must hold and not give a stale piece on a later
        // call.
        EXPECT_EQ(TDReadLine(f, buf, (int16_t)c.size), nullptr);
        EXPECT_EQ(TDReadLine(f, buf, (int16_t)c.size), nullptr);
        EXPECT_EQ(buf[c.size], '#') << "written past the buffer";
        dos_fclose(f);
    }
}

// TDNextLine reads from the global gfile and takes the name in its message from gfilename, so both
// are set first. A last line without a line end still counts; the call after it ends the program
// with code 1.
TEST_F(Lines, NextLineEndsTheProgramAfterTheLastLine) {
    write("NODE/FILE.TXT", "one\r\ntwo");
    rt_strlcpy(gfilename, "C:\\NODE\\FILE.TXT", sizeof gfilename);
    gfile = dos_fopen(gfilename, "r");
    ASSERT_NE(gfile, nullptr);
    EXPECT_STREQ(TDNextLine(), "one");
    EXPECT_STREQ(TDNextLine(), "two");
    outcome o = run([] { TDNextLine(); });
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "\xfe Error reading file: C:\\NODE\\FILE.TXT!\r\n\a\a");
}

// Trimming works in place and stops at the first character that is not a blank. A tab is such a
// character, so blanks outside it go and the tab stays.
TEST_F(Lines, TrimRemovesOnlyBlanksAtTheEnds) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {" a ", "a"},
        {"  two  words  ", "two  words"},
        {"\ttab\t", "\ttab\t"},
        {" \tx\t ", "\tx\t"},
        {"x", "x"},
        {"x ", "x"},
    };
    for (const auto &c : cases) {
        char text[32];
        rt_strlcpy(text, c.in, sizeof text);
        TDTrim(text);
        EXPECT_STREQ(text, c.out) << '"' << c.in << '"';
    }
}

TEST_F(Lines, FileExistsFindsDosNamesWithoutRegardToCase) {
    // The file is made with lower-case names and asked for in upper case. A missing directory
    // answers 0 just like a missing file.
    write("bbs/node1/door.sys", "x");
    EXPECT_EQ(TDFileExists("C:\\BBS\\NODE1\\DOOR.SYS"), 1);
    EXPECT_EQ(TDFileExists("C:\\BBS\\NODE1\\DORINFO1.DEF"), 0);
    EXPECT_EQ(TDFileExists("C:\\NOWHERE\\DOOR.SYS"), 0);
}

TEST_F(Lines, CopyIntoAFieldIsCut) {
    char field[TD_TEXT];
    std::memset(field, '#', sizeof field);
    std::string long_value(200, 'n');
    // Of 200 characters, 80 remain, followed by the ending zero; the marker fill would show up in
    // the comparison if that zero were missing.
    td_copy(field, long_value.c_str(), sizeof field);
    EXPECT_EQ(std::string(field), std::string(80, 'n'));
}

} // namespace

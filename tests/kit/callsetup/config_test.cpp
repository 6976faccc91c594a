// The door configuration file: its errors, its conversions and the choice of the reader.
#include "callsetup.h"

#include "kit/doorcfg.h"

namespace {

// Builds door.cfg files on the temporary C:, runs the configuration reader on them and checks the
// messages, the stored settings and the drop file chosen. cfg writes the file, then read_config
// sets the command line and runs TDReadConfig with exits caught, so an outcome code of -1 means
// the reader returned and 1 means it ended the program. Other results come back through globals
// such as TDUserName, doorfilepath and gfilename, which last from one table row to the next within
// a test. A local call also reads the caller's name from standard input, so stdin_from has to run
// before read_config.
class Config : public CallSetup {
protected:
    // A door.cfg of the type and directory given, as LUMRSET writes it (no end on line 5).
    void cfg(const std::string &type, const std::string &path, const std::string &locked = "38400") {
        // With locked empty nothing follows the fourth CR LF, so the file then holds four lines
        // rather than five.
        write("door.cfg", type + "\r\n" + path + "\r\nSAMPLE BBS\r\nPAT SYSOP\r\n" + locked);
    }
    outcome read_config(const std::vector<std::string> &a) {
        // args has to come first: the reader takes no parameters and finds its arguments through
        // td_argc and td_argv, which refer to strings the fixture owns.
        args(a);
        return run(TDReadConfig);
    }
};

TEST_F(Config, FatalErrors) {
    // The type is upper-cased but not trimmed: "gap " is refused as GAP with its blank, while "wc"
    // passes and leads on to CALLINFO.BBS in the upper-cased directory.
    const struct {
        const char *name;
        std::string cfg; // door.cfg's bytes, or none when empty
        std::vector<std::string> args;
        // The whole output is compared, so the place of the beeps counts: a file that is too short
        // beeps after the CR LF, the other errors before it.
        std::string out;
    } cases[] = {
        {"no argument", "", {}, "\xfe ERROR: Config file name not specified on command line!\a\a\r\n"},
        {"missing file, named upper-cased",
         "",
         {"nosuch.cfg"},
         "\xfe ERROR: Unable to open file: NOSUCH.CFG!\a\a\r\n"},
        {"four lines",
         "GAP\r\nC:\\NODE\r\nBBS\r\nSYSOP\r\n",
         {"door.cfg"},
         "\xfe Error reading file: DOOR.CFG!\r\n\a\a"},
        {"four lines on a local call",
         "GAP\r\nC:\\NODE\r\nBBS\r\nSYSOP\r\n",
         {"door.cfg", "LOCAL"},
         "\xfe Error reading file: DOOR.CFG!\r\n\a\a"},
        {"unknown type",
         "QBBS\r\nC:\\NODE\r\nBBS\r\nSYSOP\r\n0",
         {"door.cfg"},
         "\xfe Invalid BBS type QBBS!\a\a\r\n"},
        {"type with a trailing blank",
         "gap \r\nC:\\NODE\r\nBBS\r\nSYSOP\r\n0",
         {"door.cfg"},
         "\xfe Invalid BBS type GAP !\a\a\r\n"},
        {"drop file missing",
         "wc\r\nc:\\bbs\r\nBBS\r\nSYSOP\r\n0",
         {"door.cfg"},
         "\xfe ERROR: C:\\BBS\\CALLINFO.BBS not found!\a\a\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty cfg leaves door.cfg absent instead of writing a file of zero bytes.
        if (!c.cfg.empty())
            write("door.cfg", c.cfg);
        outcome o = read_config(c.args);
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(o.out, c.out);
        // Keeps one row's file from reaching the next; when the row wrote none, the call just
        // fails and its result is ignored.
        unlink((dir + "/door.cfg").c_str());
    }
}

TEST_F(Config, TypeIsComparedAfterUpperCasing) {
    // The read can only succeed if lower-case gap is taken as GAP and c:\node finds the directory
    // NODE on disk.
    write("NODE/DOOR.SYS", lines(fixture_lines("gap/DOOR.SYS")));
    cfg("gap", "c:\\node");
    outcome o = read_config({"door.cfg"});
    EXPECT_EQ(o.code, -1) << o.out;
    EXPECT_STREQ(TDUserName, "JANE DOE");
    EXPECT_STREQ(TDBBSName, "SAMPLE BBS");
    EXPECT_STREQ(TDSysopName, "PAT SYSOP");
    EXPECT_EQ(TDLockedBaudRate, 38400);
}

TEST_F(Config, DropFileDirectoryEndsInABackslashAndIsUpperCased) {
    const struct {
        std::string line2, path, opened;
    } cases[] = {
        {"c:\\bbs", "C:\\BBS\\", "C:\\BBS\\SFDOORS.DAT"},
        {"C:\\BBS\\", "C:\\BBS\\", "C:\\BBS\\SFDOORS.DAT"},
        {"", "\\", "\\SFDOORS.DAT"},
        // An 80-character directory has no room left: the backslash takes its last place.
        {"c:\\" + std::string(77, 'd'), "C:\\" + std::string(76, 'D') + "\\", ""},
        {"c:\\" + std::string(150, 'd'), "C:\\" + std::string(76, 'D') + "\\", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line2);
        cfg("SF", c.line2);
        outcome o = read_config({"door.cfg"});
        EXPECT_EQ(doorfilepath, c.path);
        // No SFDOORS.DAT is written in this test, so each row ends the program; doorfilepath is
        // already set by then and can still be checked.
        EXPECT_EQ(o.code, 1);
        if (!c.opened.empty()) {
            EXPECT_EQ(o.out, "\xfe ERROR: " + c.opened + " not found!\a\a\r\n");
        }
    }
}

// Line 2 may name the drop file itself, under any name and for any type; what comes before
// its name is the directory, so PCBoard's USERS is looked for beside it.
TEST_F(Config, DropFileNamedOnLineTwo) {
    const struct {
        const char *type, *line2, *fixture, *file;
        std::string path, read;
    } cases[] = {
        {"RBBS", "c:\\node2\\dorinfo2.def", "rbbs/DORINFO1.DEF", "NODE2/DORINFO2.DEF", "C:\\NODE2\\",
         "C:\\NODE2\\DORINFO2.DEF"},
        {"GAP", "C:/node/door1.sys", "gap/DOOR.SYS", "NODE/door1.sys", "C:/NODE/", "C:/NODE/DOOR1.SYS"},
        {"DOOR32", "node\\door32.sys", "door32/DOOR32.SYS", "NODE/DOOR32.SYS", "NODE\\", "NODE\\DOOR32.SYS"},
        {"DOOR32", "door32.sys", "door32/DOOR32.SYS", "DOOR32.SYS", "", "DOOR32.SYS"},
        {"PCB", "C:\\NODE3\\PCBOARD.SYS", "pcb/PCBOARD.SYS", "NODE3/PCBOARD.SYS", "C:\\NODE3\\",
         "C:\\NODE3\\USERS"},
    };
    write("NODE3/USERS", read_file(FIXTURES "pcb/USERS"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line2);
        write(c.file, read_file(FIXTURES + std::string(c.fixture)));
        cfg(c.type, c.line2);
        // A name left by the previous row would satisfy the check at the end of the loop, so it is
        // cleared first.
        TDUserName[0] = '\0';
        outcome o = read_config({"door.cfg"});
        EXPECT_EQ(o.code, -1) << o.out;
        EXPECT_EQ(doorfilepath, c.path);
        EXPECT_EQ(gfilename, c.read);
        EXPECT_NE(TDUserName[0], '\0');
    }
    // A directory that holds the type's file reads as before, whatever was read last.
    write("NODE/DOOR.SYS", read_file(FIXTURES "gap/DOOR.SYS"));
    cfg("GAP", "c:\\node");
    EXPECT_EQ(read_config({"door.cfg"}).code, -1);
    // NODE still holds door1.sys and DOOR32.SYS from the rows above, yet a plain directory leads
    // to the type's standard name.
    EXPECT_EQ(gfilename, std::string("C:\\NODE\\DOOR.SYS"));
}

// A BBS that numbers DORINFO by node: DORINFO1.DEF first, else the only DORINFOn.DEF.
TEST_F(Config, DorinfoNumberedByNode) {
    // The message names DORINFO1.DEF even when other numbered files are there but none of them was
    // chosen.
    const std::string missing = "\xfe ERROR: C:\\BBS\\DORINFO1.DEF not found!\a\a\r\n";
    // One digit or letter, in either case, may stand for the node, so DORINFOz.DEF is taken; an
    // underscore, two digits or nothing in that place is not. DORINFO1.DEF wins over a neighbour,
    // but DORINFO2.DEF beside DORINFO3.DEF leaves no single choice and counts as missing.
    const struct {
        std::vector<std::string> files;
        std::string read; // the file read, or "" for the missing-file message
    } cases[] = {
        {{"DORINFO2.DEF"}, "C:\\BBS\\DORINFO2.DEF"},
        {{"dorinfo7.def"}, "C:\\BBS\\DORINFO7.DEF"},
        {{"DORINFOz.DEF"}, "C:\\BBS\\DORINFOZ.DEF"},
        {{"DORINFO1.DEF", "DORINFO2.DEF"}, "C:\\BBS\\DORINFO1.DEF"},
        {{"DORINFO0.DEF", "DORINFO1.DEF"}, "C:\\BBS\\DORINFO1.DEF"},
        {{"DORINFO2.DEF", "DORINFO3.DEF"}, ""},
        {{}, ""},
        {{"DORINFO10.DEF"}, ""},
        {{"DORINFO_.DEF"}, ""},
        {{"DORINFO.DEF"}, ""},
    };
    const std::string body = read_file(FIXTURES "rbbs/DORINFO1.DEF");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.files.empty() ? "none" : c.files[0] + (c.files.size() > 1 ? " and more" : ""));
        // Files of the previous row would change which one is the only match, so the directory is
        // built anew.
        remove_tree(dir + "/BBS");
        for (const std::string &f : c.files)
            write("BBS/" + f, body);
        // write makes the directory along with a file; with no files it is made here, so the row
        // meets an empty directory rather than a missing one.
        if (c.files.empty())
            ::mkdir((dir + "/BBS").c_str(), 0755);
        cfg("RBBS", "c:\\bbs");
        outcome o = read_config({"door.cfg"});
        if (c.read.empty()) {
            EXPECT_EQ(o.code, 1);
            EXPECT_EQ(o.out, missing);
        } else {
            EXPECT_EQ(o.code, -1) << o.out;
            EXPECT_EQ(gfilename, c.read);
        }
    }
}

TEST_F(Config, LockedSpeed) {
    // Leading blanks are skipped and the number stops at the first character that is no digit: "
    // 19200 bps" gives 19200 and "none" gives 0. 115200 does not fit in 16 bits, so the field has
    // to be wider.
    const struct {
        const char *line5;
        int32_t locked;
    } cases[] = {
        {"57600", 57600}, {"0", 0}, {"", 0}, {"none", 0}, {"  19200 bps", 19200}, {"115200", 115200},
    };
    for (const auto &c : cases) {
        cfg("NOTYPE", "c:\\bbs", c.line5);
        stdin_from("PAT\n");
        outcome o = read_config({"door.cfg", "LOCAL"});
        (void)o;
        EXPECT_EQ(TDLockedBaudRate, c.locked) << c.line5;
    }
}

TEST_F(Config, LocalInAnyCaseSkipsTheTypeAndTheDropFile) {
    for (const char *local : {"LOCAL", "local", "Local"}) {
        SCOPED_TRACE(local);
        cfg("NOTYPE", "c:\\bbs");
        stdin_from("Pat Sysop\n");
        outcome o = read_config({"door.cfg", local});
        EXPECT_EQ(o.code, -1);
        EXPECT_STREQ(TDUserName, "Pat Sysop");
        // The reader upper-cases the argument in place, in the string that args stored.
        EXPECT_EQ(std::string(td_argv[2]), "LOCAL");
        EXPECT_EQ(doorfilepath, std::string("c:\\bbs")) << "the directory stays as read";
        // Either message would show that the unknown type or the directory that was never made had
        // been looked at.
        EXPECT_EQ(o.out.find("Invalid BBS type"), std::string::npos);
        EXPECT_EQ(o.out.find("not found"), std::string::npos);
        EXPECT_NE(o.out.find("\xfe Local Logon\r\n\xfe Please enter your name: "), std::string::npos)
            << o.out;
    }
}

size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(Config, LocalLogon) {
    // prompts counts one for each line read and one for a read that meets the end of input. Three
    // empty lines, one of them CR LF, and then John give 4; two empty lines and the end give 3 and
    // exit code 1.
    const struct {
        const char *name;
        std::string input;
        int code;
        std::string user;
        size_t prompts;
    } cases[] = {
        {"a name", "John Smith\n", -1, "John Smith", 1},
        {"empty lines ask again", "\n\r\n\nJohn\n", -1, "John", 4},
        {"blanks are a name", "   \n", -1, "   ", 1},
        {"a long line is cut to the field", std::string(120, 'n') + "\n", -1, std::string(80, 'n'), 1},
        {"ended input", "", 1, "", 1},
        {"ended after empty lines", "\n\n", 1, "", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cfg("GAP", "c:\\bbs");
        stdin_from(c.input);
        // The rows with ended input expect an empty name, which the 80 n's of the row before them
        // would otherwise spoil.
        TDUserName[0] = '\0';
        outcome o = read_config({"door.cfg", "local"});
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(std::string(TDUserName), c.user);
        EXPECT_EQ(count(o.out, "\xfe Please enter your name: "), c.prompts) << o.out;
        EXPECT_EQ(o.out.rfind("\xfe Local Logon\r\n", 0), 0u) << o.out;
        if (c.code == 1) {
            EXPECT_EQ(o.out.substr(o.out.size() - 4), "\a\a\r\n") << o.out;
        } else {
            EXPECT_EQ(std::string(TDAlias), c.user);
        }
    }
}

TEST_F(Config, LocalCallKeepsTheInitialValues) {
    cfg("GAP", "c:\\bbs");
    stdin_from("Pat\n");
    ASSERT_EQ(read_config({"door.cfg", "LOCAL"}).code, -1);
    // No drop file is read on a local call, so these are the start-up values. Speed 0 and port 0
    // are also what the DOOR.SYS and DOOR32.SYS readers give for a local caller.
    EXPECT_EQ(TDMinutesLeft, 60);
    EXPECT_EQ(TDAnsiColor, 1);
    EXPECT_EQ(TDSecurityLevel, 0);
    EXPECT_EQ(TDNode, 1);
    EXPECT_EQ(TDBaudRate, 0);
    EXPECT_EQ(TDSerialPort, 0);
    EXPECT_STREQ(TDCityState, "");
    EXPECT_STREQ(TDPhoneNumber, "");
    EXPECT_STREQ(TDAlias, "Pat");
}

} // namespace

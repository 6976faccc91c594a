// The line-oriented drop files: each fixture with one line changed, read by its reader.
#include "callsetup.h"

#include <map>

#include "kit/dropfile.h"
#include "pc/dos/rtlib.h"

namespace {

struct drop_format {
    const char *fixture; // under tests/fixtures/dropfiles
    const char *file;
    // Takes no arguments: it finds its directory in doorfilepath, so that has to be set before the
    // call.
    void (*reader)(void);
    // The fewest lines the reader accepts; with one less it ends the program. The fixture has to
    // be at least this long, since read can cut it but not extend it.
    int min_lines;
};

const drop_format DOORSYS = {"gap/DOOR.SYS", "DOOR.SYS", TDReadDoorSys, 36};
const drop_format DORINFO = {"rbbs/DORINFO1.DEF", "DORINFO1.DEF", TDReadDorinfo, 12};
const drop_format CALLINFO = {"wc/CALLINFO.BBS", "CALLINFO.BBS", TDReadCallinfo, 35};
const drop_format SFDOORS = {"sf/SFDOORS.DAT", "SFDOORS.DAT", TDReadSFDoors, 24};
const drop_format CHAIN = {"wwiv/CHAIN.TXT", "CHAIN.TXT", TDReadChain, 21};
const drop_format TRIBBS = {"tribbs/TRIBBS.SYS", "TRIBBS.SYS", TDReadTriBBS, 19};
const drop_format DOOR32 = {"door32/DOOR32.SYS", "DOOR32.SYS", TDReadDoor32, 11};

// Calls a reader directly, without door.cfg or TDReadConfig, so a failure points to the reader
// alone.
class DropFile : public CallSetup {
protected:
    // Reads the format's fixture from C:\NODE\ with the given lines (from 1) replaced.
    outcome read(const drop_format &f, const std::map<int, std::string> &changes = {},
                 int keep_lines = 1000) {
        // Loaded again at each call, so the changes of one row do not carry over to another.
        std::vector<std::string> l = fixture_lines(f.fixture);
        // Keys count from 1 and the vector from 0. at throws for a line the fixture lacks, so a
        // wrong number fails the test instead of writing outside the vector.
        for (const auto &[line, value] : changes)
            l.at(line - 1) = value;
        // The cut comes after the changes, so a changed line beyond keep_lines is dropped again.
        // The default of 1000 leaves shorter files whole.
        if ((int)l.size() > keep_lines)
            l.resize(keep_lines);
        // lines closes the last line with CR LF too, so a shortened file lacks a whole line and
        // does not end in a broken one.
        write(std::string("NODE/") + f.file, lines(l));
        // TDReadConfig normally fills this in, closing backslash included; called on its own, the
        // reader needs it set here.
        rt_strlcpy(doorfilepath, "C:\\NODE\\", sizeof doorfilepath);
        return run(f.reader);
    }
};

// A field read back as a number.
typedef long (*field_fn)(void);
// These are functions rather than values because the table is built before its rows are read:
// called afterwards, they give the field as the reader left it.
long baud() { return TDBaudRate; }
// 0 is what a local call gives. SFDOORS.DAT and TRIBBS.SYS hold a bare number, so COM2 there gives
// 0, while DOOR.SYS has the number after COM and a line as short as CO gives 0.
long port() { return TDSerialPort; }
// GR in DOOR.SYS and Y in TRIBBS.SYS count only in upper case, and a blank after GR already makes
// it 0. DOOR32.SYS uses numbers, of which 1, 3 and 4 give 1, and 0, 2 and 5 give 0.
long ansi() { return TDAnsiColor; }
// Values are held at the 16-bit limits: 99999 gives 32767 and -99999 gives -32768. CHAIN.TXT holds
// seconds, divided by 60 with the rest dropped: 3599 gives 59, 59 gives 0 and 40000 gives 666.
long minutes() { return TDMinutesLeft; }
// Unlike the minutes, a node that is too large wraps to its low 16 bits: 70000 - 65536 = 4464.
long node() { return TDNode; }
long security() { return TDSecurityLevel; }
// In CALLINFO.BBS the text has to be exactly MNP/ARQ Connection; other case, a doubled blank or a
// blank at the end gives 0.
long error_correcting() { return TDErrorCorrecting; }

// CALLINFO.BBS gives the speed as a code: 0 to 4 stand for 2400, 300, 1200, 9600 and 19200, and 5
// for a local call. The code is cut to 16 bits, so 65536 acts as 0 and gives 2400.
TEST_F(DropFile, Conversions) {
    const struct {
        const char *name;
        const drop_format &format;
        // Empty means the fixture as it stands, so the expected value is then the fixture's own.
        std::map<int, std::string> changes;
        field_fn field;
        long expected;
    } cases[] = {
        {"door.sys fixture port", DOORSYS, {}, port, 2},
        {"door.sys fixture speed", DOORSYS, {}, baud, 19200},
        {"door.sys COM0 is local: port", DOORSYS, {{1, "COM0:"}, {2, "2400"}}, port, 0},
        {"door.sys COM0 is local: speed", DOORSYS, {{1, "COM0:"}, {2, "2400"}}, baud, 0},
        {"door.sys port line too short", DOORSYS, {{1, "CO"}}, port, 0},
        {"door.sys GR", DOORSYS, {{20, "GR"}}, ansi, 1},
        {"door.sys NG", DOORSYS, {{20, "NG"}}, ansi, 0},
        {"door.sys gr", DOORSYS, {{20, "gr"}}, ansi, 0},
        {"door.sys GR and a blank", DOORSYS, {{20, "GR "}}, ansi, 0},
        {"door.sys minutes", DOORSYS, {}, minutes, 45},
        {"door.sys 99999 minutes saturate", DOORSYS, {{19, "99999"}}, minutes, 32767},
        {"door.sys -99999 minutes saturate", DOORSYS, {{19, "-99999"}}, minutes, -32768},
        {"door.sys node keeps the low 16 bits", DOORSYS, {{4, "70000"}}, node, 4464},
        {"door.sys security without digits", DOORSYS, {{15, "high"}}, security, 0},
        {"door.sys never sets error correction", DOORSYS, {}, error_correcting, 0},

        {"dorinfo COM2", DORINFO, {}, port, 2},
        {"dorinfo 2400 BAUD,N,8,1", DORINFO, {}, baud, 2400},
        {"dorinfo 1 is ansi", DORINFO, {}, ansi, 1},
        {"dorinfo 2 is not", DORINFO, {{10, "2"}}, ansi, 0},
        {"dorinfo minutes", DORINFO, {}, minutes, 30},
        {"dorinfo keeps the node", DORINFO, {}, node, 1},

        {"callinfo code 3", CALLINFO, {}, baud, 9600},
        {"callinfo code 0", CALLINFO, {{2, "0"}}, baud, 2400},
        {"callinfo code 1", CALLINFO, {{2, "1"}}, baud, 300},
        {"callinfo code 2", CALLINFO, {{2, "2"}}, baud, 1200},
        {"callinfo code 4", CALLINFO, {{2, "4"}}, baud, 19200},
        {"callinfo code 5 is local", CALLINFO, {{2, "5"}}, baud, 0},
        {"callinfo code 7 leaves it", CALLINFO, {{2, "7"}}, baud, 0},
        {"callinfo code 65536 is code 0", CALLINFO, {{2, "65536"}}, baud, 2400},
        {"callinfo port", CALLINFO, {}, port, 1},
        {"callinfo node", CALLINFO, {}, node, 2},
        {"callinfo MNP/ARQ", CALLINFO, {}, error_correcting, 1},
        {"callinfo MNP/ARQ case", CALLINFO, {{33, "MNP/ARQ connection"}}, error_correcting, 0},
        {"callinfo MNP/ARQ spacing", CALLINFO, {{33, "MNP/ARQ  Connection"}}, error_correcting, 0},
        {"callinfo MNP/ARQ trailing blank", CALLINFO, {{33, "MNP/ARQ Connection "}}, error_correcting, 0},
        {"callinfo color", CALLINFO, {{6, "MONO"}}, ansi, 0},

        {"sfdoors bare port", SFDOORS, {{6, "2"}}, port, 2},
        {"sfdoors COM2 is no port", SFDOORS, {{6, "COM2"}}, port, 0},
        {"sfdoors error correction", SFDOORS, {}, error_correcting, 1},
        {"sfdoors true in lower case", SFDOORS, {{21, "true"}}, error_correcting, 0},
        {"sfdoors node", SFDOORS, {}, node, 4},

        {"chain 2700.000 seconds", CHAIN, {}, minutes, 45},
        {"chain 3599 seconds", CHAIN, {{16, "3599"}}, minutes, 59},
        {"chain 60 seconds", CHAIN, {{16, "60"}}, minutes, 1},
        {"chain 59 seconds", CHAIN, {{16, "59"}}, minutes, 0},
        {"chain 7200 seconds", CHAIN, {{16, "7200"}}, minutes, 120},
        {"chain 40000 seconds", CHAIN, {{16, "40000"}}, minutes, 666},
        {"chain 2000000000 seconds saturate", CHAIN, {{16, "2000000000"}}, minutes, 32767},
        {"chain speed", CHAIN, {}, baud, 38400},
        {"chain bare port", CHAIN, {}, port, 1},

        {"tribbs bare port", TRIBBS, {{12, "2"}}, port, 2},
        {"tribbs COM2 is no port", TRIBBS, {{12, "COM2"}}, port, 0},
        {"tribbs speed", TRIBBS, {}, baud, 28800},
        {"tribbs Y", TRIBBS, {}, ansi, 1},
        {"tribbs y", TRIBBS, {{6, "y"}}, ansi, 0},
        {"tribbs error correction", TRIBBS, {}, error_correcting, 1},
        {"tribbs node", TRIBBS, {}, node, 6},

        // The fixture is a telnet caller whose BBS wrote a speed of 0.
        {"door32 telnet is port 1", DOOR32, {}, port, 1},
        {"door32 telnet speed 0 is 38400", DOOR32, {}, baud, 38400},
        {"door32 telnet speed kept", DOOR32, {{3, "115200"}}, baud, 115200},
        {"door32 serial port", DOOR32, {{1, "1"}, {3, "19200"}}, port, 1},
        {"door32 serial speed", DOOR32, {{1, "1"}, {3, "19200"}}, baud, 19200},
        {"door32 serial speed 0", DOOR32, {{1, "1"}, {3, "0"}}, baud, 38400},
        {"door32 negative speed is remote", DOOR32, {{3, "-1"}}, baud, 38400},
        {"door32 local: port", DOOR32, {{1, "0"}, {3, "38400"}}, port, 0},
        {"door32 local: speed", DOOR32, {{1, "0"}, {3, "38400"}}, baud, 0},
        {"door32 unknown comm type is local", DOOR32, {{1, "3"}, {3, "38400"}}, baud, 0},
        {"door32 comm type without digits", DOOR32, {{1, "telnet"}}, port, 0},
        {"door32 ascii", DOOR32, {{10, "0"}}, ansi, 0},
        {"door32 ansi", DOOR32, {}, ansi, 1},
        {"door32 avatar", DOOR32, {{10, "2"}}, ansi, 0},
        {"door32 rip", DOOR32, {{10, "3"}}, ansi, 1},
        {"door32 max graphics", DOOR32, {{10, "4"}}, ansi, 1},
        {"door32 emulation 5", DOOR32, {{10, "5"}}, ansi, 0},
        {"door32 emulation as a word", DOOR32, {{10, "ANSI"}}, ansi, 0},
        {"door32 security", DOOR32, {}, security, 75},
        {"door32 minutes", DOOR32, {}, minutes, 50},
        {"door32 99999 minutes saturate", DOOR32, {{9, "99999"}}, minutes, 32767},
        {"door32 node", DOOR32, {}, node, 3},
        {"door32 node keeps the low 16 bits", DOOR32, {{11, "70000"}}, node, 4464},
        {"door32 never sets error correction", DOOR32, {}, error_correcting, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The initial values, as each reader meets them at start-up.
        TDBaudRate = 0;
        // The DOOR.SYS and DOOR32.SYS readers leave this alone; without the reset, the 1 set by a
        // TRIBBS.SYS row would still be there for the DOOR32.SYS rows.
        TDErrorCorrecting = 0;
        // The DORINFO1.DEF reader does not set the node, so one left by a DOOR.SYS row would
        // remain without this.
        TDNode = 1;
        outcome o = read(c.format, c.changes);
        // A reader that ended the program may not have reached the field, so the test stops here
        // instead of comparing it.
        ASSERT_EQ(o.code, -1) << o.out;
        EXPECT_EQ(c.field(), c.expected);
    }
}

TEST_F(DropFile, Texts) {
    // Lines are copied unchanged, blanks and all; the alias is the file's own or a copy.
    const std::string long_line(200, 'L');
    const struct {
        const char *name;
        const drop_format &format;
        std::map<int, std::string> changes;
        // Points at the global text itself, so it shows what the reader wrote although the table
        // was filled in before the read.
        const char *field;
        std::string expected;
    } cases[] = {
        {"door.sys name", DOORSYS, {{10, " JANE  DOE "}}, TDUserName, " JANE  DOE "},
        {"door.sys alias", DOORSYS, {}, TDAlias, "JANIE"},
        {"door.sys city", DOORSYS, {}, TDCityState, "SPRINGFIELD, IL"},
        {"door.sys phone", DOORSYS, {}, TDPhoneNumber, "217-555-0101"},
        {"door.sys long name cut", DOORSYS, {{10, long_line}}, TDUserName, std::string(80, 'L')},
        {"dorinfo first and last name", DORINFO, {}, TDUserName, "JOHN SMITH"},
        {"dorinfo alias copy", DORINFO, {}, TDAlias, "JOHN SMITH"},
        {"dorinfo long names cut",
         DORINFO,
         {{7, std::string(60, 'F')}, {8, std::string(60, 'S')}},
         TDUserName,
         std::string(60, 'F') + " " + std::string(19, 'S')},
        {"callinfo phone", CALLINFO, {}, TDPhoneNumber, "503-555-0199"},
        {"callinfo alias copy", CALLINFO, {}, TDAlias, "ALICE JONES"},
        {"sfdoors alias copy", SFDOORS, {}, TDAlias, "BOB BROWN"},
        {"chain alias", CHAIN, {}, TDAlias, "THE WIZARD"},
        {"chain name", CHAIN, {}, TDUserName, "CAROL WHITE"},
        {"tribbs alias", TRIBBS, {}, TDAlias, "DAVEY"},
        {"tribbs phone", TRIBBS, {}, TDPhoneNumber, "555-0177"},
        {"door32 name", DOOR32, {}, TDUserName, "EVE BLACK"},
        {"door32 alias", DOOR32, {}, TDAlias, "EVIE"},
        {"door32 long alias cut", DOOR32, {{7, long_line}}, TDAlias, std::string(80, 'L')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        outcome o = read(c.format, c.changes);
        ASSERT_EQ(o.code, -1) << o.out;
        EXPECT_EQ(std::string(c.field), c.expected);
    }
}

TEST_F(DropFile, AFileOneLineShortEndsTheProgram) {
    for (const drop_format *f : {&DOORSYS, &DORINFO, &CALLINFO, &SFDOORS, &CHAIN, &TRIBBS, &DOOR32}) {
        SCOPED_TRACE(f->file);
        // A file of exactly min_lines has to be accepted first; that shows the failure below comes
        // from the one missing line and not from something else in the fixture.
        outcome whole = read(*f, {}, f->min_lines);
        EXPECT_EQ(whole.code, -1) << whole.out;
        outcome shorter = read(*f, {}, f->min_lines - 1);
        EXPECT_EQ(shorter.code, 1);
        // The beeps follow the CR LF here, while the messages for a missing or unopened file have
        // them before it.
        EXPECT_EQ(shorter.out, std::string("\xfe Error reading file: C:\\NODE\\") + f->file + "!\r\n\a\a");
    }
}

TEST_F(DropFile, MissingFileIsNamedInFull) {
    rt_strlcpy(doorfilepath, "C:\\BBS\\", sizeof doorfilepath);
    // Run directly because read would first create the file; the fresh C: has no BBS directory at
    // all.
    outcome o = run(TDReadCallinfo);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "\xfe ERROR: C:\\BBS\\CALLINFO.BBS not found!\a\a\r\n");
}

TEST_F(DropFile, FileThatCannotBeOpened) {
    // A directory of the drop file's name exists but is no file to read.
    ASSERT_EQ(mkdir((dir + "/NODE").c_str(), 0755), 0);
    // The name exists, so the reader gets past its check for a missing file and fails on the open,
    // which has a message of its own.
    ASSERT_EQ(mkdir((dir + "/NODE/DOOR.SYS").c_str(), 0755), 0);
    rt_strlcpy(doorfilepath, "C:\\NODE\\", sizeof doorfilepath);
    outcome o = run(TDReadDoorSys);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "\xfe ERROR opening file: C:\\NODE\\DOOR.SYS!\a\a\r\n");
}

} // namespace

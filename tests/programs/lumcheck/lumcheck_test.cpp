// lumcheck, run as a sysop runs it in a node's door directory: the call record that the
// door's start-up reading gives, and every way that reading can stop.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/run.h"

namespace {

// The checking program is run against prepared drop files, and its printed call record or error
// text is compared in full or by its start. The Lumcheck fixture builds a small drive C: in a
// temporary directory, with the settings file at its top and the drop files under node. A test
// writes door.cfg with cfg(), copies in the drop files it needs, runs lumcheck() and compares the
// output with what record() puts together.
#define FIXTURES LUMRICK_SOURCE_DIR "/tests/fixtures/dropfiles/"

// The temporary directory is both the working directory, where door.cfg and lumrick.dat are found,
// and drive C:, so c:\node in the configuration means its node subdirectory.
class Lumcheck : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir("lumcheck");
        mkdir((dir + "/node").c_str(), 0755);
        write_file(dir + "/lumrick.dat", dos_text("C:\\DISP\\HELLO4.BBS\nDARN\n"));
    }
    void TearDown() override { remove_tree(dir); }

    // Writes the five configuration lines; the last, the locked rate, has no line end. A second
    // call replaces the file, which lets the tables change the type from row to row.
    void cfg(const std::string &type, const std::string &locked = "0") {
        write_file(dir + "/door.cfg", type + "\r\nc:\\node\r\nSAMPLE BBS\r\nPAT SYSOP\r\n" + locked);
    }
    void copy_fixture(const std::string &from, const std::string &name) {
        write_file(dir + "/node/" + name, read_file(FIXTURES + from + "/" + name));
    }
    run_result lumcheck(const std::vector<std::string> &args, const std::string &input = "") {
        run_options o;
        o.args = args;
        o.cwd = dir;
        o.env = {{"PC_DRIVE_C", dir}};
        o.input = input;
        return run_program(build_program("lumcheck"), o);
    }

    std::string dir;
};

// The printed record: the caller's fields, then the configuration's.
std::string record(const std::vector<std::string> &caller, const std::string &config) {
    static const char *names[] = {"TDUserName",        "TDAlias",         "TDCityState",   "TDPhoneNumber",
                                  "TDAnsiColor",       "TDSecurityLevel", "TDMinutesLeft", "TDNode",
                                  "TDErrorCorrecting", "TDBaudRate",      "TDSerialPort"};
    std::string s;
    // Values are matched to names by position, so caller may hold at most the 11 entries of names.
    for (size_t i = 0; i < caller.size(); ++i)
        s += std::string(names[i]) + "=" + caller[i] + "\r\n";
    return s + config;
}

// Holds for a run with a drop file and a locked rate of 38400. The configured c:\node comes out in
// upper case and with a closing backslash.
const std::string NODE_CONFIG = "TDBBSName=SAMPLE BBS\r\nTDSysopName=PAT SYSOP\r\n"
                                "TDLockedBaudRate=38400\r\ndoorfilepath=C:\\NODE\\\r\n";

TEST_F(Lumcheck, EachDropFile) {
    // The fields stand in the order of names in record(). Where no alias is expected from the
    // format the user name is repeated, as for RBBS, and a missing city or phone number is an
    // empty string. Types are accepted in lower case too, and pcb needs two files.
    const struct {
        const char *type, *fixture;
        std::vector<const char *> files;
        std::vector<std::string> fields;
    } cases[] = {
        {"GAP",
         "gap",
         {"DOOR.SYS"},
         {"JANE DOE", "JANIE", "SPRINGFIELD, IL", "217-555-0101", "1", "100", "45", "3", "0", "19200", "2"}},
        {"RBBS",
         "rbbs",
         {"DORINFO1.DEF"},
         {"JOHN SMITH", "JOHN SMITH", "SPRINGFIELD, IL", "", "1", "50", "30", "1", "0", "2400", "2"}},
        {"WC",
         "wc",
         {"CALLINFO.BBS"},
         {"ALICE JONES", "ALICE JONES", "PORTLAND, OR", "503-555-0199", "1", "120", "75", "2", "1", "9600",
          "1"}},
        {"SF",
         "sf",
         {"SFDOORS.DAT"},
         {"BOB BROWN", "BOB BROWN", "", "", "1", "80", "90", "4", "1", "14400", "1"}},
        {"WWIV",
         "wwiv",
         {"CHAIN.TXT"},
         {"CAROL WHITE", "THE WIZARD", "", "", "1", "200", "45", "1", "0", "38400", "1"}},
        {"TRIBBS",
         "tribbs",
         {"TRIBBS.SYS"},
         {"DAVE GREEN", "DAVEY", "", "555-0177", "1", "60", "120", "6", "1", "28800", "3"}},
        {"door32",
         "door32",
         {"DOOR32.SYS"},
         {"EVE BLACK", "EVIE", "", "", "1", "75", "50", "3", "0", "38400", "1"}},
        {"pcb",
         "pcb",
         {"PCBOARD.SYS", "USERS"},
         {"MARY SMITH", "MARY SMITH", "BOSTON, MA", "617-555-0123", "1", "110", "75", "5", "0", "9600", "2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // The locked rate goes into the configuration part alone: the caller's TDBaudRate stays as
        // the drop file gives it, 2400 for RBBS.
        cfg(c.type, "38400");
        // Files of earlier rows stay in the directory. This does no harm because the formats use
        // different file names.
        for (const char *f : c.files)
            copy_fixture(c.fixture, f);
        run_result r = lumcheck({"door.cfg"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, record(c.fields, NODE_CONFIG));
    }
}

TEST_F(Lumcheck, FatalMessages) {
    const struct {
        const char *name;
        const char *type; // door.cfg's type, or none
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"no argument", "GAP", {}, "\xfe ERROR: Config file name not specified on command line!\a\a\r\n"},
        {"missing config", "GAP", {"nosuch.cfg"}, "\xfe ERROR: Unable to open file: NOSUCH.CFG!\a\a\r\n"},
        {"invalid type", "Maximus", {"door.cfg"}, "\xfe Invalid BBS type MAXIMUS!\a\a\r\n"},
        {"missing drop file", "WC", {"door.cfg"}, "\xfe ERROR: C:\\NODE\\CALLINFO.BBS not found!\a\a\r\n"},
        {"short drop file", "GAP", {"door.cfg", "3"}, "\xfe Error reading file: C:\\NODE\\DOOR.SYS!\r\n\a\a"},
    };
    // Keeps the first 35 lines: each pass finds the next line end and steps over its two bytes, so
    // at finishes as the length of those lines. The fixture must have at least 35 line ends, or
    // the search would start over near the beginning.
    std::string door35 = read_file(FIXTURES "gap/DOOR.SYS");
    size_t at = 0;
    for (int i = 0; i < 35; ++i)
        at = door35.find("\r\n", at) + 2;
    // The short file is there for all the rows, but only the last one gets as far as reading it;
    // the others stop earlier or look for another name.
    write_file(dir + "/node/DOOR.SYS", door35.substr(0, at));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cfg(c.type);
        run_result r = lumcheck(c.args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(Lumcheck, SettingsFileFirst) {
    remove_tree(dir + "/lumrick.dat");
    cfg("GAP");
    // Without arguments the answer is the same as with door.cfg, so the missing settings file is
    // reported before the command line is looked at.
    for (const std::vector<std::string> &args : {std::vector<std::string>{}, {"door.cfg"}}) {
        run_result r = lumcheck(args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "Please run LUMRSET.EXE");
    }
}

TEST_F(Lumcheck, LocalLogon) {
    cfg("ANY TYPE AT ALL");
    // The empty first line is not taken as a name, which is why the prompt is expected twice. In a
    // local call the type is not checked, and the path stays c:\node as written, without the upper
    // case and backslash of NODE_CONFIG.
    run_result r = lumcheck({"door.cfg", "local"}, "\nSysop Sam\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "\xfe Local Logon\r\n\xfe Please enter your name: \xfe Please enter your name: " +
                         record({"Sysop Sam", "Sysop Sam", "", "", "1", "0", "60", "1", "0", "0", "0"},
                                "TDBBSName=SAMPLE BBS\r\nTDSysopName=PAT SYSOP\r\n"
                                "TDLockedBaudRate=0\r\ndoorfilepath=c:\\node\r\n"));
}

TEST_F(Lumcheck, LocalLogonWithEndedInput) {
    cfg("GAP");
    run_result r = lumcheck({"door.cfg", "LOCAL"}, "");
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out.rfind("\xfe Local Logon\r\n\xfe Please enter your name: \r\n\xfe ERROR: ", 0), 0u)
        << r.out;
    // Ended input must stop the run before any part of a record is printed.
    EXPECT_EQ(r.out.find("TDUserName"), std::string::npos);
}

} // namespace

namespace {

TEST_F(Lumcheck, MachineSettingsAsLeadingArguments) {
    // A BBS that runs a program with arguments, not a shell line: the settings, the door's
    // directory among them, come first and win over the environment.
    cfg("GAP");
    copy_fixture("gap", "DOOR.SYS");
    // An ordinary run in the door's directory gives the output that the run with leading settings
    // must match.
    run_result here = lumcheck({"door.cfg"});
    ASSERT_EQ(here.exit_code, 0) << here.err;

    run_options o;
    // Both the working directory and the drive in the environment are wrong on purpose: door.cfg
    // and the drop file can be found only if the arguments take effect.
    o.cwd = "/";
    o.env = {{"PC_DRIVE_C", "/no/such/directory"}};
    o.args = {"PC_CWD=" + dir, "PC_DRIVE_C=" + dir, "door.cfg"};
    run_result r = run_program(build_program("lumcheck"), o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, here.out);

    // PC_DRIVE is no known setting. The run stops with code 1 and one line on standard error; the
    // argument is not taken for a configuration file name.
    o.args = {"PC_CWD=" + dir, "PC_DRIVE=" + dir, "door.cfg"};
    r = run_program(build_program("lumcheck"), o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "PC_DRIVE: '" + dir + "' is not a machine setting\n");
}

} // namespace

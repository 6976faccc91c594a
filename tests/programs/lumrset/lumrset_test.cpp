// LUMRSET run as a program in a directory of its own, with scripted answers on its input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/run.h"

namespace {

// Both names carry their leading slash because they are appended straight to a directory path that
// has none at its end.
const char *const CFG = "/door.cfg";
const char *const DAT = "/lumrick.dat";

// Zero or a negative n gives an empty string, so a full list of twenty words gets no padding.
std::string tildes(int n) {
    std::string s;
    for (int i = 0; i < n; i++)
        s += "~\r\n";
    return s;
}

// lumrick.dat as the utility writes it: the path, then the words and "~" for the rest.
std::string settings_file(const std::string &path, const std::vector<std::string> &words) {
    std::string s = path + "\r\n";
    for (const std::string &w : words)
        s += w + "\r\n";
    // The cast keeps the subtraction signed. Three words leave 17 lines of "~", which with the
    // path makes 21 lines in all; twenty words leave none. More than twenty would make the file
    // longer than 21 lines, since nothing is cut here.
    return s + tildes(20 - (int)words.size());
}

// The fifth line has no line end, and the exact comparisons depend on that. A test can also pass a
// rate that holds line ends of its own to add lines after the fifth.
std::string cfg_file(const std::string &type, const std::string &path, const std::string &bbs,
                     const std::string &sysop, const std::string &rate) {
    return type + "\r\n" + path + "\r\n" + bbs + "\r\n" + sysop + "\r\n" + rate;
}

// The defaults describe the menu when no setting has been loaded or typed: empty texts and a rate
// of 0.
std::string menu_text(const std::string &path = "", const std::string &bbs = "",
                      const std::string &sysop = "", const std::string &rate = "0",
                      const std::string &out = "") {
    // The closing bracket is printed first, then the carriage return goes back to the start of the
    // line and the prompt covers the blanks, so the answer is typed between the two brackets.
    return dos_text("\t\t\t\n\nLumrick! configuration utility\n\n\n"
                    "\t1  Set DOOR.SYS path: " +
                    path +
                    "\n"
                    "\t2  Set BBS Name: " +
                    bbs +
                    "\n"
                    "\t3  Set SysOp Name: " +
                    sysop +
                    "\n"
                    "\t4  Set Locked Baud Rate: " +
                    rate +
                    "\n"
                    "\t5  Set Output Filename and Path: " +
                    out +
                    "\n"
                    "\t6  Set Filtered Words\n"
                    "\t7  View Filtered Words\n"
                    "\t0  Quit and Save\n"
                    "\n\n              ]\rYour Choice [");
}

// The text ends in the same pause as PAUSE, which is why the scripted inputs start with an empty
// line: it answers this pause before the menu reads anything.
const std::string FIRST_RUN = dos_text("\nDOOR.CFG not created yet.\nLUMRICK.DAT not created yet."
                                       "\n\nPress enter to continue. ");
const std::string PAUSE = dos_text("\n\nPress enter to continue. ");
const std::string WORDS_INTRO =
    dos_text("This function will set twenty words which Lumrick! will not allow"
             "\nto be entered as message text.  If one of these words is entered in"
             "\nthe message body, Lumrick! will inform that the message was \n"
             "unacceptable and disregard the text."
             "\n\nEnter words to be filtered out of message text."
             "\nTo quit before entering all twenty filter words, simply press"
             "\nenter alone."
             "\nExample    Word 1: censored\n\n");

size_t count(const std::string &haystack, const std::string &needle) {
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa". An empty needle would give the length of the text plus one.
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        n++;
    return n;
}

// Each test gets a fresh directory, but the runs within one test share it. What one run saves is
// what the next one loads, and several tests rely on this.
struct Lumrset : ::testing::Test {
    std::string dir;
    void SetUp() override { dir = make_temp_dir("lumrset"); }
    void TearDown() override { remove_tree(dir); }

    run_result run(const std::string &input) {
        run_result r = run_program(build_program("lumrset"),
                                   {.cwd = dir, .env = {{"PC_CONSOLE", "none"}}, .input = input});
        // These are EXPECT checks because gtest's ASSERT macros can't be used in a function that
        // returns a value. Exit code 0 is demanded here, so the tests of failing saves go through
        // run_lumrset instead.
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r;
    }
    std::string cfg() { return read_file(dir + CFG); }
    std::string dat() { return read_file(dir + DAT); }
};

TEST_F(Lumrset, FirstRunInAnEmptyDirectory) {
    run_result r = run("\n0\n");
    EXPECT_EQ(r.out, FIRST_RUN + menu_text());
    // An empty path line and twenty unused words: the file has its full 21 lines even when nothing
    // was set.
    EXPECT_EQ(dat(), "\r\n" + tildes(20));
    // With no door.cfg to load, the type on the first line becomes GAP.
    EXPECT_EQ(cfg(), "GAP\r\n\r\n\r\n\r\n0");
}

TEST_F(Lumrset, EachItemSetsItsFieldAndTheMenuShowsIt) {
    // After the pause, each item number is followed by its answer on the next line, and 0 saves.
    run_result r = run("\n1\nC:\\BBS\\NODE1\\\n2\nTamberlow BBS\n3\nNed Corvell\n4\n57600\n"
                       "5\nC:\\WILDCAT\\DISP\\HELLO4.BBS\n0\n");
    const char *prompts[] = {
        "Please enter the path to door.sys file, including the trailing\n"
        "backslash.  Example -> C:\\WILDCAT\\WCWORK\\NODE1\\\n-> ",
        "Please enter the BBS name.  Example -> Tamberlow BBS\n-> ",
        "Please enter the SysOp's name.  Example -> Ned Corvell\n-> ",
        "Please enter the locked baud rate.  If the rate is not locked,\n"
        "enter a 0.  Example -> 57600.\n-> ",
        "Please enter the path and filename of the output file.\n"
        "Example -> C:\\WILDCAT\\DISP\\HELLO4.BBS\n-> ",
    };
    for (const char *p : prompts)
        EXPECT_EQ(count(r.out, dos_text(p)), 1u) << p;
    // One menu at the start and one after each of the five items.
    EXPECT_EQ(count(r.out, "Your Choice ["), 6u);
    // The path of the output file is typed last, so this text can only match the menu drawn after
    // the fifth item.
    EXPECT_NE(r.out.find(menu_text("C:\\BBS\\NODE1\\", "Tamberlow BBS", "Ned Corvell", "57600",
                                   "C:\\WILDCAT\\DISP\\HELLO4.BBS")),
              std::string::npos);
    EXPECT_EQ(cfg(), cfg_file("GAP", "C:\\BBS\\NODE1\\", "Tamberlow BBS", "Ned Corvell", "57600"));
    EXPECT_EQ(dat(), settings_file("C:\\WILDCAT\\DISP\\HELLO4.BBS", {}));
}

TEST_F(Lumrset, EnterAloneEmptiesATextField) {
    write_file(dir + CFG, cfg_file("GAP", "C:\\BBS\\", "Old BBS", "Sysop", "2400"));
    // The empty line after 2 is the answer itself, and it clears the name. The rate prompt treats
    // an empty line differently: it goes on waiting for a number.
    run("\n2\n\n0\n");
    EXPECT_EQ(cfg(), cfg_file("GAP", "C:\\BBS\\", "", "Sysop", "2400"));
}

TEST_F(Lumrset, LoadingShowsProgressAndTheValuesRead) {
    write_file(dir + CFG, cfg_file("GAP", "C:\\BBS\\", "My BBS", "Me", "19200"));
    write_file(dir + DAT, settings_file("C:\\OUT.BBS", {"ONE", "TWO"}));
    run_result r = run("\n0\n");
    // One dot for each line read: 5 from door.cfg, then 21 from lumrick.dat, the path and twenty
    // words. They follow the full stop that belongs to the message.
    EXPECT_EQ(r.out, dos_text("\n\nReading data.") + std::string(5 + 21, '.') + PAUSE +
                         menu_text("C:\\BBS\\", "My BBS", "Me", "19200", "C:\\OUT.BBS"));
    EXPECT_EQ(cfg(), cfg_file("GAP", "C:\\BBS\\", "My BBS", "Me", "19200"));
    EXPECT_EQ(dat(), settings_file("C:\\OUT.BBS", {"ONE", "TWO"}));
}

TEST_F(Lumrset, OnlyOneFileMissing) {
    write_file(dir + DAT, settings_file("C:\\OUT.BBS", {}));
    run_result r = run("\n0\n");
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" check. With one file missing, its notice stands in place of "Reading data." and only
    // the 21 dots of the other file follow.
    EXPECT_EQ(r.out.rfind(dos_text("\nDOOR.CFG not created yet.") + std::string(21, '.') + PAUSE, 0), 0u)
        << r.out;
    EXPECT_EQ(cfg(), "GAP\r\n\r\n\r\n\r\n0");
}

TEST_F(Lumrset, AnotherBbsTypeIsKeptAsWritten) {
    struct Case {
        const char *type;
    };
    // No menu item sets the type, so it has to survive a load and a save exactly, lower case
    // included.
    const Case cases[] = {{"WC"}, {"tribbs"}, {"DOOR32"}, {"GAP"}};
    for (const Case &c : cases) {
        write_file(dir + CFG, cfg_file(c.type, "C:\\WC\\", "Old Name", "Sysop", "0"));
        run("\n2\nNew Name\n0\n");
        EXPECT_EQ(cfg(), cfg_file(c.type, "C:\\WC\\", "New Name", "Sysop", "0")) << c.type;
    }
}

TEST_F(Lumrset, LongLinesAreReadWholeUpToTheFieldAndCutBeyondIt) {
    // 79 letters and the backslash make 80 characters, the longest text the field holds, so this
    // path must come back uncut while the BBS name of 100 is cut to 80.
    const std::string path80(79, 'P');
    const std::string path = path80 + "\\";
    write_file(dir + CFG, cfg_file("GAP", path, std::string(100, 'B'), "Sysop", "1200"));
    run_result r = run("\n0\n");
    EXPECT_NE(r.out.find(menu_text(path, std::string(80, 'B'), "Sysop", "1200")), std::string::npos);
    EXPECT_EQ(cfg(), cfg_file("GAP", path, std::string(80, 'B'), "Sysop", "1200"));

    // Typed answers are cut as well: 90 characters to 80 for the path, 40 to 29 for a word. What
    // is cut off is dropped and does not turn up as the next word, so the list ends up with a
    // single entry.
    run("\n5\n" + std::string(90, 'o') + "\n6\n" + std::string(40, 'w') + "\n\n0\n");
    EXPECT_EQ(dat(), settings_file(std::string(80, 'o'), {std::string(29, 'W')}));
}

TEST_F(Lumrset, LockedRateComesFromTheStartOfLine5) {
    struct Case {
        const char *line5, *shown;
    };
    // Leading blanks are skipped and the number ends at the first character that can't belong to
    // it. A line with no number gives 0, and a minus sign is kept. In the last case 115200 is a
    // sixth line, which is ignored.
    const Case cases[] = {
        {"57600", "57600"}, {"  38400 baud", "38400"},      {"", "0"}, {"locked", "0"},
        {"-5", "-5"},       {"9600\r\n115200\r\n", "9600"},
    };
    for (const Case &c : cases) {
        write_file(dir + CFG, cfg_file("GAP", "C:\\", "B", "S", c.line5));
        run_result r = run("\n0\n");
        // The line end is part of the searched text, so a longer number that merely starts with
        // the expected digits would not match.
        EXPECT_NE(r.out.find(dos_text(std::string("\t4  Set Locked Baud Rate: ") + c.shown + "\n")),
                  std::string::npos)
            << c.line5;
        // The file gets the number as it was understood, not the line as it was read: "  38400
        // baud" is saved as 38400.
        EXPECT_EQ(cfg(), cfg_file("GAP", "C:\\", "B", "S", c.shown)) << c.line5;
    }
}

TEST_F(Lumrset, FilterWords) {
    struct Case {
        const char *name;
        std::vector<std::string> before;
        const char *typed;
        std::vector<std::string> after;
    };
    // Each typed text brings its own closing empty line. In the first case three new words replace
    // five old ones, and OLD4 and OLD5 must be gone too. In the last, the byte E9 and the digit
    // pass unchanged. A hex escape takes in every hex digit after it, so take care when changing
    // the letters behind \xe9.
    const Case cases[] = {
        {"three words then Enter, upper-cased",
         {"OLD1", "OLD2", "OLD3", "OLD4", "OLD5"},
         "bad\nWorse\nugly\n\n",
         {"BAD", "WORSE", "UGLY"}},
        {"Enter alone empties them all", {"OLD1", "OLD2"}, "\n", {}},
        {"letters only are upper-cased", {}, "\xe9t\xe9 x-1\n\n", {"\xe9T\xe9 X-1"}},
    };
    for (const Case &c : cases) {
        write_file(dir + DAT, settings_file("C:\\OUT.BBS", c.before));
        run(std::string("\n6\n") + c.typed + "0\n");
        EXPECT_EQ(dat(), settings_file("C:\\OUT.BBS", c.after)) << c.name;
    }
}

TEST_F(Lumrset, TwentyWordsEndTheEntryWithoutAnEmptyAnswer) {
    std::string typed;
    std::vector<std::string> words;
    for (int i = 1; i <= 20; i++) {
        typed += "w" + std::to_string(i) + "\n";
        words.push_back("W" + std::to_string(i));
    }
    // No empty line follows the twentieth word, so the 0 must reach the menu. If the entry asked
    // for one more answer, it would swallow the 0.
    run_result r = run("\n6\n" + typed + "0\n");
    // The capital and the blank in the searched text keep the menu's "Filtered Words" out of the
    // count.
    EXPECT_EQ(count(r.out, "Word "), 20u + 1u); // the example line, then twenty prompts
    // The two prompts stand side by side because the scripted answers are not echoed to the
    // output.
    EXPECT_NE(r.out.find(WORDS_INTRO + "Word 1: Word 2: "), std::string::npos);
    EXPECT_EQ(dat(), settings_file("", words));
}

TEST_F(Lumrset, ViewNumbersTheWordsByTheirEntry) {
    // Four entries and no padding. The view skips both "~" and "~GAMMA", so a leading "~" is
    // enough to mark an entry as unused, and DELTA keeps number 4 instead of moving up to 2.
    write_file(dir + DAT, "C:\\OUT.BBS\r\nALPHA\r\n~\r\n~GAMMA\r\nDELTA\r\n");
    // Each 7 is followed by an empty line for the pause after the list.
    run_result r = run("\n7\n\n6\nab\ncd\nef\n\n7\n\n0\n");
    const std::string first = dos_text("Word 1: ALPHA\nWord 4: DELTA\n") + PAUSE;
    const std::string second = dos_text("Word 1: AB\nWord 2: CD\nWord 3: EF\n") + PAUSE;
    size_t at = r.out.find(first);
    // This has to be an ASSERT, because the next search starts from the position found here to
    // prove that the second list comes after the first.
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(second, at), std::string::npos) << r.out;
    EXPECT_EQ(dat(), settings_file("C:\\OUT.BBS", {"AB", "CD", "EF"}));
}

TEST_F(Lumrset, QuitAndRedisplayChoices) {
    struct Case {
        const char *typed;
        size_t menus;
    };
    // -1 quits just as 0 does, and other unknown answers draw the menu again. In "x 1" the rest of
    // the line is dropped, so the 1 chooses nothing and "new" is one more wrong choice: three
    // menus. 65537 and -65536 would be 1 and 0 if cut to 16 bits, so they check that no item is
    // set and no quit happens by wrapping. Blank lines are skipped without a new menu.
    const Case cases[] = {
        {"0\n", 1},         {"-1\n", 1},           {"8\n9\n100\n0\n", 4}, {"8\n9\n100\n-1\n", 4},
        {"abc\n0\n", 2},    {"x 1\nnew\n0\n", 3},  {"70000\n0\n", 2},     {"65537\nnot a path\n0\n", 3},
        {"-65536\n0\n", 2}, {"\n\n   \n\t0\n", 1},
    };
    for (const Case &c : cases) {
        write_file(dir + CFG, cfg_file("GAP", "C:\\KEEP\\", "B", "S", "0"));
        run_result r = run(std::string("\n") + c.typed);
        EXPECT_EQ(count(r.out, "Your Choice ["), c.menus) << c.typed;
        EXPECT_EQ(cfg(), cfg_file("GAP", "C:\\KEEP\\", "B", "S", "0")) << c.typed;
        EXPECT_EQ(dat(), "\r\n" + tildes(20)) << c.typed;
    }
}

TEST_F(Lumrset, TheRestOfTheLineAfterANumberIsThrownAway) {
    write_file(dir + CFG, cfg_file("GAP", "C:\\OLD\\", "B", "S", "2400"));
    write_file(dir + DAT, settings_file("C:\\OUT.BBS", {"KEEP1", "KEEP2"}));
    // The blank after 6 must not count as an empty answer, which would end the word entry at once
    // and leave "bad" to the menu. Likewise "please" must not be taken as the rate: the number
    // comes from the next line, where 1200 is used and "baud" dropped.
    run("\n6 \nbad\n\n1 \nC:\\NEW\\\n4 please\n 1200 baud\n0 \n");
    EXPECT_EQ(dat(), settings_file("C:\\OUT.BBS", {"BAD"}));
    EXPECT_EQ(cfg(), cfg_file("GAP", "C:\\NEW\\", "B", "S", "1200"));
}

TEST_F(Lumrset, ARateThatIsNotANumberKeepsTheOldOne) {
    write_file(dir + CFG, cfg_file("GAP", "C:\\", "B", "S", "2400"));
    // The rate prompt passes over the two empty lines and gives up at "fast", leaving 2400. The 2
    // that follows is therefore a menu choice, not a rate.
    run_result r = run("\n4\n\n\nfast\n2\nName\n0\n");
    EXPECT_EQ(cfg(), cfg_file("GAP", "C:\\", "Name", "S", "2400"));
    EXPECT_EQ(count(r.out, "Your Choice ["), 3u);
}

TEST_F(Lumrset, AnEmptyFirstLineIsAnEmptyPathAndLosesNoWord) {
    const char *first_lines[] = {"", "   \t"};
    for (const char *first : first_lines) {
        // If the empty first line were skipped like other white space, ONE would become the path
        // and each word would move up by one.
        write_file(dir + DAT, std::string(first) + "\r\nONE\r\nTWO\r\n" + tildes(18));
        run_result r = run("\n7\n\n0\n");
        EXPECT_NE(r.out.find(dos_text("Word 1: ONE\nWord 2: TWO\n")), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(menu_text()), std::string::npos);
        // The second run loads what the first one saved, so the empty path line must also survive
        // when the utility wrote it itself.
        run("\n0\n");
        EXPECT_EQ(dat(), settings_file("", {"ONE", "TWO"})) << "first line '" << first << "'";
    }
}

TEST_F(Lumrset, BlanksSplitWordsAndPathsOnTheNextStart) {
    // A blank inside a typed word is kept and saved on one line. Only the next load splits it, so
    // the list grows from two words to three.
    run("\n6\nfoo bar\nbaz\n\n0\n");
    EXPECT_EQ(dat(), settings_file("", {"FOO BAR", "BAZ"}));
    run("\n0\n");
    EXPECT_EQ(dat(), settings_file("", {"FOO", "BAR", "BAZ"}));

    // The same happens to a path: it is saved whole, but the next load stops at the blank, and the
    // remainder becomes the first word and pushes the others down by one.
    run("\n5\nC:\\MY DIR\\X.BBS\n0\n");
    EXPECT_EQ(dat(), settings_file("C:\\MY DIR\\X.BBS", {"FOO", "BAR", "BAZ"}));
    run("\n0\n");
    EXPECT_EQ(dat(), settings_file("C:\\MY", {"DIR\\X.BBS", "FOO", "BAR", "BAZ"}));
}

TEST_F(Lumrset, EndedInputQuitsAndSavesKeepingTheFieldItEndedIn) {
    struct Case {
        const char *name, *input;
        std::string cfg, dat;
    };
    const std::string cfg_old = cfg_file("WC", "C:\\OLD\\", "B", "S", "2400");
    const std::string dat_old = settings_file("C:\\OUT.BBS", {"W1", "W2", "W3"});
    // A field keeps its old value when input ends before anything was typed, while text without a
    // line end is still accepted. In the word list only the first entry is replaced and W2 and W3
    // stay, whereas an empty answer there would have cleared them.
    const Case cases[] = {
        {"nothing at all", "", cfg_old, dat_old},
        {"at the menu", "\n", cfg_old, dat_old},
        {"at a text field", "\n1\n", cfg_old, dat_old},
        {"at a text field, no line end", "\n3\nNew Sysop",
         cfg_file("WC", "C:\\OLD\\", "B", "New Sysop", "2400"), dat_old},
        {"at the rate", "\n4\n\n", cfg_old, dat_old},
        {"in the words", "\n6\nnew\n", cfg_old, settings_file("C:\\OUT.BBS", {"NEW", "W2", "W3"})},
        {"at a pause", "\n7\n", cfg_old, dat_old},
    };
    for (const Case &c : cases) {
        write_file(dir + CFG, cfg_old);
        write_file(dir + DAT, dat_old);
        run_result r = run(c.input);
        EXPECT_EQ(cfg(), c.cfg) << c.name;
        EXPECT_EQ(dat(), c.dat) << c.name;
        // The limit catches a menu that keeps redrawing itself once there is nothing left to read.
        EXPECT_LE(count(r.out, "Your Choice ["), 3u) << c.name;
    }
}

// Runs LUMRSET in d with the given answers. As root, cases that rely on modes run it as an
// unprivileged user, since root writes whatever the modes say.
run_result run_lumrset(const std::string &d, const std::string &input, bool as_user) {
    // Unlike the fixture's run, this checks nothing about the result, so the caller must test the
    // exit code and the time-out.
    run_options o = {.cwd = d, .env = {{"PC_CONSOLE", "none"}}, .input = input};
    if (!as_user || geteuid() != 0)
        return run_program(build_program("lumrset"), o);
    // The directory becomes the user's, so its owner's modes are what count.
    if (chown(d.c_str(), 65534, 65534) != 0)
        ADD_FAILURE() << "chown " << d;
    // The supplementary groups are cleared as well, since a group kept from root could still grant
    // access. setpriv replaces itself with the program, so the exit code is the program's own.
    o.args = {"--reuid=65534", "--regid=65534", "--clear-groups", build_program("lumrset")};
    return run_program("/usr/bin/setpriv", o);
}

void read_only(const std::string &path) {
    // Only the write bits are removed. On a directory this stops files from being created or
    // deleted in it, but a file already there can still be written if its own mode allows it.
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
}

// A file that can't be written whole is reported, the other is still written, and the exit
// code says the save failed.
TEST_F(Lumrset, AFileThatCannotBeWrittenIsReportedAndFailsTheSave) {
    const std::string CFG_WRITTEN = "GAP\r\n\r\n\r\n\r\n0";
    const std::string DAT_WRITTEN = "\r\n" + tildes(20);
    struct {
        const char *name;
        bool modes; // the case relies on permissions
        // A plain function pointer takes only lambdas without captures. CFG and DAT can be used
        // inside them because they are at namespace scope.
        void (*set_up)(const std::string &dir);
        bool cfg_fails, dat_fails;
    } cases[] = {
        {"settings file is a directory", false,
         [](const std::string &d) { std::filesystem::create_directory(d + DAT); }, false, true},
        {"door.cfg is a directory", false,
         [](const std::string &d) { std::filesystem::create_directory(d + CFG); }, true, false},
        {"settings file is read-only", true,
         [](const std::string &d) {
             write_file(d + DAT, "old\r\n");
             read_only(d + DAT);
         },
         false, true},
        {"directory is read-only and holds neither file", true, [](const std::string &d) { read_only(d); },
         true, true},
    };
    for (const auto &c : cases) {
        // A directory for each row, separate from the fixture's, so that what one row sets up
        // can't affect the next.
        std::string d = make_temp_dir("lumrset");
        c.set_up(d);
        run_result r = run_lumrset(d, "\n0\n", c.modes);
        // The owner's permissions come back before the files are read and the tree is removed.
        // Without them, a run that is not root could not delete what is in the directory.
        std::filesystem::permissions(d, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        EXPECT_FALSE(r.timed_out) << c.name;
        EXPECT_EQ(r.exit_code, 1) << c.name << "\n" << r.out << r.err;
        // Comparing with the flag checks both directions: the message must appear when this file
        // fails and must be absent when it doesn't.
        EXPECT_EQ(r.out.find("Error writing to file LUMRICK.CFG") != std::string::npos, c.dat_fails)
            << c.name;
        EXPECT_EQ(r.out.find("Error writing to file DOOR.CFG") != std::string::npos, c.cfg_fails) << c.name;
        if (!c.cfg_fails) {
            EXPECT_EQ(read_file(d + CFG), CFG_WRITTEN) << c.name;
        }
        if (!c.dat_fails) {
            EXPECT_EQ(read_file(d + DAT), DAT_WRITTEN) << c.name;
        }
        // A refused save must leave the old content as it was, not an emptied file.
        if (std::string(c.name) == "settings file is read-only") {
            EXPECT_EQ(read_file(d + DAT), "old\r\n");
        }
        remove_tree(d);
    }
}

// Both files kept in a directory that takes no new file are written over in place, whole,
// a shorter content cutting the old length.
TEST_F(Lumrset, ADirectoryThatTakesNoNewFileStillGetsBothFilesWhole) {
    write_file(dir + CFG, "GAP\r\nold path that is longer than the new one\r\n\r\n\r\n0");
    write_file(dir + DAT, settings_file("OLD.BBS", {"one", "two"}));
    // run_lumrset hands only the directory to the unprivileged user. When the tests run as root
    // the files stay root's, so they must be writable by others for the save to succeed.
    std::filesystem::permissions(dir + CFG, std::filesystem::perms::all, std::filesystem::perm_options::add);
    std::filesystem::permissions(dir + DAT, std::filesystem::perms::all, std::filesystem::perm_options::add);
    read_only(dir);
    run_result r = run_lumrset(dir, "\n1\nC:\\N1\n0\n", true);
    // Done before the checks so that TearDown can remove the tree whatever their outcome.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(cfg(), "GAP\r\nC:\\N1\r\n\r\n\r\n0");
    // The words stay in lower case: upper-casing applies to words as they are typed, not to those
    // loaded from the file.
    EXPECT_EQ(dat(), settings_file("OLD.BBS", {"one", "two"}));
    EXPECT_EQ(r.out.find("Error writing"), std::string::npos) << r.out;
}

// What the utility writes is what the door's start-up reads.
TEST_F(Lumrset, TheDoorReadsWhatItWrites) {
    run("\n1\nC:\\BBS\\NODE1\\\n2\nTamberlow BBS\n3\nNed Corvell\n4\n57600\n0\n");
    // The second program starts in the same directory, so it finds the door.cfg just saved. The
    // user's name comes from its own input.
    run_result r = run_program(
        build_program("lumcheck"),
        {.args = {"door.cfg", "LOCAL"}, .cwd = dir, .env = {{"PC_CONSOLE", "none"}}, .input = "Ida Quell\n"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // Each line is searched with its line end, so a value with anything after it, such as a stray
    // blank, would fail.
    for (const char *line : {"doorfilepath=C:\\BBS\\NODE1\\", "TDBBSName=Tamberlow BBS",
                             "TDSysopName=Ned Corvell", "TDLockedBaudRate=57600", "TDUserName=Ida Quell"})
        EXPECT_NE(r.out.find(std::string(line) + "\r\n"), std::string::npos) << line << "\n" << r.out;
}

} // namespace

// LUMGATE run as a program in a node directory of its own: its start-up stops and their
// exit codes, and whole local calls typed on a real terminal, with the quote record and the
// display file compared byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <pty.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/arrived.h"
#include "tests/support/run.h"
#include "tests/support/tmux.h"

namespace {

const char *const kStart = "1996-12-31T21:05:00";
const char *const kStamp = "09:05PM, 12/31/96";
// No port on standard input and output: they are not a caller's line, and the door's messages
// stay on standard output, where these tests read them byte for byte.
const std::vector<std::pair<std::string, std::string>> kNoPorts = {
    {"PC_COM1", "none"}, {"PC_COM2", "none"}, {"PC_COM3", "none"}, {"PC_COM4", "none"}};

// Builds 21 lines: the display file's path, two words and 18 lines of "~".
std::string settings(const std::string &path) {
    std::string s = path + "\r\nDARN\r\nHECK\r\n";
    for (int i = 0; i < 18; ++i)
        s += "~\r\n";
    return s;
}

mode_t current_umask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Takes a snapshot of path and size, with -1 for anything but a regular file. Comparing two
// snapshots shows files added, removed or resized, but not a change that keeps the size. The cast
// to long keeps -1 from turning into a huge unsigned number.
std::set<std::string> listing(const std::string &dir) {
    std::set<std::string> names;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
        names.insert(e.path().string() + " " +
                     std::to_string(e.is_regular_file() ? (long)std::filesystem::file_size(e.path()) : -1L));
    return names;
}

class DoorProgram : public ::testing::Test {
protected:
    void SetUp() override {
        node = make_temp_dir("door-node");
        // Five lines, the last without a line end; the "four lines" case below shows that a
        // missing fifth is a read error.
        write_file(node + "/door.cfg", "GAP\r\nC:\\BBS\r\nTest BBS\r\nThe Sysop\r\n0");
        write_file(node + "/lumrick.dat", settings("HELLO4.BBS"));
    }
    void TearDown() override { remove_tree(node); }

    run_result run(const std::vector<std::string> &args, const std::string &input = "",
                   const std::vector<std::pair<std::string, std::string>> &more = {}) {
        run_options o;
        o.args = args;
        o.cwd = node;
        o.input = input;
        o.env = {{"PC_CONSOLE", "none"}, {"PC_CLOCK_START", kStart}};
        o.env.insert(o.env.end(), kNoPorts.begin(), kNoPorts.end());
        o.env.insert(o.env.end(), more.begin(), more.end());
        return run_program(build_program("lumgate"), o);
    }

    std::string node;
};

TEST_F(DoorProgram, WithoutSettingsItAsksForLumrset) {
    std::filesystem::remove(node + "/lumrick.dat");
    auto before = listing(node);
    run_result r = run({"door.cfg", "LOCAL"}, "Ann Example\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Please run LUMRSET.EXE");
    EXPECT_EQ(r.err, "");
    // Equal snapshots show that the refused run left no new file behind, not even an empty one.
    EXPECT_EQ(listing(node), before);
}

TEST_F(DoorProgram, FatalStartUpMessages) {
    // A complete drop file, so that the two interrupt cases get past the reading of it and stop at
    // the interrupt number. 16 and -1 lie just outside the PC's range of 0 to 15.
    const std::string dorinfo = "Test BBS\r\nSys\r\nOp\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nANN\r\n"
                                "EXAMPLE\r\nTown\r\n1\r\n10\r\n60\r\n";
    // Each row lets start-up get as far as one particular stop. Names from the command line and
    // the configuration come back in upper case, and the type keeps its trailing space: "XYZ "
    // gives "XYZ !".
    const struct {
        const char *name;
        std::vector<std::string> args;
        std::string cfg;  // door.cfg, when not the fixture's
        std::string drop; // dropdir/DORINFO1.DEF, when given
        std::string out;
    } cases[] = {
        {"no arguments", {}, "", "", "\xfe ERROR: Config file name not specified on command line!\a\a\r\n"},
        {"no config file", {"nosuch.cfg"}, "", "", "\xfe ERROR: Unable to open file: NOSUCH.CFG!\a\a\r\n"},
        {"four lines",
         {"door.cfg", "LOCAL"},
         "GAP\r\nC:\\BBS\r\nTest BBS\r\nThe Sysop\r\n",
         "",
         "\xfe Error reading file: DOOR.CFG!\r\n\a\a"},
        {"unknown type",
         {"door.cfg"},
         "XYZ \r\ndropdir\r\nB\r\nS\r\n0",
         "",
         "\xfe Invalid BBS type XYZ !\a\a\r\n"},
        {"no drop file",
         {"door.cfg"},
         "GAP\r\ndropdir\r\nB\r\nS\r\n0",
         "",
         "\xfe ERROR: DROPDIR\\DOOR.SYS not found!\a\a\r\n"},
        {"short drop file",
         {"door.cfg"},
         "RBBS\r\ndropdir\r\nB\r\nS\r\n0",
         "Test BBS\r\n",
         "\xfe Error reading file: DROPDIR\\DORINFO1.DEF!\r\n\a\a"},
        {"interrupt 16",
         {"door.cfg", "16"},
         "RBBS\r\ndropdir\r\nB\r\nS\r\n0",
         dorinfo,
         "\xfe ERROR: Invalid Nonstandard IRQ!\a\a\r\n"},
        {"interrupt -1",
         {"door.cfg", "-1"},
         "RBBS\r\ndropdir\r\nB\r\nS\r\n0",
         dorinfo,
         "\xfe ERROR: Invalid Nonstandard IRQ!\a\a\r\n"},
    };
    for (const auto &c : cases) {
        // The framework has already called SetUp once, so the old directory is removed before node
        // is given a new one; otherwise it would be left behind. Each row thus starts without the
        // files of the row before.
        TearDown();
        SetUp();
        if (!c.cfg.empty())
            write_file(node + "/door.cfg", c.cfg);
        if (!c.drop.empty()) {
            std::filesystem::create_directory(node + "/dropdir");
            write_file(node + "/dropdir/DORINFO1.DEF", c.drop);
        }
        run_result r = run(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        // A start-up stop must come before the quote record or the display file is created.
        EXPECT_FALSE(file_exists(node + "/message.dat")) << c.name;
        EXPECT_FALSE(file_exists(node + "/HELLO4.BBS")) << c.name;
    }
}

// A FIFO in place of a file read at start-up is refused at once, as a file that can't be
// opened, with one line for the sysop saying why; lumcheck reads the same files the same way.
TEST_F(DoorProgram, AFifoInAFilesPlaceIsRefusedNotWaitedOn) {
    const struct {
        const char *program, *fifo;
        std::string cfg; // door.cfg, when not the fixture's
        std::string out;
    } cases[] = {
        {"lumgate", "door.cfg", "", "\xfe ERROR: Unable to open file: DOOR.CFG!\a\a\r\n"},
        {"lumgate", "lumrick.dat", "", "Please run LUMRSET.EXE"},
        {"lumcheck", "lumrick.dat", "", "Please run LUMRSET.EXE"},
        {"lumgate", "dropdir/DOOR.SYS", "GAP\r\ndropdir\r\nB\r\nS\r\n0",
         "\xfe ERROR opening file: DROPDIR\\DOOR.SYS!\a\a\r\n"},
        {"lumcheck", "dropdir/DOOR.SYS", "GAP\r\ndropdir\r\nB\r\nS\r\n0",
         "\xfe ERROR opening file: DROPDIR\\DOOR.SYS!\a\a\r\n"},
    };
    for (const auto &c : cases) {
        TearDown();
        SetUp();
        std::filesystem::create_directory(node + "/dropdir");
        if (!c.cfg.empty())
            write_file(node + "/door.cfg", c.cfg);
        std::filesystem::remove(node + "/" + c.fifo);
        ASSERT_EQ(0, mkfifo((node + "/" + c.fifo).c_str(), 0666));
        run_options o;
        o.args = {"door.cfg"};
        o.cwd = node;
        o.env = kNoPorts;
        o.env.push_back({"PC_CONSOLE", "none"});
        o.timeout_ms = 5000;
        run_result r = run_program(build_program(c.program), o);
        std::string what = std::string(c.program) + " " + c.fifo;
        EXPECT_FALSE(r.timed_out) << what;
        EXPECT_EQ(r.exit_code, 1) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_NE(r.err.find("is a FIFO: not opened"), std::string::npos) << what << ": " << r.err;
    }
}

// A local call on a terminal the local screen can't be drawn on is refused at start-up,
// naming TERM, instead of running blind.
TEST_F(DoorProgram, ALocalCallOnATerminalWithoutAUsableTermIsRefused) {
    // The empty string stands for TERM not being set at all.
    for (const char *term : {"", "dumb", "no-such-terminal"}) {
        int master = -1;
        // The child gets the new pseudo-terminal as its standard input, output and error; the
        // parent types and reads at the master end.
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child leaves by _exit on failure, so that it does not run the test program's
            // exit handlers or flush its copied buffers. Code 127 differs from the 1 expected of
            // the door.
            if (chdir(node.c_str()) != 0)
                _exit(127);
            if (*term)
                setenv("TERM", term, 1);
            else
                unsetenv("TERM");
            setenv("PC_CONSOLE", "auto", 1);
            std::string door = build_program("lumgate");
            execl(door.c_str(), door.c_str(), "door.cfg", "LOCAL", (char *)nullptr);
            _exit(127);
        }
        std::string seen;
        bool named = false;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (!take_arrived(master, &seen, 100))
                break;
            // The collected text keeps the prompt once it has arrived, so without the flag the
            // name would be typed again on each pass. It is 11 characters and the carriage return
            // of the Enter key, 12 bytes.
            if (!named && seen.find("your name: ") != std::string::npos) {
                named = true;
                ASSERT_EQ(write(master, "Ann Example\r", 12), 12);
            }
        }
        int status = 0;
        // A result of 0 means that the child still runs. It is killed and then waited for, so that
        // no zombie stays, and its status, now that of a signal, fails the exit check below.
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        close(master);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << term << "\n" << seen;
        std::string reason = *term ? std::string("TERM=") + term : std::string("TERM is not set");
        EXPECT_NE(seen.find(reason), std::string::npos) << seen;
    }
}

// The log and the screen dump are files outside the DOS drive that a setting names, often in
// a directory others may write, while the door may run as root: a FIFO there must not hang it
// (before any handler, no hang-up or SIGTERM ends that wait), and a link someone planted must
// not send its lines into another file. Such a file is refused at start-up, with code 1.
TEST_F(DoorProgram, TheLogAndTheScreenDumpAreTakenOnlyWhereSafe) {
    const bool root = geteuid() == 0;
    const struct {
        const char *name;
        const char *setting;
        const char *file; // what the setting names, in the node directory
        void (*make)(const std::string &node);
        const char *refusal; // after "SETTING: 'path' ", empty: taken
    } rows[] = {
        {"a FIFO", "PC_LOG", "door.log",
         [](const std::string &n) { mkfifo((n + "/door.log").c_str(), 0600); },
         "is a FIFO, not a regular file or a character device"},
        {"a directory", "PC_LOG", "door.log",
         [](const std::string &n) { mkdir((n + "/door.log").c_str(), 0700); },
         "is a directory, not a regular file or a character device"},
        {"a socket", "PC_LOG", "door.log",
         [](const std::string &n) {
             int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un a = {};
             a.sun_family = AF_UNIX;
             std::snprintf(a.sun_path, sizeof a.sun_path, "%s/door.log", n.c_str());
             bind(fd, (sockaddr *)&a, sizeof a);
             close(fd);
         },
         "is a socket, not a regular file or a character device"},
        {"a link planted in a directory others may write", "PC_LOG", "pub/door.log",
         [](const std::string &n) {
             mkdir((n + "/pub").c_str(), 0777);
             chmod((n + "/pub").c_str(), 01777); // as /tmp is
             (void)!symlink((n + "/victim").c_str(), (n + "/pub/door.log").c_str());
         },
         "is a symbolic link in a directory others may write: not followed"},
        {"a link another user owns", "PC_LOG", "door.log",
         [](const std::string &n) {
             (void)!symlink((n + "/victim").c_str(), (n + "/door.log").c_str());
             (void)!lchown((n + "/door.log").c_str(), 65534, 65534);
         },
         root ? "is a symbolic link another user owns: not followed" : nullptr},
        {"a screen dump that is a FIFO", "PC_SCREEN_DUMP", "screen.txt",
         [](const std::string &n) { mkfifo((n + "/screen.txt").c_str(), 0600); },
         "is a FIFO, not a regular file or a character device"},
        {"a screen dump through a planted link", "PC_SCREEN_DUMP", "pub/screen.txt",
         [](const std::string &n) {
             mkdir((n + "/pub").c_str(), 0777);
             chmod((n + "/pub").c_str(), 0777);
             (void)!symlink((n + "/victim").c_str(), (n + "/pub/screen.txt").c_str());
         },
         "is a symbolic link in a directory others may write: not followed"},
        {"the sysop's own link", "PC_LOG", "logs/door.log",
         [](const std::string &n) {
             mkdir((n + "/logs").c_str(), 0755);
             (void)!symlink("../victim", (n + "/logs/door.log").c_str());
         },
         ""},
        {"a new file", "PC_LOG", "door.log", [](const std::string &) {}, ""},
    };
    for (const auto &r : rows) {
        if (!r.refusal) {
            std::printf("skipped \"%s\": only root can give a link to another user\n", r.name);
            continue;
        }
        TearDown();
        SetUp();
        write_file(node + "/victim", "not the log's\n");
        r.make(node);
        auto t0 = std::chrono::steady_clock::now();
        run_result out = run({"door.cfg", "LOCAL"}, "", {{r.setting, r.file}});
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        EXPECT_FALSE(out.timed_out) << r.name;
        EXPECT_LT(ms.count(), 5000) << r.name;
        EXPECT_EQ(out.exit_code, 1) << r.name;
        std::string victim = read_file(node + "/victim");
        if (*r.refusal) {
            EXPECT_EQ(out.err, std::string(r.setting) + ": '" + r.file + "' " + r.refusal + "\n") << r.name;
            EXPECT_EQ(out.out, "") << r.name << ": the door never ran";
            EXPECT_EQ(victim, "not the log's\n") << r.name;
            continue;
        }
        // Taken: the log gets the door's lines (here its local logon, which finds no name).
        std::string log = std::string(r.file) == "door.log" ? read_file(node + "/door.log") : victim;
        EXPECT_NE(log.find("]: \u25A0 Local Logon\n"), std::string::npos) << r.name << ": " << log;
        struct stat st;
        ASSERT_EQ(lstat((node + "/" + r.file).c_str(), &st), 0) << r.name;
        if (std::string(r.file) == "door.log") {
            EXPECT_EQ(st.st_mode & 0777, 0640u & ~current_umask())
                << r.name << ": made for the sysop's group";
        } else {
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << r.name << ": the link stays";
        }
    }
}

TEST_F(DoorProgram, LocalLogonWithoutInputEnds) {
    run_result r = run({"door.cfg", "LOCAL"});
    EXPECT_EQ(r.exit_code, 1);
    // With position 0, rfind can match only at the very start, so this tests a prefix; what
    // follows the prompt is left open.
    EXPECT_EQ(r.out.rfind("\xfe Local Logon\r\n\xfe Please enter your name: ", 0), 0u) << r.out;
}

TEST_F(DoorProgram, IdleCallEndsWithoutPublishing) {
    // Nobody types: the watchdog ends the call after three idle minutes (here at 60 times
    // real time) and nothing is written.
    write_file(node + "/HELLO4.BBS", "old display file");
    run_result r = run({"door.cfg", "local"}, "Ann Example\n", {{"PC_CLOCK_RATE", "60"}});
    // A call ended by the watchdog counts as an orderly end with code 0, unlike the start-up stops
    // with 1.
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_FALSE(r.timed_out);
    EXPECT_FALSE(file_exists(node + "/message.dat"));
    EXPECT_EQ(read_file(node + "/HELLO4.BBS"), "old display file");
}

// A local call on the real terminal console.
class DoorCall : public DoorProgram {
protected:
    // The base comes first because it creates node, and its settings file is replaced further
    // down. A skip here keeps the test body from running, while TearDown still removes the
    // directory.
    void SetUp() override {
        DoorProgram::SetUp();
        if (!tmux_available())
            GTEST_SKIP() << "tmux is not available";
        // The display file by its DOS path, as a Wildcat node names it; it exists in lower case.
        std::filesystem::create_directories(node + "/wildcat/disp");
        write_file(node + "/wildcat/disp/hello4.bbs", "old display file");
        write_file(node + "/lumrick.dat", settings("C:\\WILDCAT\\DISP\\HELLO4.BBS"));
        // The published file is expected to open with the first two of these lines, the blank one
        // included, and without the third.
        write_file(node + "/header.bbs", "@0F@Words from our callers\r\n\r\nthis line is lost");
    }
    std::string display() const { return read_file(node + "/wildcat/disp/hello4.bbs"); }

    // The call starts with the local logon; the name waits in the terminal until it is read.
    bool start(const char *rate = "1") {
        // Drive C: is the node directory, so the DOS path in the settings leads to
        // wildcat/disp/hello4.bbs below it.
        session = std::make_unique<tmux_session>(
            build_program("lumgate") + " door.cfg LOCAL", node,
            std::vector<std::pair<std::string, std::string>>{
                {"PC_CLOCK_START", kStart}, {"PC_CLOCK_RATE", rate}, {"PC_DRIVE_C", node}});
        if (!session->started())
            return false;
        session->type("Ann Example");
        session->keys("Enter");
        // Nothing is typed here: returning true means that the menu is on the screen, which is
        // where enter_quote() and quit() begin.
        return step("Your Choice:", "");
    }
    // Waits for the text first, then types, so no key is sent ahead of its prompt. The failure is
    // recorded with the screen and reported as false, since the ASSERT macros need a function
    // returning void; the caller's ASSERT_TRUE then ends the test.
    bool step(const std::string &wait, const std::string &literal, bool enter = false) {
        if (!session->wait_for(wait)) {
            ADD_FAILURE() << "waiting for " << wait << "\n" << session->screen();
            return false;
        }
        if (!literal.empty())
            session->type(literal);
        if (enter)
            session->keys("Enter");
        return true;
    }
    // From the menu: a quote in the colour of key, its lines, the answer at the question.
    bool enter_quote(const std::string &key, const std::vector<std::string> &lines,
                     const std::string &answer) {
        // The menu and the colour question differ only in a capital letter and a space, and the
        // screen is searched for the exact text.
        if (!step("Your Choice:", "c") || !step("Your choice :", key))
            return false;
        // Each line waits until the one before it is on the screen. For "Hello there" and "" the
        // first waits for the instruction and the second, a bare Enter that ends the entry, for
        // "Hello there". A full three lines end the entry without an empty one.
        std::string shown = "Press enter alone to quit.";
        for (const std::string &line : lines) {
            if (!step(shown, line, true))
                return false;
            shown = line.empty() ? shown : line;
        }
        return step("Save this message?", answer) && step("Press enter to continue.", "", true);
    }
    // Returns the door's exit code, or -1 if the menu never appeared, so a stuck call can't pass
    // for code 0.
    int quit() {
        if (!step("Your Choice:", "q"))
            return -1;
        return session->wait_exit(15000);
    }

    // Created by start() and not with the fixture, because its command needs the directory that
    // SetUp makes.
    std::unique_ptr<tmux_session> session;
};

std::string trailer(const std::string &name) {
    return "     @0D@-" + name + ", " + kStamp +
           "\r\n\r\n"
           "@0A@Lumrick! v1.5  @0C@The shared quote of this BBS\r\n\r\n@PAUSE@";
}

TEST_F(DoorCall, OneLineQuotePublished) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(enter_quote("a", {"Hello there", ""}, "y"));
    EXPECT_EQ(quit(), 0);
    // The record is the name, the stamp, three lines with "~" for those not used, and the colour
    // number without a line end. Key "a" is stored as 1 and published as @01@.
    EXPECT_EQ(read_file(node + "/message.dat"),
              std::string("Ann Example\r\n") + kStamp + "\r\nHello there\r\n~\r\n~\r\n1");
    EXPECT_EQ(display(), "@0F@Words from our callers\r\n\r\n@01@Hello there\r\n" + trailer("Ann Example"));
    // Replaced under the name it had: no second file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(node + "/wildcat/disp"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(DoorCall, ThreeLinesAndATildeLine) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(enter_quote("O", {"one", "two", "three"}, "Y"));
    // The second quote replaces the first in the record. Key "n" is stored as decimal 14 and
    // published in hexadecimal as @0E@.
    ASSERT_TRUE(enter_quote("n", {"first", "~second", "third"}, "y"));
    EXPECT_EQ(quit(), 0);
    // The record keeps what was typed; publication stops at the line that begins with "~".
    EXPECT_EQ(read_file(node + "/message.dat"),
              std::string("Ann Example\r\n") + kStamp + "\r\nfirst\r\n~second\r\nthird\r\n14");
    EXPECT_EQ(display(), "@0F@Words from our callers\r\n\r\n@0E@first\r\n" + trailer("Ann Example"));
}

TEST_F(DoorCall, ConfirmedThenAbandonedPublishesTheConfirmed) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(enter_quote("b", {"kept one", "kept two", ""}, "y"));
    // Answering "n" drops the new text and leaves the quote confirmed before it in place for
    // publication.
    ASSERT_TRUE(enter_quote("c", {"not this", ""}, "n"));
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(display(),
              "@0F@Words from our callers\r\n\r\n@02@kept one\r\nkept two\r\n" + trailer("Ann Example"));
}

TEST_F(DoorCall, ViewingOrQuittingPublishesNothing) {
    // A quote from an earlier call: it can be viewed, but only one confirmed in this call makes
    // quitting rewrite the display file.
    write_file(node + "/message.dat", "Bob\r\n01:00AM, 01/01/96\r\nOld quote\r\n~\r\n~\r\n3");
    ASSERT_TRUE(start());
    ASSERT_TRUE(step("Your Choice:", "v"));
    ASSERT_TRUE(step("Old quote", ""));
    ASSERT_TRUE(step("Press enter to continue.", "", true));
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(display(), "old display file");
    EXPECT_EQ(read_file(node + "/message.dat"), "Bob\r\n01:00AM, 01/01/96\r\nOld quote\r\n~\r\n~\r\n3");
}

TEST_F(DoorCall, CallEndedByTheWatchdogPublishesNothing) {
    // The clock runs at 60 times real time, so three idle minutes pass in three seconds.
    ASSERT_TRUE(start("60"));
    ASSERT_TRUE(enter_quote("a", {"Stored but not published", ""}, "y"));
    EXPECT_EQ(session->wait_exit(15000), 0);
    // Confirming writes the record at once, while the display file waits for an orderly quit. The
    // stamp is left out of the search because at this rate a minute passes each second.
    EXPECT_NE(read_file(node + "/message.dat").find("\r\nStored but not published\r\n~\r\n~\r\n1"),
              std::string::npos);
    EXPECT_EQ(display(), "old display file");
}

} // namespace

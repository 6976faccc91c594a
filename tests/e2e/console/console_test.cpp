// The console on a real terminal: a program's cells and keys through ncurses inside tmux.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <string>

#include "tests/support/run.h"
#include "tests/support/tmux.h"

namespace {

// Finds a mode in the output of stty -a as a whole word. stty prints a mode that is off with a
// minus, so a plain search for "echo" would also accept "-echo" and "echoe". A rejected hit does
// not end the search, and ";" may close a word but not open one.
bool has_word(const std::string &text, const std::string &word) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\n';
        size_t end = at + word.size();
        bool ends = end == text.size() || text[end] == ' ' || text[end] == '\n' || text[end] == ';';
        if (starts && ends)
            return true;
    }
    return false;
}

TEST(Console, ShowsCellsTakesKeysAndGivesTheTerminalBack) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    std::string dir = make_temp_dir("console");
    std::string stty = dir + "/stty.txt";
    // The shell around the probe keeps its exit code in r, records the terminal modes the probe
    // left behind, and then ends with r, so wait_exit() reports the probe's own result and not
    // that of stty.
    tmux_session t(probe_program("console_probe") + "; r=$?; stty -a > " + stty + " 2>&1; (exit $r)", dir,
                   {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
    ASSERT_TRUE(t.started());

    ASSERT_TRUE(t.wait_for("press keys")) << t.screen();
    std::vector<std::string> rows = t.rows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].substr(0, 13), "Lumrick probe");
    // The frame has to arrive as real line-drawing characters, which is why the session runs in a
    // UTF-8 locale. rfind() from position 0 accepts the text only at the start of the row.
    EXPECT_EQ(rows[1].rfind("\u2554\u2550\u2550\u2557 bright", 0), 0u) << rows[1];
    EXPECT_NE(rows[1].find("BLINK"), std::string::npos) << rows[1];
    EXPECT_NE(rows[1].find("\u2665 heart"), std::string::npos) << rows[1];

    t.keys("F1");
    EXPECT_TRUE(t.wait_for("key 1: ch=00 scan=3B")) << t.screen();
    // The terminal sends Alt+D as Esc followed by "d". It must come out as one key with no
    // character and scan code 20, not as two keys.
    t.keys("M-d");
    EXPECT_TRUE(t.wait_for("key 2: ch=00 scan=20")) << t.screen();
    // The time is taken before the key is sent, so the measured span also holds tmux's own delay
    // and the probe's answer.
    auto pressed = std::chrono::steady_clock::now();
    t.keys("Escape");
    EXPECT_TRUE(t.wait_for("key 3: ch=1B scan=01")) << t.screen();
    // Left to itself the library waits a whole second for the rest of a sequence; anything
    // under that shows the short wait is in force, whatever tmux's round trips cost a busy host.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(900))
        << "a lone Esc must not wait long for a sequence that never comes";

    EXPECT_EQ(t.wait_exit(), 0);
    // The terminal keeps the program's last screen as it stands, with the cursor where the
    // program left it, not what it showed before the program drew.
    std::string after = t.screen();
    EXPECT_EQ(after.rfind("Lumrick probe", 0), 0u) << after;
    EXPECT_NE(after.find("key 3: ch=1B scan=01"), std::string::npos) << after;
    EXPECT_EQ(after.find("probe starting"), std::string::npos) << after;
    EXPECT_EQ(t.cursor(), "0,0");

    // stty ran before the session ended, so the file is complete by now. Reading single keys
    // without echo needs these modes changed, and finding them on shows that they were put back.
    std::string modes = read_file(stty);
    EXPECT_TRUE(has_word(modes, "icanon")) << modes;
    EXPECT_TRUE(has_word(modes, "echo")) << modes;
    EXPECT_TRUE(has_word(modes, "icrnl")) << modes;
    remove_tree(dir);
}

} // namespace

namespace {

TEST(Console, AShellGetsTheTerminalAndGivesItBack) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    std::string dir = make_temp_dir("console");
    // PC_SHELL replaces the shell with a script that waits for one line and ends with 5, a code
    // that can be recognised later in "shell rc=5".
    tmux_session t(probe_program("console_probe") + " shell", dir,
                   {{"LANG", "C.UTF-8"},
                    {"LC_ALL", ""},
                    {"PC_SHELL", "echo shell ran; read answer; echo \"got $answer\"; exit 5"}});
    ASSERT_TRUE(t.started());

    // The shell runs below what the screen showed, on a terminal in its usual modes.
    ASSERT_TRUE(t.wait_for("shell ran")) << t.screen();
    std::string during = t.screen();
    // If the title is gone, find() gives npos, the largest value, and the comparison fails as it
    // should.
    EXPECT_LT(during.find("Lumrick probe"), during.find("shell ran")) << during;
    // No Enter yet: the script's read has not got the line, so only the terminal's own echo can
    // put "fine" on the screen.
    t.type("fine");
    EXPECT_TRUE(t.wait_for("fine")) << "the shell's terminal echoes: " << t.screen();
    t.keys("Enter");

    // Back in the program: the whole screen again, and single keys arrive without Enter.
    ASSERT_TRUE(t.wait_for("shell rc=5")) << t.screen();
    std::vector<std::string> rows = t.rows();
    EXPECT_EQ(rows[0].substr(0, 13), "Lumrick probe");
    EXPECT_EQ(t.screen().find("got fine"), std::string::npos) << "the shell's lines are gone";
    t.keys("F1");
    EXPECT_TRUE(t.wait_for("key 1: ch=00 scan=3B")) << t.screen();
    t.type("a");
    EXPECT_TRUE(t.wait_for("key 2: ch=61 scan=1E")) << t.screen();
    t.keys("Escape");
    EXPECT_EQ(t.wait_exit(), 0);
    remove_tree(dir);
}

} // namespace

namespace {

TEST(Console, KeysTypedFasterThanTheProgramReadsAreKept) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    std::string dir = make_temp_dir("console");
    tmux_session t(probe_program("console_probe") + " burst", dir, {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for("type now")) << t.screen();
    // These are 40 characters against a keyboard buffer of 32, so at least eight have to wait
    // elsewhere until the program reads. The probe must show them as one unbroken string, which
    // checks their order as well.
    const std::string typed = "abcdefghijklmnopqrstuvwxyz0123456789ABCD"; // more than the BIOS holds
    t.type(typed);
    EXPECT_TRUE(t.wait_for("burst: " + typed)) << t.screen();
    EXPECT_EQ(t.wait_exit(), 0);
    remove_tree(dir);
}

} // namespace

namespace {

TEST(Console, SignalsDumpTheScreenAndEndTheProgramWithTheTerminalSane) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    std::string dir = make_temp_dir("console");
    std::string pidfile = dir + "/pid", dump = dir + "/dump.txt", stty = dir + "/stty.txt";
    // The inner sh writes down its own process number and then becomes the probe through exec,
    // which keeps the number. The signals below therefore reach the probe itself, while the outer
    // shell lives on to record the exit code and the modes.
    tmux_session t("sh -c 'echo $$ > " + pidfile + "; exec " + probe_program("console_probe") +
                       "'; r=$?; stty -a > " + stty + " 2>&1; (exit $r)",
                   dir, {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"PC_SCREEN_DUMP", dump}});
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.wait_for("press keys")) << t.screen();
    int pid = std::atoi(read_file(pidfile).c_str());
    // An empty or missing number would read as 0, and kill() with 0 signals the test's own process
    // group.
    ASSERT_GT(pid, 1);

    ASSERT_EQ(kill(pid, SIGUSR1), 0);
    // A signal brings no answer, so the dump file is polled until it has content, for 200 times 25
    // ms, or five seconds, at most.
    for (int i = 0; i < 200 && read_file(dump).empty(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(read_file(dump).rfind("Lumrick probe", 0), 0u) << read_file(dump);
    t.keys("F1");
    EXPECT_TRUE(t.wait_for("key 1: ch=00 scan=3B")) << "the program goes on after a dump";

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    // 1 is an exit code the program chose after catching the signal. Had SIGTERM simply killed it,
    // the shell would have reported 128 + 15, or 143.
    EXPECT_EQ(t.wait_exit(), 1);
    std::string after = t.screen();
    EXPECT_NE(after.find("key 1: ch=00 scan=3B"), std::string::npos) << after;
    std::string modes = read_file(stty);
    EXPECT_TRUE(has_word(modes, "icanon")) << modes;
    EXPECT_TRUE(has_word(modes, "echo")) << modes;
    remove_tree(dir);
}

} // namespace

namespace {

TEST(Console, LumrsetLeavesItsLastScreenNotTheOneFromBefore) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not installed";
    std::string dir = make_temp_dir("console");
    tmux_session t(build_program("lumrset"), dir, {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
    ASSERT_TRUE(t.started());
    // The directory is new, so the program starts without its file and says so. That notice is the
    // earlier screen which must not come back at the end.
    ASSERT_TRUE(t.wait_for("DOOR.CFG not created yet.")) << t.screen();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("Your Choice [")) << t.screen();
    t.type("0");
    t.keys("Enter");
    EXPECT_EQ(t.wait_exit(), 0);
    // The screen names the file in capitals, but on disk it is in lower case.
    EXPECT_TRUE(file_exists(dir + "/door.cfg"));
    std::string after = t.screen();
    EXPECT_EQ(after.find("not created yet"), std::string::npos) << after;
    remove_tree(dir);
}

} // namespace

namespace {

// A terminal that is not the program's controlling one hangs up without a SIGHUP: the local
// call ends as a hang-up does, at once, not at its idle limit.
TEST(Console, AHangUpWithoutItsSignalEndsTheCall) {
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::string probe = probe_program("console_probe");
    // ttyname() returns a buffer that a later call may overwrite, so the name is copied. Both
    // strings are built before fork(), leaving the child little to do before it becomes the probe.
    std::string tty = ttyname(slave);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A new session has no controlling terminal, and O_NOCTTY below keeps the open from making
        // this one so. Without both, closing the master could send SIGHUP, and the test would no
        // longer show that the hang-up is noticed without it.
        setsid();
        // A terminal hangs up only when the last copy of its master is closed, so the child must
        // not keep one.
        close(master);
        int fd = open(tty.c_str(), O_RDWR | O_NOCTTY);
        for (int i = 0; i < 3; i++)
            dup2(fd, i);
        setenv("TERM", "xterm", 1);
        execl(probe.c_str(), probe.c_str(), (char *)nullptr);
        // Reached only if the probe could not be started. _exit() leaves without running the exit
        // handlers and buffered output copied from the test process.
        _exit(127);
    }
    // From here on the child alone holds the terminal's slave side, so if it ends early the read
    // below fails and the loop stops instead of using up its ten seconds.
    close(slave);
    std::string seen;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The output is collected because the words may be split between two reads. Reading on also
    // keeps the terminal's buffer from filling up and stopping the probe before it gets there.
    while (seen.find("press keys") == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p = {master, POLLIN, 0};
        char buf[4096];
        if (poll(&p, 1, 200) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            seen.append(buf, (size_t)n);
        }
    }
    ASSERT_NE(seen.find("press keys"), std::string::npos) << seen;
    // This is the hang-up: the last master goes while the probe waits for a key.
    close(master);
    int status = 0;
    pid_t done = 0;
    until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // WNOHANG lets the wait be limited to five seconds, so a probe that never notices fails the
    // test instead of blocking it.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done == 0) {
        // A probe still running is killed and reaped so that it does not outlive the test. done
        // stays 0, and the check below still reports the failure.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_EQ(done, pid) << "still running after the terminal hung up";
    ASSERT_TRUE(WIFEXITED(status));
    // 2 tells this end apart from the 1 after SIGTERM and from the 127 of a probe that never
    // started.
    EXPECT_EQ(WEXITSTATUS(status), 2) << "the probe's hang-up handler ends it with 2";
}

} // namespace

// A real telnet client in tmux calls the door on a listen line and types a whole call; what
// the caller's terminal shows is compared with the door's local screen while the call is up.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/dropfile.h"
#include "tests/support/exec.h"
#include "tests/support/net.h"
#include "tests/support/run.h"
#include "tests/support/tmux.h"

namespace {

// The test forks a door that listens on a loopback port, waits until the port answers, and only
// then starts telnet. A signal makes the door write its local screen to a file, which is split
// into rows and compared with the rows tmux shows. Trailing blanks and carriage returns are cut
// from both sides, so padding never counts as a difference. The call then runs to its end, and the
// door's exit status and the files it wrote are checked.
std::string rtrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Splits at newlines and keeps at most 25 rows. A last line without a newline still counts, and a
// closing newline adds an empty row: "ab\n" gives "ab" and "".
std::vector<std::string> dump_rows(const std::string &dump) {
    std::vector<std::string> rows;
    size_t at = 0;
    for (int i = 0; i < 25 && at <= dump.size(); i++) {
        size_t nl = dump.find('\n', at);
        rows.push_back(rtrim(dump.substr(at, nl == std::string::npos ? std::string::npos : nl - at)));
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    return rows;
}

TEST(TelnetCall, CallersScreenMatchesTheLocalScreen) {
    if (!tmux_available() || system("command -v telnet >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux or telnet is not installed";
    std::string node = make_temp_dir("serial-e2e");
    std::filesystem::create_directory(node + "/drop");
    // The second line of the config points at the directory where DOOR.SYS is written below.
    write_file(node + "/door.cfg", "GAP\r\n" + node + "/drop\r\nTest BBS\r\nThe Sysop\r\n0");
    std::string words = "HELLO4.BBS\r\nDARN\r\n";
    for (int i = 0; i < 19; ++i)
        words += "~\r\n";
    write_file(node + "/lumrick.dat", words);
    write_file(node + "/drop/DOOR.SYS", door_sys("COM1:", "38400"));

    int port = free_loopback_port();
    std::string dump = node + "/screen.txt";
    std::string program = build_program("lumgate");
    pid_t pid = fork();
    // The child drops the test's own input and output, then moves into the node directory because
    // door.cfg is passed as a relative name.
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        // _exit leaves without running the exit handlers or flushing the buffered output that the
        // child inherited from the test process.
        if (chdir(node.c_str()) != 0)
            _exit(126);
        std::vector<std::string> envs = {"PATH=/usr/bin:/bin",
                                         "TZ=UTC",
                                         "HOME=/tmp",
                                         "PC_CONSOLE=none",
                                         "PC_CLOCK_START=1996-12-31T21:05:00",
                                         "PC_COM1=listen:" + std::to_string(port),
                                         "PC_SCREEN_DUMP=" + dump};
        exec_program(program, {"door.cfg"}, envs);
    }
    // Polls for about five seconds at most (100 times 50 ms), since telnet would be refused if it
    // called before the door listens.
    for (int i = 0; i < 100 && !loopback_listening(port); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(loopback_listening(port));

    {
        tmux_session t("telnet 127.0.0.1 " + std::to_string(port), node);
        ASSERT_TRUE(t.started());
        ASSERT_TRUE(t.wait_for("Your Choice:")) << t.screen();
        // The prompt may show before the rest of the output has settled, so both screens get a
        // moment before they are captured.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        kill(pid, SIGUSR1);
        // The dump appears some time after the signal and could be read half written, so the loop
        // waits for at least 2000 bytes, 25 rows of 80.
        for (int i = 0; i < 100 && read_file(dump).size() < 25 * 80; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<std::string> local = dump_rows(read_file(dump));
        std::vector<std::string> remote = t.rows();
        // Rows 0 to 22 are compared; the two below them belong to the local status bar.
        ASSERT_GE(local.size(), 23u);
        ASSERT_GE(remote.size(), 23u) << t.screen();
        for (std::string &r : remote)
            r = rtrim(r);
        // The clear is followed by a cursor home, so the caller's screen starts at the top
        // as the local one does, whatever telnet's own greeting left on it: row for row the
        // same screen.
        for (int i = 0; i < 23; i++)
            EXPECT_EQ(remote[i], local[i]) << "row " << i + 1;
        // The rate is the one handed to door_sys for the drop file.
        EXPECT_NE(local[24].find("(38400)"), std::string::npos) << local[24];

        // The rest of the call: a green quote of one line, saved, viewed, and leave.
        t.type("c");
        ASSERT_TRUE(t.wait_for("Your choice :")) << t.screen();
        t.type("b");
        ASSERT_TRUE(t.wait_for("Press enter alone to quit.")) << t.screen();
        t.type("Hi from telnet");
        // Seeing the echo first ensures that the whole text has arrived before Enter ends the
        // line.
        ASSERT_TRUE(t.wait_for("Hi from telnet")) << t.screen();
        t.keys("Enter");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // This second Enter falls on an empty line, which ends the message and brings up the save
        // question.
        t.keys("Enter");
        ASSERT_TRUE(t.wait_for("Save this message? (Y/N)")) << t.screen();
        t.type("y");
        ASSERT_TRUE(t.wait_for("Press enter to continue.")) << t.screen();
        t.keys("Enter");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t.type("v");
        ASSERT_TRUE(t.wait_for("Ann Example")) << t.screen();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t.keys("Enter");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t.type("q");
        EXPECT_TRUE(t.wait_for("Now returning to")) << t.screen();

        // WNOHANG keeps a stuck door from blocking the test. If the door is not reaped within
        // about ten seconds, status stays -1, which does not count as a normal exit, so the check
        // below fails.
        int status = -1;
        for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) != pid; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(t.wait_for("Connection closed by foreign host")) << t.screen();
    }
    // A result of 0 means the door is still running, so it is killed and reaped. After a normal
    // end it was already reaped above, and this call returns -1.
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // A one-line quote leaves two "~" lines as filler. The closing 2 matches the @02@ prefix that
    // the same quote has in HELLO4.BBS.
    EXPECT_EQ(read_file(node + "/message.dat"),
              "Ann Example\r\n09:05PM, 12/31/96\r\nHi from telnet\r\n~\r\n~\r\n2");
    EXPECT_NE(read_file(node + "/HELLO4.BBS").find("@02@Hi from telnet\r\n"), std::string::npos);
    remove_tree(node);
}

} // namespace

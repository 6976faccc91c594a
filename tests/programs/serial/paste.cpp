// A caller pastes far more than the kit's receive ring holds, in one write: 2,000 Backspaces
// on an empty quote line, then three lines and Y. Nothing a real line would have delivered
// may be lost, so exactly those three lines are saved, on a socket and a pseudo-terminal,
// with the UART driver and with FOSSIL.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "tests/support/arrived.h"
#include "tests/support/dropfile.h"
#include "tests/support/exec.h"
#include "tests/support/run.h"

namespace {

// Owns one running program and the caller's end of its line. start fills in pid and caller; until
// then both stay -1, which the destructor takes as nothing to clean up. received gathers all
// output and is not cleared between waits, so later checks can search the whole session.
struct door {
    pid_t pid = -1;
    int caller = -1;
    std::string received;

    // Searches everything received so far, so text that came in during an earlier wait matches at
    // once. The deadline is tested between reads, and a failed read ends the wait early.
    bool wait_for(const std::string &text, int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (received.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || !take_arrived(caller, &received, 50))
                return false;
        }
        return true;
    }
    // write may accept only part of a large paste, so the loop carries on from done until every
    // byte is handed over.
    bool send(const std::string &bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t w = write(caller, bytes.data() + done, bytes.size() - done);
            if (w <= 0)
                return false;
            done += (size_t)w;
        }
        return true;
    }
    // Runs on a failed ASSERT too. The pid test matters because kill with -1 would signal every
    // process it may reach; waitpid then reaps the child.
    ~door() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (caller >= 0)
            close(caller);
    }
};

void start(door *d, const std::string &node, bool pty, bool fossil) {
    int caller = -1, other = -1;
    if (pty) {
        ASSERT_EQ(openpty(&caller, &other, nullptr, nullptr, nullptr), 0);
    } else {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        caller = sv[0];
        other = sv[1];
    }
    std::vector<std::string> envs = {"PATH=/usr/bin:/bin",
                                     "TZ=UTC",
                                     "HOME=/tmp",
                                     "TERM=xterm",
                                     "PC_CLOCK_START=1996-12-31T21:05:00",
                                     "PC_CONSOLE=none",
                                     std::string("PC_FOSSIL=") + (fossil ? "1" : "0"),
                                     pty ? "PC_COM1=stdio" : "PC_COM1=fd:4"};
    std::string program = build_program("lumgate");
    pid_t pid = fork();
    if (pid == 0) {
        // A new session has no controlling terminal, which TIOCSCTTY below requires.
        setsid();
        close(caller);
        int devnull = open("/dev/null", O_RDWR);
        if (pty) {
            ioctl(other, TIOCSCTTY, 0);
            dup2(other, 0);
            dup2(other, 1);
        } else {
            // Descriptor 4 has to match PC_COM1=fd:4 above.
            dup2(other, 4);
            dup2(devnull, 0);
            dup2(devnull, 1);
        }
        dup2(devnull, 2);
        if (chdir(node.c_str()) != 0)
            _exit(126);
        exec_program(program, {"door.cfg"}, envs);
    }
    // With the parent's copy closed, the caller's end can see a hangup once the child exits.
    close(other);
    d->pid = pid;
    d->caller = caller;
}

TEST(Paste, TwoThousandBackspacesThenThreeLinesSavesExactlyThoseLines) {
    struct row {
        const char *name;
        bool pty, fossil;
    };
    const row rows[] = {
        {"socket, UART", false, false},
        {"socket, FOSSIL", false, true},
        {"pseudo-terminal, UART", true, false},
        {"pseudo-terminal, FOSSIL", true, true},
    };
    for (const row &r : rows) {
        std::string node = make_temp_dir("paste-node");
        write_call_node(node, "Test BBS");
        write_file(node + "/drop/DOOR.SYS", door_sys("COM1:", "38400"));
        {
            // The inner scope ends the child before remove_tree deletes its working directory.
            door d;
            start(&d, node, r.pty, r.fossil);
            ASSERT_TRUE(d.wait_for("Your Choice: ", 10000)) << r.name;
            ASSERT_TRUE(d.send("c"));
            // This prompt differs from the first in its small c and the space before the colon, so
            // the earlier text still in received cannot match it.
            ASSERT_TRUE(d.wait_for("Your choice : ", 10000)) << r.name;
            ASSERT_TRUE(d.send("d"));
            ASSERT_TRUE(d.wait_for("Press enter alone to quit. \n\r\n\r", 10000)) << r.name;
            // 2,015 keys at 38400 bps take about half a second on a real line.
            ASSERT_TRUE(d.send(std::string(2000, '\b') + "one\rtwo\rthree\ry"));
            EXPECT_TRUE(d.wait_for("Press enter to continue.", 10000)) << r.name;
            // If the question never came, asked + 1 wraps to 0 and the second search covers
            // everything, so only the first check fails.
            size_t asked = d.received.find("Save this message? (Y/N) ");
            EXPECT_NE(asked, std::string::npos) << r.name;
            EXPECT_EQ(d.received.find("Save this message? (Y/N) ", asked + 1), std::string::npos)
                << r.name << ": Y answered the first question";
            // The whole file is compared, so a lost letter or an extra line fails. The 09:05PM
            // stamp follows from 21:05 in PC_CLOCK_START.
            EXPECT_EQ(read_file(node + "/message.dat"),
                      "Ann Example\r\n09:05PM, 12/31/96\r\none\r\ntwo\r\nthree\r\n4")
                << r.name;
        }
        remove_tree(node);
    }
}

} // namespace

// The sysop's screen of a headless door: the door runs with its console on a socket and a
// caller on a listen line; lumspy attaches in tmux, reads the caller's screen, drives the
// door with the sysop's keys, and shows when the call ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/dropfile.h"
#include "tests/support/net.h"
#include "tests/support/run.h"
#include "tests/support/tmux.h"
#include "tests/support/viewer.h"

extern char **environ;

namespace {

// The caller's end: what it has received so far.
struct caller {
    int fd = -1;
    std::string received;
    ~caller() {
        if (fd >= 0)
            close(fd);
    }
    // Close-on-exec: the tmux servers the test starts later must not hold the call open.
    void connect_to(int port) {
        fd = connect_loopback(port, 10000);
        if (fd >= 0)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    void drain(int ms = 200) {
        pollfd p = {fd, POLLIN, 0};
        while (poll(&p, 1, ms) > 0) {
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                return;
            received.append(buf, (size_t)n);
        }
    }
    bool wait_for(const std::string &text, size_t from = 0, int timeout_ms = 10000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (received.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buf[4096];
                ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0)
                    return false;
                received.append(buf, (size_t)n);
            }
        }
        return true;
    }
};

std::string spy() { return build_program("lumspy"); }

// A node with a caller waiting for the door on a loopback port.
struct SpyTest : ::testing::Test {
    std::string node, sock, marker;
    int port = 0;
    void SetUp() override {
        if (!tmux_available())
            GTEST_SKIP() << "tmux is not available";
        node = remote_sample_node("spy-e2e");
        sock = node + "/node1.sock";
        marker = node + "/shell-ran";
        port = free_loopback_port();
    }
    void TearDown() override {
        if (!node.empty())
            remove_tree(node);
    }
    std::vector<std::pair<std::string, std::string>> door_env() {
        return {{"PC_CLOCK_START", "1996-12-31T21:05:00"},
                {"PC_COM1", "listen:127.0.0.1:" + std::to_string(port)},
                {"PC_CONSOLE", "socket:" + sock},
                // A shell the sysop opted into: from a viewer it must never start.
                {"PC_SHELL", "touch " + marker}};
    }
    std::string door_command() { return build_program("lumgate") + " door.cfg"; }
    bool wait_gone(const std::string &path, int ms = 10000) {
        for (int waited = 0; waited < ms; waited += 50) {
            if (!file_exists(path))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

// "Time Left:  60" on the screen's last row, as a number (-1 when not shown).
int time_left(const std::string &screen) {
    size_t at = screen.find("Time Left:");
    if (at == std::string::npos)
        return -1;
    return std::atoi(screen.c_str() + at + 10);
}

TEST_F(SpyTest, TheSysopSeesTheCallersScreenAndDrivesTheDoor) {
    tmux_session door(door_command(), node, door_env());
    ASSERT_TRUE(door.started());
    caller c;
    c.connect_to(port);
    ASSERT_GE(c.fd, 0);
    ASSERT_TRUE(c.wait_for("Your Choice:")) << c.received;
    c.drain();
    struct stat st;
    ASSERT_EQ(lstat(sock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A viewer that attaches and never reads: nothing below may wait for it.
    test_viewer stuck;
    ASSERT_EQ(stuck.attach(sock, WIRE_MODE_WATCH).type, WIRE_ATTACHED);
    int small = 2048;
    setsockopt(stuck.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

    // The caller's screen, text and attributes, with the status bar under it.
    run_result dump = run_program(spy(), {.args = {"--dump", sock}});
    ASSERT_EQ(dump.exit_code, 0) << dump.err;
    EXPECT_NE(dump.out.find("Your Choice:"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("Ann Example"), std::string::npos) << dump.out;
    size_t attrs = dump.out.find("\n\n");
    ASSERT_NE(attrs, std::string::npos);
    std::string status_attrs;
    for (int i = 0; i < 80; i++)
        status_attrs += "70";
    EXPECT_EQ(dump.out.substr(attrs + 2 + 23 * 161, 160), status_attrs) << "the status bar is black on grey";
    EXPECT_EQ(dump.out.substr(attrs + 2 + 4 * 161 + 33 * 2, 2), "0E") << "the frame is yellow";

    run_result list = run_program(spy(), {.args = {"--list", node}});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    EXPECT_NE(list.out.find(sock + "\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Ann Example"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Time Left:  60"), std::string::npos) << list.out;

    // Attach at the keyboard: the same screen, live.
    size_t before_attach = c.received.size();
    {
        tmux_session sysop(spy() + " " + sock, node);
        ASSERT_TRUE(sysop.started());
        ASSERT_TRUE(sysop.wait_for("Your Choice:")) << sysop.screen();
        ASSERT_TRUE(sysop.wait_for("Time Left:  60")) << sysop.screen();
        c.drain(300);
        EXPECT_EQ(c.received.size(), before_attach) << "attaching sent the caller something";

        // A second viewer is told who holds the keyboard; a watcher only looks.
        run_result second = run_program(spy(), {.args = {sock}});
        EXPECT_EQ(second.exit_code, 1);
        EXPECT_NE(second.err.find("the keyboard is held by "), std::string::npos) << second.err;
        // On a terminal with a row to spare the watcher says what it is and how to leave.
        tmux_session watcher(spy() + " --watch " + sock, node, {}, 80, 26);
        ASSERT_TRUE(watcher.wait_for("Your Choice:")) << watcher.screen();
        ASSERT_TRUE(watcher.wait_for("lumspy: watching only. Ctrl+] detaches.")) << watcher.screen();
        EXPECT_EQ(watcher.rows()[25].rfind("lumspy: watching only.", 0), 0u) << watcher.screen();
        watcher.keys("F9");
        watcher.keys("F6");

        // F6 takes five minutes: the status bar shows it, on both viewers.
        sysop.keys("F6");
        ASSERT_TRUE(sysop.wait_for("Time Left:  55")) << sysop.screen();
        ASSERT_TRUE(watcher.wait_for("Time Left:  55")) << watcher.screen();
        EXPECT_EQ(time_left(watcher.screen()), 55) << "the watcher's F6 went nowhere";

        // The DOS shell key does what it does without COMMAND.COM: no shell, the door goes on.
        sysop.keys("M-d");
        EXPECT_TRUE(c.wait_for("dropped to DOS")) << c.received;
        ASSERT_TRUE(sysop.wait_for("Your Choice:")) << sysop.screen();
        EXPECT_FALSE(file_exists(marker)) << "a shell ran on the caller's line";
        c.drain();

        // The caller goes on with the stuck viewer still attached.
        c.received.clear();
        ASSERT_EQ(write(c.fd, "v", 1), 1);
        ASSERT_TRUE(c.wait_for("Press enter")) << c.received;
        ASSERT_EQ(write(c.fd, "\r", 1), 1);
        ASSERT_TRUE(c.wait_for("Your Choice:")) << c.received;
        c.drain();

        // Detach: the viewers end, the door goes on untouched.
        size_t before = c.received.size();
        watcher.keys("C-]");
        EXPECT_EQ(watcher.wait_exit(), 0);
        sysop.keys("C-]");
        EXPECT_EQ(sysop.wait_exit(), 0);
        EXPECT_TRUE(sysop.wait_for("detached")) << sysop.screen();
        c.drain(500);
        EXPECT_EQ(c.received.size(), before) << "detaching sent the caller something";
    }
    EXPECT_TRUE(file_exists(sock));

    // Reattach, and F9 ends the door: the viewer says the call ended.
    tmux_session sysop(spy() + " " + sock, node);
    ASSERT_TRUE(sysop.wait_for("Time Left:  55")) << sysop.screen();
    sysop.keys("F9");
    EXPECT_EQ(sysop.wait_exit(), 0);
    EXPECT_TRUE(sysop.wait_for("the call has ended")) << sysop.screen();
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_FALSE(file_exists(sock)) << "the socket is removed at the end";
}

TEST_F(SpyTest, TheCallerHangsUpWhileTheSysopChats) {
    tmux_session door(door_command(), node, door_env());
    caller c;
    c.connect_to(port);
    ASSERT_GE(c.fd, 0);
    ASSERT_TRUE(c.wait_for("Your Choice:")) << c.received;
    tmux_session sysop(spy() + " " + sock, node);
    ASSERT_TRUE(sysop.wait_for("Your Choice:")) << sysop.screen();
    // The sysop starts a chat from the viewer; only now does the caller see it.
    EXPECT_EQ(c.received.find("Chat Mode"), std::string::npos);
    sysop.keys("F10");
    ASSERT_TRUE(sysop.wait_for("[ Chat Mode ]")) << sysop.screen();
    ASSERT_TRUE(c.wait_for(" Chat Mode ")) << c.received;
    sysop.type("hello caller");
    ASSERT_TRUE(c.wait_for("hello caller")) << c.received;
    ASSERT_TRUE(sysop.wait_for("hello caller")) << sysop.screen();
    // And the caller hangs up in the middle of it.
    close(c.fd);
    c.fd = -1;
    EXPECT_EQ(sysop.wait_exit(15000), 0);
    EXPECT_TRUE(sysop.wait_for("the call has ended")) << sysop.screen();
    EXPECT_TRUE(wait_gone(sock));
}

// lumspy checks the door's version before it sends anything but its hello.
TEST_F(SpyTest, LumspyRefusesADoorOfAnotherVersion) {
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, sock.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(bind(listener, (sockaddr *)&a, sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    std::string got;
    std::thread door([&] {
        int fd = accept(listener, nullptr, nullptr);
        std::string hello;
        wire_put(hello, WIRE_HELLO, wire_hello(WIRE_VERSION + 1, -1));
        (void)!write(fd, hello.data(), hello.size());
        pollfd p = {fd, POLLIN, 0};
        char buf[256];
        while (poll(&p, 1, 3000) > 0) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, (size_t)n);
        }
        close(fd);
    });
    run_result r = run_program(spy(), {.args = {"--dump", sock}});
    door.join();
    close(listener);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("the door speaks screen protocol version " + std::to_string(WIRE_VERSION + 1) +
                         " and this lumspy version " + std::to_string(WIRE_VERSION)),
              std::string::npos)
        << r.err;
    EXPECT_EQ(got, "") << "lumspy said nothing to a door it does not understand";
}

// A socket that says it is a door and refuses with text that would drive the sysop's terminal
// (its title, its clipboard, C1 controls raw and as UTF-8), under a name that would too:
// lumspy prints all of it with the controls made visible.
TEST(SpyFakeDoor, WhatASocketSendsIsShownNeverObeyed) {
    std::string dir = make_temp_dir("spy-fake");
    std::string name = "node\x1b]0;pwned\x07\x9b"
                       "2J.sock";
    std::string sock = dir + "/" + name;
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, sock.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(bind(listener, (sockaddr *)&a, sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    const std::string refusal = "no\x1b]0;evil title\x07, \x1b]52;c;cm0gLXJmIH4=\x07, \x9b"
                                "2J and \xc2\x9b"
                                "2J, "
                                "\x1b[2J\x1b"
                                "c\r\x7f; fine: \xc3\xa9";
    std::thread door([&] {
        for (int i = 0; i < 2; i++) {
            int fd = accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            std::string out;
            wire_put(out, WIRE_HELLO, wire_hello(WIRE_VERSION, -1));
            wire_put(out, WIRE_REFUSED, refusal);
            (void)!write(fd, out.data(), out.size());
            pollfd p = {fd, POLLIN, 0};
            char buf[256];
            while (poll(&p, 1, 3000) > 0 && read(fd, buf, sizeof buf) > 0) {
            }
            close(fd);
        }
    });
    run_result dump = run_program(spy(), {.args = {"--dump", sock}});
    run_result list = run_program(spy(), {.args = {"--list", dir}});
    door.join();
    close(listener);
    remove_tree(dir);
    const std::string shown_name = "node^[]0;pwned^G\\x9b2J.sock";
    const std::string shown_refusal = "no^[]0;evil title^G, ^[]52;c;cm0gLXJmIH4=^G, \\x9b2J and \\u009b2J, "
                                      "^[[2J^[c^M^?; fine: \xc3\xa9";
    EXPECT_EQ(dump.exit_code, 1);
    EXPECT_EQ(dump.err, "lumspy: " + dir + "/" + shown_name + ": " + shown_refusal + "\n");
    EXPECT_EQ(list.out, dir + "/" + shown_name + "\n    (" + shown_refusal + ")\n");
    for (const std::string *printed : {&dump.err, &list.out}) {
        for (char c : *printed) {
            unsigned char u = (unsigned char)c;
            EXPECT_FALSE((u < 0x20 && u != '\n') || u == 0x7f || u == 0x9b) << "byte " << (int)u;
        }
    }
}

pid_t start_door(const std::string &cwd, const std::string &program,
                 const std::vector<std::pair<std::string, std::string>> &env) {
    std::vector<std::string> vars;
    for (char **e = environ; *e; e++)
        vars.push_back(*e);
    for (auto &kv : env)
        vars.push_back(kv.first + "=" + kv.second);
    std::vector<char *> envp;
    for (auto &v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string cfg = "door.cfg";
    char *argv[] = {(char *)program.c_str(), cfg.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// The door waits for its caller with the socket open; a second door on the same socket is
// refused, and SIGTERM removes the socket.
TEST_F(SpyTest, TheSocketIsOneDoorsAndGoesAtSigterm) {
    pid_t pid = start_door(node, build_program("lumgate"), door_env());
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 200 && !file_exists(sock); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(file_exists(sock));
    run_options second = {.args = {"door.cfg"}, .cwd = node, .env = door_env()};
    second.env[1].second = "listen:127.0.0.1:" + std::to_string(free_loopback_port());
    // No port left on standard input and output: the refusal stays on standard error.
    for (const char *com : {"PC_COM2", "PC_COM3", "PC_COM4"})
        second.env.push_back({com, "none"});
    run_result r = run_program(build_program("lumgate"), second);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "PC_CONSOLE: another door is running with its screen on " + sock + "\n");

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_FALSE(file_exists(sock));
}

// As root the test can be a second user: lumspy run as nobody is kept off, by the socket's
// mode and, where the mode would let it in, by the door's check of its credentials.
TEST_F(SpyTest, AnotherUserIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run lumspy as another user";
    if (!getpwnam("nobody") || system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no user nobody or no setpriv";
    chmod(node.c_str(), 0755);
    pid_t pid = start_door(node, build_program("lumgate"), door_env());
    for (int i = 0; i < 200 && !file_exists(sock); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(file_exists(sock));
    auto as_nobody = [&] {
        return run_program("/usr/bin/setpriv", {.args = {"--reuid=nobody", "--regid=nogroup",
                                                         "--clear-groups", spy(), "--dump", sock}});
    };
    run_result r = as_nobody();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("not allowed"), std::string::npos) << r.err;
    chmod(sock.c_str(), 0666);
    r = as_nobody();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("user nobody may not attach"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

} // namespace

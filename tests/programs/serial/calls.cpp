// LUMGATE with a caller on each kind of line a BBS gives a door: a pseudo-terminal handed
// over in cooked mode, a raw telnet socket, a clean socket, a connection back to the BBS,
// each with and without a FOSSIL driver. A whole call is typed and the bytes the caller
// receives, the quote record and the display file are checked; then hang-ups of each kind
// while the door waits.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/arrived.h"
#include "tests/support/dropfile.h"
#include "tests/support/exec.h"
#include "tests/support/net.h"
#include "tests/support/run.h"

namespace {

const char *const kStart = "1996-12-31T21:05:00";

enum line_kind { PTY, TELNET_FD, CLEAN_FD, TCP, STDIO_SOCKET, STDIO_PIPES };

const char *kind_name(line_kind k) {
    switch (k) {
    case PTY: return "pty";
    case TELNET_FD: return "fd:4,telnet";
    case CLEAN_FD: return "fd:4";
    case STDIO_SOCKET: return "socket on stdio";
    case STDIO_PIPES: return "pipes on stdio";
    default: return "tcp";
    }
}

// A running door with the caller's end of its line.
struct call {
    pid_t pid = -1;
    int caller = -1;      // what the caller reads and writes
    int to_door = -1;     // what the caller writes, when that is another descriptor (pipes)
    int console = -1;     // a terminal nobody reads (tcp kind), or -1
    int err = -1;         // the door's standard error, when it is not the caller's
    int bbs = -1;         // the BBS's own end of a socket it handed the door, when kept
    std::string received; // every byte the caller received
    int status = -1;

    bool pump(int ms) { return take_arrived(caller, &received, ms); }
    size_t count(const std::string &text) const {
        size_t n = 0;
        for (size_t at = received.find(text); at != std::string::npos; at = received.find(text, at + 1))
            n++;
        return n;
    }
    // Waits until the caller has received text the given number of times.
    bool wait_for(const std::string &text, size_t times = 1, int ms = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (count(text) < times) {
            if (std::chrono::steady_clock::now() > end || !pump(50))
                return false;
        }
        return true;
    }
    int writer() const { return to_door >= 0 ? to_door : caller; }
    void type(const std::string &keys) {
        for (char c : keys) {
            ASSERT_EQ(write(writer(), &c, 1), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Waits for the door to end; false if it has not within ms.
    bool wait_exit(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            pump(10);
            if (waitpid(pid, &status, WNOHANG) == pid)
                return true;
        }
        return false;
    }
    int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    std::string error_output() {
        std::string s;
        if (err < 0)
            return s;
        char buf[4096];
        for (ssize_t n; (n = read(err, buf, sizeof buf)) > 0;)
            s.append(buf, (size_t)n);
        return s;
    }
    ~call() {
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        for (int fd : {caller, to_door, console, err, bbs})
            if (fd >= 0)
                close(fd);
    }
};

struct start_options {
    line_kind kind = PTY;
    bool fossil = false;
    bool controlling = true; // the pty is the door's controlling terminal
    int com = 1;
    int irq = 0;                // a card on another interrupt line: ,irq=N and argv[2]
    bool bbs_keeps = false;     // the BBS keeps its own descriptor of the socket it hands over
    std::string early;          // what the caller sent before the door started (socket kinds)
    bool small_buffers = false; // the socket holds little, so a caller who never reads fills it
    std::string options;        // more line options, e.g. ",utf8"
    std::vector<std::pair<std::string, std::string>> env;
    uid_t user = 0; // the user the door runs as, when the test runs as root; 0: the test's own
};

void make_cooked(int fd) {
    struct termios t;
    tcgetattr(fd, &t);
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_iflag |= ICRNL;
    t.c_oflag |= OPOST | ONLCR;
    tcsetattr(fd, TCSANOW, &t);
}

class SerialCall : public ::testing::Test {
protected:
    void SetUp() override {
        node = make_temp_dir("serial-node");
        write_call_node(node, "Test BBS");
        write_file(node + "/header.bbs", "Header line\r\n");
    }
    void TearDown() override { remove_tree(node); }
    // A node of its own for the next row of a table, Ann on COM1 at 38400 bps.
    void renew_node() {
        TearDown();
        SetUp();
        write_file(node + "/drop/DOOR.SYS", door_sys("COM1:", "38400"));
    }

    void start(call *c, const start_options &o) {
        int master = -1, slave = -1, sv[2] = {-1, -1}, lsock = -1, port = 0, errp[2] = {-1, -1};
        int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
        if (o.kind == STDIO_PIPES) {
            ASSERT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
            ASSERT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
        }
        if (o.kind == PTY || o.kind == TCP) {
            ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
            make_cooked(slave);
        }
        if (o.kind == TELNET_FD || o.kind == CLEAN_FD || o.kind == STDIO_SOCKET) {
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
            if (o.small_buffers) {
                int size = 4096;
                setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
                setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
            }
            if (!o.early.empty()) {
                ASSERT_EQ(write(sv[0], o.early.data(), o.early.size()), (ssize_t)o.early.size());
            }
        }
        if (o.kind == TCP)
            lsock = listen_loopback(&port);
        if (o.kind != PTY) {
            ASSERT_EQ(pipe2(errp, O_CLOEXEC), 0);
        }

        std::vector<std::string> envs = {"PATH=/usr/bin:/bin",
                                         "TZ=UTC",
                                         "HOME=/tmp",
                                         "TERM=xterm",
                                         std::string("PC_CLOCK_START=") + kStart,
                                         "PC_CONSOLE=none",
                                         std::string("PC_FOSSIL=") + (o.fossil ? "1" : "0")};
        std::string com = "PC_COM" + std::to_string(o.com) + "=";
        std::string irq = (o.irq ? ",irq=" + std::to_string(o.irq) : "") + o.options;
        if (o.kind == PTY && !irq.empty())
            envs.push_back(com + "stdio" + irq);
        if (o.kind == TELNET_FD)
            envs.push_back(com + "fd:4,telnet" + irq);
        if (o.kind == CLEAN_FD)
            envs.push_back(com + "fd:4" + irq);
        if (o.kind == TCP)
            envs.push_back(com + "tcp:127.0.0.1:" + std::to_string(port) + irq);
        for (auto &kv : o.env)
            envs.push_back(kv.first + "=" + kv.second);
        std::string program = build_program("lumgate");

        pid_t pid = fork();
        if (pid == 0) {
            setsid();
            for (int fd : {master, sv[0], lsock, errp[0], in_pipe[1], out_pipe[0]})
                if (fd >= 0)
                    close(fd);
            int devnull = open("/dev/null", O_RDWR);
            if (o.kind == PTY) {
                if (o.controlling)
                    ioctl(slave, TIOCSCTTY, 0);
                dup2(slave, 0);
                dup2(slave, 1);
                dup2(slave, 2); // as a BBS leaves it: standard error is the caller's too
            } else if (o.kind == STDIO_SOCKET) {
                dup2(sv[1], 0);
                dup2(sv[1], 1);
                dup2(errp[1], 2);
            } else if (o.kind == STDIO_PIPES) {
                dup2(in_pipe[0], 0);
                dup2(out_pipe[1], 1);
                dup2(errp[1], 2);
            } else {
                dup2(devnull, 0);
                dup2(o.kind == TCP ? slave : devnull, 1);
                dup2(errp[1], 2);
                if (sv[1] >= 0)
                    dup2(sv[1], 4);
            }
            if (chdir(node.c_str()) != 0)
                _exit(126);
            if (o.user && (setgroups(0, nullptr) != 0 || setgid(o.user) != 0 || setuid(o.user) != 0))
                _exit(126);
            std::vector<std::string> args = {"door.cfg"};
            if (o.irq)
                args.push_back(std::to_string(o.irq));
            exec_program(program, args, envs);
        }
        c->pid = pid;
        if (errp[1] >= 0) {
            close(errp[1]);
            c->err = errp[0];
            fcntl(c->err, F_SETFL, O_NONBLOCK);
        }
        if (o.kind == PTY) {
            close(slave);
            c->caller = master;
        } else if (o.kind == STDIO_PIPES) {
            close(in_pipe[0]);
            close(out_pipe[1]);
            c->caller = out_pipe[0];
            c->to_door = in_pipe[1];
        } else if (o.kind == TCP) {
            close(slave);
            c->console = master;
            pollfd p = {lsock, POLLIN, 0};
            ASSERT_GT(poll(&p, 1, 10000), 0) << "the door did not connect back";
            c->caller = accept(lsock, nullptr, nullptr);
            close(lsock);
        } else {
            if (o.bbs_keeps)
                c->bbs = sv[1];
            else
                close(sv[1]);
            c->caller = sv[0];
        }
    }

    std::string node;
};

// The keys of a whole call: create a red quote of one line, save it, leave.
void whole_call(call &c, const std::string &enter) {
    ASSERT_TRUE(c.wait_for("Your Choice: ")) << c.received;
    c.type("c");
    ASSERT_TRUE(c.wait_for("Your choice : "));
    c.type("d");
    ASSERT_TRUE(c.wait_for("Press enter alone to quit. "));
    ASSERT_TRUE(c.wait_for("\n\r\n\r", 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c.type("Hello there" + enter);
    ASSERT_TRUE(c.wait_for("Hello there"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c.type(enter);
    ASSERT_TRUE(c.wait_for("Save this message? (Y/N) "));
    c.type("y");
    ASSERT_TRUE(c.wait_for("Press enter to continue."));
    c.type(enter);
    ASSERT_TRUE(c.wait_for("Your Choice: ", 2));
    c.type("q");
}

std::string strip_greeting(const std::string &s) {
    const std::string greeting = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03";
    return s.compare(0, greeting.size(), greeting) == 0 ? s.substr(greeting.size()) : s;
}

TEST_F(SerialCall, WholeCallOnEveryKindOfLine) {
    const std::string cr_nul("\r\0", 2);
    struct row {
        line_kind kind;
        bool fossil;
        const char *rate;
        const char *status;
        std::string enter;
        const char *drop_name;
        const char *port;
        const char *line_end;
        int irq;
    };
    const row rows[] = {
        {PTY, false, "38400", "(38400)", "\r", "DOOR.SYS", "COM1:", "\r\n", 0},
        {PTY, true, "19200", "(19200F)", "\r", "door.sys", "COM1", "\n", 0},
        {PTY, false, "38400", "(38400)", "\r\n", "DOOR.SYS", "COM1:", "\r\n", 0},
        {PTY, true, "38400", "(38400F)", cr_nul, "DOOR.SYS", "COM1:", "\r\n", 0},
        {TELNET_FD, false, "38400", "(38400)", cr_nul, "Door.Sys", "COM1", "mixed", 0},
        {TELNET_FD, true, "19200", "(19200F)", "\r\n", "DOOR.SYS", "COM1:", "\r\n", 0},
        {CLEAN_FD, false, "57600", "(57600)", "\r\n", "door.sys", "COM2:", "\n", 10},
        {CLEAN_FD, true, "38400", "(38400F)", "\r", "DOOR.SYS", "COM1", "mixed", 0},
        {TCP, false, "115200", "(115200)", "\r\n", "DOOR.SYS", "COM1:", "\r\n", 0},
        {TCP, true, "38400", "(38400F)", "\r\n", "door.sys", "COM1:", "\n", 0},
        {STDIO_SOCKET, false, "38400", "(38400)", "\r\n", "DOOR.SYS", "COM1", "\r\n", 0},
    };
    std::string reference;
    for (const row &r : rows) {
        std::string name = std::string(kind_name(r.kind)) + (r.fossil ? " FOSSIL" : " direct") +
                           (r.irq ? " on COM2 at IRQ 10" : "");
        TearDown();
        SetUp();
        write_file(node + "/drop/" + r.drop_name, door_sys(r.port, r.rate, r.line_end));
        const std::string &enter = r.enter;
        start_options o;
        o.kind = r.kind;
        o.fossil = r.fossil;
        o.com = r.irq ? 2 : 1;
        o.irq = r.irq;
        o.env = {{"PC_SCREEN_DUMP", node + "/screen.txt"}};
        call c;
        start(&c, o);
        whole_call(c, enter);
        ASSERT_TRUE(c.wait_exit(10000)) << name;
        EXPECT_EQ(c.exit_code(), 0) << name;
        EXPECT_EQ(c.error_output(), "") << name;

        std::string got = r.kind == TELNET_FD ? strip_greeting(c.received) : c.received;
        if (r.kind == TELNET_FD) {
            EXPECT_EQ(c.received.compare(0, 9, "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03"), 0) << name;
        }
        // Line ends go out as LF CR, colours as ANSI sequences, and the typing comes back once.
        EXPECT_EQ(got.compare(0, 4, "\x1b[2J"), 0) << name;
        EXPECT_NE(got.find("\x1b[0;1;31;40m\n\r\t\t\t(C)reate a Quote\n\r"), std::string::npos) << name;
        EXPECT_NE(got.find("\x1b[0;31;40mHello there\n\r"), std::string::npos) << name;
        EXPECT_EQ(c.count("Hello there"), 1u) << name << ": no second echo";
        EXPECT_NE(got.find("Saving message..."), std::string::npos) << name;
        EXPECT_EQ(got.substr(got.size() - 10), "\x1b[0;37;40m") << name << ": the exit routine's colour";
        if (reference.empty())
            reference = got;
        EXPECT_EQ(got, reference) << name << ": every line gives the caller the same bytes";

        EXPECT_EQ(read_file(node + "/message.dat"),
                  "Ann Example\r\n09:05PM, 12/31/96\r\nHello there\r\n~\r\n~\r\n4")
            << name;
        std::string display = read_file(node + "/HELLO4.BBS");
        EXPECT_EQ(
            display.rfind("Header line\r\n@04@Hello there\r\n     @0D@-Ann Example, 09:05PM, 12/31/96\r\n\r\n"
                          "@0A@Lumrick! v1.5  @0C@",
                          0),
            0u)
            << name << display;
        EXPECT_EQ(display.substr(display.size() - 11), "\r\n\r\n@PAUSE@") << name;
        std::string screen = read_file(node + "/screen.txt");
        EXPECT_NE(screen.substr(0, 25 * 81 * 3).find(r.status), std::string::npos) << name << "\n"
                                                                                   << screen.substr(0, 2100);
        if (c.console >= 0) {
            char buf[256];
            fcntl(c.console, F_SETFL, O_NONBLOCK);
            EXPECT_LE(read(c.console, buf, sizeof buf), 0)
                << name << ": nothing on the terminal nobody reads";
        }
    }
}

TEST_F(SerialCall, BbsKeepsItsCallerAfterTheDoorEndsOnAHandedOverSocket) {
    // A BBS that hands the door its caller's socket keeps a descriptor of its own and goes on
    // with the call afterwards: the door must let go of its descriptor, not end the connection.
    for (line_kind kind : {CLEAN_FD, TELNET_FD, STDIO_SOCKET}) {
        renew_node();
        call c;
        start_options o;
        o.kind = kind;
        o.bbs_keeps = true;
        start(&c, o);
        ASSERT_TRUE(c.wait_for("Your Choice: ")) << kind_name(kind);
        c.type("q");
        ASSERT_TRUE(c.wait_exit(10000)) << kind_name(kind);
        EXPECT_EQ(c.exit_code(), 0) << kind_name(kind);

        const std::string back = "Back at the BBS";
        ASSERT_EQ(send(c.bbs, back.data(), back.size(), MSG_NOSIGNAL), (ssize_t)back.size())
            << kind_name(kind) << ": " << strerror(errno);
        EXPECT_TRUE(c.wait_for(back, 1, 3000)) << kind_name(kind) << ": the caller still hears the BBS";
        ASSERT_EQ(write(c.caller, "x", 1), 1);
        pollfd p = {c.bbs, POLLIN, 0};
        char got = 0;
        ASSERT_GT(poll(&p, 1, 3000), 0) << kind_name(kind);
        EXPECT_EQ(read(c.bbs, &got, 1), 1) << kind_name(kind);
        EXPECT_EQ(got, 'x') << kind_name(kind) << ": the BBS still hears the caller";
    }
}

TEST_F(SerialCall, StartUpErrorsGoToTheSysopsLogNeverToTheCaller) {
    // The drop file is missing (or is a FIFO): the door stops before the call, and says why
    // where the sysop looks. With a port on standard input and output (COM1 here, or COM2-4
    // left at their default) both standard streams are the caller's, whatever they are: a BBS
    // relays a pipe as it relays a terminal or a socket, and may relay standard error too. So
    // nothing goes to either, though the line has not taken them yet.
    const struct {
        line_kind kind;
        bool drop_is_fifo;
        bool other_ports_none; // no port on standard input and output
        const char *error_output;
    } rows[] = {
        {PTY, false, false, ""},
        {STDIO_SOCKET, false, false, ""},
        {STDIO_PIPES, false, false, ""},
        {STDIO_PIPES, true, false, ""},
        {PTY, true, false, ""},
        {CLEAN_FD, true, false, ""},
        // No line on standard input and output: the sysop's lines stay on standard error.
        {CLEAN_FD, true, true, "DOOR.SYS is a FIFO: not opened\n"},
    };
    for (const auto &r : rows) {
        TearDown();
        SetUp();
        std::string name = std::string(kind_name(r.kind)) + (r.drop_is_fifo ? ", DOOR.SYS a FIFO" : "") +
                           (r.other_ports_none ? ", COM2-4 none" : "");
        if (r.drop_is_fifo) {
            ASSERT_EQ(mkfifo((node + "/drop/DOOR.SYS").c_str(), 0644), 0);
        }
        call c;
        start_options o;
        o.kind = r.kind;
        o.env = {{"PC_LOG", "door.log"}};
        if (r.other_ports_none)
            o.env.insert(o.env.end(), {{"PC_COM2", "none"}, {"PC_COM3", "none"}, {"PC_COM4", "none"}});
        start(&c, o);
        ASSERT_TRUE(c.wait_exit(10000)) << name;
        EXPECT_EQ(c.exit_code(), 1) << name;
        EXPECT_EQ(c.received, "") << name << ": nothing on the caller's line";
        std::string dos_node = node;
        for (char &ch : dos_node)
            ch = (char)toupper((unsigned char)ch);
        const std::string error = "\u25A0 ERROR" + std::string(r.drop_is_fifo ? " opening file: " : ": ") +
                                  dos_node + "/DROP\\DOOR.SYS" + (r.drop_is_fifo ? "!" : " not found!");
        std::string log = read_file(node + "/door.log");
        EXPECT_NE(log.find("lumgate["), std::string::npos) << name << log;
        EXPECT_NE(log.find("]: " + error + "\n"), std::string::npos) << name << log;
        if (r.drop_is_fifo) {
            EXPECT_NE(log.find("DOOR.SYS is a FIFO: not opened\n"), std::string::npos) << name << log;
        }
        if (c.err >= 0) {
            std::string err = c.error_output();
            EXPECT_TRUE(*r.error_output ? err.find(r.error_output) != std::string::npos : err.empty())
                << name << ": standard error: " << err;
        }
    }
}

// A door directory the BBS's user can't write (copied there with sudo, owned by root): the
// caller is told, as callers always were, and the sysop's log says which file and why.
TEST_F(SerialCall, ADoorDirectoryTheDoorCantWriteSaysWhyInTheLog) {
    write_file(node + "/drop/DOOR.SYS", door_sys("COM1:", "38400"));
    const std::string log = node + "/door.log";
    write_file(log, "");
    start_options o;
    o.env = {{"PC_LOG", log}};
    // Root writes any directory: then the door runs as another user, in one that root owns.
    if (geteuid() == 0) {
        o.user = 65534;
        ASSERT_EQ(chown(log.c_str(), o.user, o.user), 0);
        ASSERT_EQ(chmod(node.c_str(), 0755), 0);
    } else {
        ASSERT_EQ(chmod(node.c_str(), 0555), 0);
    }
    call c;
    start(&c, o);
    whole_call(c, "\r");
    bool ended = c.wait_exit(10000);
    chmod(node.c_str(), 0755);
    ASSERT_TRUE(ended);
    EXPECT_EQ(c.exit_code(), 0);
    EXPECT_NE(c.received.find("Error opeing file.  Please inform SysOp of this message."), std::string::npos)
        << c.received;
    EXPECT_NE(c.received.find("Error writing output file.  Please inform SysOp."), std::string::npos)
        << c.received;
    const std::string lines = read_file(log);
    for (const char *file : {"message.dat", "HELLO4.BBS"}) {
        EXPECT_NE(lines.find("/" + std::string(file) + ": cannot be written (Permission denied)\n"),
                  std::string::npos)
            << file << "\n"
            << lines;
        EXPECT_FALSE(file_exists(node + "/" + file)) << file;
    }
}

// A publication killed (SIGKILL) in the middle of its write leaves its temporary beside the
// display file; the next call's publication removes it, and the display file is one, whole.
TEST_F(SerialCall, APublicationsTemporaryGoesAtTheNextCallAfterAKill) {
    write_file(node + "/drop/DOOR.SYS", door_sys("COM1:", "38400"));
    write_file(node + "/HELLO4.BBS", "old display file");
    std::string header;
    for (int i = 0; i < 200000; i++)
        header += "A header line long enough that its copy takes a while.\r\n";
    write_file(node + "/header.bbs", header);
    auto temps = [this] {
        std::vector<std::string> found;
        for (const auto &e : std::filesystem::directory_iterator(node))
            if (e.path().filename().string().rfind(".HELLO4.BBS.", 0) == 0)
                found.push_back(e.path().filename().string());
        return found;
    };
    start_options o;
    o.env = {{"PC_LOG", "door.log"}};
    {
        call c;
        start(&c, o);
        whole_call(c, "\r");
        bool seen = false;
        for (int i = 0; i < 10000 && !seen; i++) {
            seen = !temps().empty();
            if (!seen)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ASSERT_TRUE(seen) << "the publication began";
        kill(c.pid, SIGKILL);
        ASSERT_EQ(waitpid(c.pid, &c.status, 0), c.pid);
        EXPECT_TRUE(WIFSIGNALED(c.status));
    }
    EXPECT_EQ(temps().size(), 1u) << "the kill left its temporary";
    EXPECT_EQ(read_file(node + "/HELLO4.BBS"), "old display file");

    write_file(node + "/header.bbs", "Header line\r\n");
    {
        call c;
        start(&c, o);
        whole_call(c, "\r");
        ASSERT_TRUE(c.wait_exit(10000));
        EXPECT_EQ(c.exit_code(), 0);
    }
    EXPECT_EQ(temps(), std::vector<std::string>{});
    std::string display = read_file(node + "/HELLO4.BBS");
    EXPECT_EQ(display.rfind("Header line\r\n@0", 0), 0u) << display;
    EXPECT_NE(display.find("Hello there\r\n"), std::string::npos) << display;
    EXPECT_EQ(display.substr(display.size() - 7), "@PAUSE@") << display;
    int display_files = 0;
    for (const auto &e : std::filesystem::directory_iterator(node))
        display_files += strcasecmp(e.path().filename().c_str(), "hello4.bbs") == 0;
    EXPECT_EQ(display_files, 1);
    EXPECT_NE(read_file(node + "/door.log").find(": left by a program that was killed; removed\n"),
              std::string::npos);
}

// The BBS's DOOR32.SYS names the caller's socket it left open; the line kind reads it. The
// door reads the same file for the call record, and the BBS keeps its caller afterwards.
TEST_F(SerialCall, Door32LineTakesTheDescriptorTheDropFileNames) {
    write_file(node + "/door.cfg", "DOOR32\r\n" + node + "/drop\r\nTest BBS\r\nThe Sysop\r\n0");
    write_file(node + "/drop/door32.sys",
               "2\r\n4\r\n0\r\nOther BBS 1.0\r\n7\r\nAnn Example\r\nAnn\r\n10\r\n60\r\n1\r\n1\r\n");
    call c;
    start_options o;
    o.kind = CLEAN_FD;
    o.bbs_keeps = true;
    o.env = {{"PC_COM1", "door32:" + node + "/drop/DOOR32.SYS"}};
    start(&c, o);
    whole_call(c, "\r\n");
    ASSERT_TRUE(c.wait_exit(10000));
    EXPECT_EQ(c.exit_code(), 0) << c.error_output();
    EXPECT_NE(c.received.find("\x1b[0;31;40mHello there\n\r"), std::string::npos);
    EXPECT_EQ(read_file(node + "/message.dat").rfind("Ann Example\r\n", 0), 0u);
    ASSERT_EQ(send(c.bbs, "still here", 10, MSG_NOSIGNAL), 10);
    EXPECT_TRUE(c.wait_for("still here", 1, 3000)) << "the BBS keeps its caller";
}

TEST(Door32Line, EachUnusableDropFileIsRefusedAtStartUp) {
    std::string dir = make_temp_dir("door32");
    const struct {
        const char *name;
        const char *content; // nullptr: no file
        std::string error;
    } cases[] = {
        {"no file", nullptr, "cannot read door32.sys: No such file or directory"},
        {"one line only", "2\r\n", "door32.sys has no line 2"},
        {"comm type 3", "3\r\n5\r\n", "door32.sys line 1 is not a comm type 0, 1 or 2"},
        {"no number", "2\r\nsocket\r\n", "door32.sys line 2 is not a descriptor number"},
        {"not open", "2\r\n97\r\n", "descriptor 97 of door32.sys is not open"},
        {"a pipe", "1\r\n0\r\n", "descriptor 0 of door32.sys is not a socket or a terminal"},
    };
    for (const auto &c : cases) {
        std::remove((dir + "/door32.sys").c_str());
        if (c.content)
            write_file(dir + "/door32.sys", c.content);
        run_options o;
        o.cwd = dir;
        o.args = {"PC_COM1=door32:door32.sys", "door.cfg"};
        run_result r = run_program(build_program("lumgate"), o);
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_EQ(r.err, "PC_COM1=door32:door32.sys: " + c.error + "\n") << c.name;
        EXPECT_EQ(r.out, "") << c.name;
    }
    remove_tree(dir);
}

std::string utf8_of(const std::string &cp437) {
    std::string out;
    for (unsigned char ch : cp437) {
        static const char *const box[] = {"\u00E9", "\u2554", "\u2550", "\u2557"};
        static const unsigned char codes[] = {0x82, 0xC9, 0xCD, 0xBB};
        bool done = false;
        for (int i = 0; i < 4; i++)
            if (ch == codes[i]) {
                out += box[i];
                done = true;
            }
        if (!done && ch >= 0x80)
            return "(no test mapping for a byte " + std::to_string(ch) + ")";
        if (!done)
            out += (char)ch;
    }
    return out;
}

// A caller on a UTF-8 terminal behind a BBS that passes bytes through: the door's CP437 goes
// out as UTF-8 and the caller's UTF-8 comes in as CP437; with auto, the terminal's answer
// decides and never reaches the door as keys, and no answer means CP437.
TEST_F(SerialCall, Utf8CallersGetUtf8AndTypeIt) {
    const std::string probe = "\r\xC3\xA9\x1b[6n", cleanup = "\r  \r";
    struct row {
        const char *name;
        line_kind kind;
        const char *options;
        const char *answer; // the terminal's answer to the probe, or nullptr
        bool utf8;          // the caller gets and types UTF-8
        std::string enter;
    };
    const row rows[] = {
        {"CP437 as before", CLEAN_FD, "", nullptr, false, "\r"},
        {",utf8", CLEAN_FD, ",utf8", nullptr, true, "\r"},
        {",utf8 on telnet", TELNET_FD, ",utf8", nullptr, true, std::string("\r\0", 2)},
        {",utf8 on a pseudo-terminal", PTY, ",utf8", nullptr, true, "\r\n"},
        {"auto, a UTF-8 terminal", CLEAN_FD, ",utf8=auto", "\x1b[1;2R", true, "\r"},
        {"auto, a CP437 terminal", CLEAN_FD, ",utf8=auto", "\x1b[1;3R", false, "\r"},
        {"auto, no answer", CLEAN_FD, ",utf8=auto", nullptr, false, "\r"},
    };
    std::string reference;
    for (const row &r : rows) {
        renew_node();
        call c;
        start_options o;
        o.kind = r.kind;
        o.options = r.options;
        start(&c, o);
        bool automatic = std::string(r.options) == ",utf8=auto";
        if (automatic) {
            ASSERT_TRUE(c.wait_for(probe)) << r.name;
            if (r.answer)
                c.type(r.answer);
        }
        ASSERT_TRUE(c.wait_for("Your Choice: ")) << r.name;
        c.type("c");
        ASSERT_TRUE(c.wait_for("Your choice : ")) << r.name;
        c.type("d");
        ASSERT_TRUE(c.wait_for("Press enter alone to quit. ")) << r.name;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        c.type((r.utf8 ? "Caf\xC3\xA9 \xE2\x95\x94" : "Caf\x82 \xC9") + r.enter);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        c.type(r.enter);
        ASSERT_TRUE(c.wait_for("Save this message? (Y/N) ")) << r.name;
        c.type("y");
        ASSERT_TRUE(c.wait_for("Press enter to continue.")) << r.name;
        c.type(r.enter);
        ASSERT_TRUE(c.wait_for("Your Choice: ", 2)) << r.name;
        c.type("q");
        ASSERT_TRUE(c.wait_exit(10000)) << r.name;
        EXPECT_EQ(c.exit_code(), 0) << r.name;
        EXPECT_NE(read_file(node + "/message.dat").find("\r\nCaf\x82 \xC9\r\n"), std::string::npos)
            << r.name << ": stored in CP437";

        std::string got = r.kind == TELNET_FD ? strip_greeting(c.received) : c.received;
        if (automatic) {
            ASSERT_EQ(got.compare(0, probe.size(), probe), 0) << r.name;
            got = got.substr(probe.size());
            ASSERT_EQ(got.compare(0, cleanup.size(), cleanup), 0) << r.name;
            got = got.substr(cleanup.size());
        }
        EXPECT_EQ(got.find("not a valid option"), std::string::npos) << r.name << ": the answer was no key";
        if (reference.empty()) {
            reference = got;
            ASSERT_NE(reference.find("Caf\x82 \xC9"), std::string::npos) << "the echo of the typing";
        }
        EXPECT_EQ(got, r.utf8 ? utf8_of(reference) : reference) << r.name;
    }
}

TEST_F(SerialCall, CookedPseudoTerminalIsRawDuringTheCallAndRestoredAfter) {
    write_file(node + "/drop/door.sys", door_sys("COM1", "38400"));
    call c;
    start_options o;
    start(&c, o);
    ASSERT_TRUE(c.wait_for("Your Choice: "));
    struct termios t;
    ASSERT_EQ(tcgetattr(c.caller, &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    c.type("\x03"); // a caller's Ctrl-C is a character: an invalid choice, not a signal
    ASSERT_TRUE(c.wait_for("that was not a valid option."));
    c.type("\r");
    ASSERT_TRUE(c.wait_for("Your Choice: ", 2));
    c.type("q");
    ASSERT_TRUE(c.wait_exit(10000));
    EXPECT_EQ(c.exit_code(), 0);
    ASSERT_EQ(tcgetattr(c.caller, &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), (tcflag_t)(ICANON | ECHO | ISIG)) << "given back cooked";
}

TEST_F(SerialCall, HangUpWhileTheDoorWaitsEndsItWithinASecond) {
    struct row {
        const char *name;
        line_kind kind;
        bool fossil;
        int how;
    };
    enum { BY_SIGHUP, BY_EOF, BY_IO_ERROR };
    const row rows[] = {
        {"SIGHUP on a pseudo-terminal", PTY, false, BY_SIGHUP},
        {"SIGHUP on a pseudo-terminal, FOSSIL", PTY, true, BY_SIGHUP},
        {"end of file on a telnet socket", TELNET_FD, false, BY_EOF},
        {"end of file on a clean socket, FOSSIL", CLEAN_FD, true, BY_EOF},
        {"the BBS closes its end", TCP, false, BY_EOF},
        {"I/O error on a pseudo-terminal", PTY, false, BY_IO_ERROR},
        {"I/O error on a pseudo-terminal, FOSSIL", PTY, true, BY_IO_ERROR},
    };
    for (const row &r : rows) {
        renew_node();
        write_file(node + "/HELLO4.BBS", "old display file");
        call c;
        start_options o;
        o.kind = r.kind;
        o.fossil = r.fossil;
        o.controlling = r.how != BY_IO_ERROR;
        start(&c, o);
        // A quote is confirmed, then the caller goes while the door waits at the pause.
        ASSERT_TRUE(c.wait_for("Your Choice: ")) << r.name;
        std::string enter = r.kind == PTY ? "\r" : "\r\n";
        c.type("c");
        ASSERT_TRUE(c.wait_for("Your choice : ")) << r.name;
        c.type("a");
        ASSERT_TRUE(c.wait_for("Press enter alone to quit. ")) << r.name;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        c.type("Gone soon" + enter);
        ASSERT_TRUE(c.wait_for("Gone soon")) << r.name;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        c.type(enter);
        ASSERT_TRUE(c.wait_for("Save this message? (Y/N) ")) << r.name;
        c.type("y");
        ASSERT_TRUE(c.wait_for("Press enter to continue.")) << r.name;

        auto t0 = std::chrono::steady_clock::now();
        if (r.how == BY_SIGHUP)
            kill(c.pid, SIGHUP);
        else {
            close(c.caller); // the far end goes away: end of file, or EIO on a pty
            c.caller = -1;
        }
        int status = -1;
        bool ended = false;
        while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(3)) {
            if (waitpid(c.pid, &status, WNOHANG) == c.pid) {
                ended = true;
                break;
            }
            if (c.caller >= 0)
                c.pump(5);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        ASSERT_TRUE(ended) << r.name;
        c.status = status;
        // The exit routine waits its second before it closes the port.
        EXPECT_LT(took.count(), 2000) << r.name;
        EXPECT_EQ(c.exit_code(), 0) << r.name;
        EXPECT_EQ(read_file(node + "/HELLO4.BBS"), "old display file") << r.name << ": nothing published";
        EXPECT_NE(read_file(node + "/message.dat").find("Gone soon"), std::string::npos) << r.name;
    }
}

// A caller who sends far more than the door reads (a paste, a flood at the quote line) and
// then hangs up: the hang-up counts at once, not after the door has read what was queued at
// the line's speed (a megabyte took minutes), and what was not read is dropped with one line
// for the sysop.
TEST_F(SerialCall, HangUpAfterAFloodEndsTheDoorAtOnce) {
    for (line_kind kind : {STDIO_PIPES, CLEAN_FD, TCP}) {
        renew_node();
        call c;
        start_options o;
        o.kind = kind;
        o.env = {{"PC_LOG", "door.log"}}; // with a port on stdio the sysop's lines go only there
        start(&c, o);
        ASSERT_TRUE(c.wait_for("Your Choice: ")) << kind_name(kind);
        c.type("c");
        ASSERT_TRUE(c.wait_for("Your choice : ")) << kind_name(kind);
        c.type("d");
        ASSERT_TRUE(c.wait_for("Press enter alone to quit. ")) << kind_name(kind);
        // As much of a megabyte as the line takes in two seconds, the door's echo read all along.
        fcntl(c.writer(), F_SETFL, O_NONBLOCK);
        const std::string chunk(65536, 'x');
        size_t sent = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (sent < (1u << 20) && std::chrono::steady_clock::now() < until) {
            ssize_t n = write(c.writer(), chunk.data(), chunk.size());
            if (n > 0)
                sent += (size_t)n;
            else
                c.pump(5);
        }
        ASSERT_GT(sent, 65536u) << kind_name(kind);
        auto t0 = std::chrono::steady_clock::now();
        if (c.to_door >= 0) {
            close(c.to_door);
            c.to_door = -1;
        } else {
            close(c.caller);
            c.caller = -1;
        }
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
            ended = waitpid(c.pid, &c.status, WNOHANG) == c.pid;
            if (c.caller >= 0)
                c.pump(5);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        ASSERT_TRUE(ended) << kind_name(kind) << ": still reading what was queued";
        // The exit routine's own second is most of it.
        EXPECT_LT(took.count(), 2000) << kind_name(kind) << " after " << sent << " bytes";
        EXPECT_EQ(c.exit_code(), 0) << kind_name(kind);
        EXPECT_NE(read_file(node + "/door.log").find("the caller hung up with "), std::string::npos)
            << kind_name(kind);
    }
}

TEST_F(SerialCall, LocalDropFileOnACallersTerminalGivesTheCallerNothing) {
    // Some BBSes write a local call's drop file for a telnet caller: the caller's keys must
    // not reach the door, nor act as the sysop's, and nothing of the local screen is sent.
    write_file(node + "/drop/DOOR.SYS", door_sys("COM1:", "0"));
    call c;
    start_options o;
    o.env = {{"PC_CLOCK_RATE", "60"}, {"PC_SCREEN_DUMP", node + "/screen.txt"}};
    auto t0 = std::chrono::steady_clock::now();
    start(&c, o);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    c.type("\x1b"
           "d");                // Alt+D on many terminals
    c.type("\x1b[21~\x1b[18~"); // F10, F7
    c.type("\x1b[20~");         // F9
    c.type("q\r");
    ASSERT_TRUE(c.wait_exit(15000));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_EQ(c.exit_code(), 0);
    EXPECT_GE(took.count(), 2500) << "ended by the idle limit, not by a caller's key";
    std::string sent_back;
    for (char ch : c.received)
        if (ch != 'q' && ch != '\r' && ch != '\n' && ch != '\x1b' && ch != '^' && ch != '[' && ch != '~' &&
            ch != 'd' && !(ch >= '0' && ch <= '9'))
            sent_back.push_back(ch);
    EXPECT_EQ(sent_back, "") << "only the terminal's own echo of the typed keys: " << c.received;
    std::string screen = read_file(node + "/screen.txt");
    EXPECT_NE(screen.find("(LOCAL)"), std::string::npos) << screen.substr(0, 2100);
    EXPECT_NE(screen.find("Your Choice:"), std::string::npos) << "still at the menu";
}

TEST_F(SerialCall, SighupEndsALocalCallOnACallersTerminal) {
    write_file(node + "/drop/DOOR.SYS", door_sys("COM1:", "0"));
    call c;
    start_options o;
    start(&c, o);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto t0 = std::chrono::steady_clock::now();
    kill(c.pid, SIGHUP);
    ASSERT_TRUE(c.wait_exit(3000));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_LT(took.count(), 2000) << "no waiting for the idle limit";
    EXPECT_EQ(c.exit_code(), 0);
    EXPECT_FALSE(file_exists(node + "/HELLO4.BBS"));
}

// A caller who sends XOFF and then stays connected and silent, or who types without ever
// reading until the connection is full: the first character waits out its two minutes, the
// rest is dropped at once (one line for the sysop says so), and the idle limit ends the call
// as usual instead of some sixteen hours later.
TEST_F(SerialCall, ACallerWhoHoldsTheLineCantHoldTheNode) {
    const struct {
        const char *name;
        bool fossil, never_reads;
    } rows[] = {
        {"XOFF, direct", false, false},
        {"XOFF, FOSSIL", true, false},
        {"never reads, direct", false, true},
        {"never reads, FOSSIL", true, true},
    };
    for (const auto &r : rows) {
        renew_node();
        start_options o;
        o.kind = CLEAN_FD;
        o.fossil = r.fossil;
        o.small_buffers = r.never_reads;
        if (!r.never_reads)
            o.early = "\x13";
        // No port left on standard input and output: the sysop's line comes on standard error.
        o.env = {{"PC_CLOCK_RATE", "60"}, {"PC_COM2", "none"}, {"PC_COM3", "none"}, {"PC_COM4", "none"}};
        call c;
        start(&c, o);
        bool ended = false;
        if (r.never_reads) {
            // Each key brings the quote's view back; none of it is ever read.
            fcntl(c.caller, F_SETFL, O_NONBLOCK);
            for (int i = 0; i < 3000; i++) {
                if (write(c.caller, "v", 1) != 1)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!ended && std::chrono::steady_clock::now() < end) {
                ended = waitpid(c.pid, &c.status, WNOHANG) == c.pid;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } else {
            ended = c.wait_exit(30000);
        }
        ASSERT_TRUE(ended) << r.name << ": still held";
        EXPECT_EQ(c.exit_code(), 0) << r.name;
        if (!r.fossil || r.never_reads) {
            // With XOFF the driver's own buffer takes the little the door says before its
            // key wait.
            EXPECT_NE(c.error_output().find("Output to the caller"), std::string::npos) << r.name;
        }
    }
}

// SIGTERM, SIGINT and SIGHUP end the door within two seconds, exit routine included, while
// its output waits for a line the caller holds.
TEST_F(SerialCall, EndingSignalsEndTheDoorWithinTwoSecondsWhateverTheLineDoes) {
    const struct {
        int signo;
        int code;
    } rows[] = {{SIGTERM, 1}, {SIGINT, 1}, {SIGHUP, 0}};
    for (const auto &r : rows) {
        // The exit routine's own second is most of the two: a host loaded by other tests can
        // cost one run its margin, so a miss is measured once more before it counts.
        long long ms = 0;
        for (int attempt = 0; attempt < 2; attempt++) {
            renew_node();
            start_options o;
            o.kind = CLEAN_FD;
            o.early = "\x13";
            call c;
            start(&c, o);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // held in the first wait
            ASSERT_EQ(waitpid(c.pid, &c.status, WNOHANG), 0) << strsignal(r.signo);
            auto t0 = std::chrono::steady_clock::now();
            kill(c.pid, r.signo);
            ASSERT_TRUE(c.wait_exit(5000)) << strsignal(r.signo);
            ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
                     .count();
            EXPECT_EQ(c.exit_code(), r.code) << strsignal(r.signo);
            if (ms < 2000)
                break;
        }
        EXPECT_LT(ms, 2000) << strsignal(r.signo);
    }
}

// A drop file naming a port whose setting is none is a clear error, not a silent dead line.
TEST_F(SerialCall, ACallOnAPortSetToNoneIsRefused) {
    write_file(node + "/drop/DOOR.SYS", door_sys("COM1:", "38400"));
    for (bool fossil : {false, true}) {
        start_options o;
        o.kind = CLEAN_FD;
        o.com = 2;
        o.fossil = fossil;
        o.env = {{"PC_COM1", "none"}, {"PC_COM3", "none"}, {"PC_COM4", "none"}};
        call c;
        start(&c, o);
        ASSERT_TRUE(c.wait_exit(5000)) << fossil;
        EXPECT_EQ(c.exit_code(), 1) << fossil;
        EXPECT_NE(c.error_output().find("COM1 is used for a call, but PC_COM1 is none"), std::string::npos)
            << fossil;
    }
}

} // namespace

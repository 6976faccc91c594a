// The host's lines: the telnet state machine as a table, then real descriptors (a socket
// pair, a pseudo-terminal pair) through the back-end interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pc/host/host.h"
#include "pc/host/serial_lines.h"
#include "tests/support/pc/test_machine.h"

namespace {

// Checks the path between a caller's descriptor and the emulated serial port: telnet decoding and
// encoding as plain functions first, then whole lines opened on a socket pair, a listener and a
// pseudo-terminal. In the line tests the test holds the far end, writes as the caller would and
// reads what the line sent. Data moves in the background, so results are waited for with a time
// limit. Telnet commands are spelled as 255, a verb and an option, where the verbs 251 to 254 are
// WILL, WONT, DO and DONT.
std::string iac(int cmd, int opt) { return std::string{(char)255, (char)cmd, (char)opt}; }

// A line's byte at a time takes the ring's short way while it leaves room, and push()
// otherwise; the two rings below, one fed that way and one by push() alone, with the
// consumer taking now and then, must hold and hand on the same bytes, keep the same
// high-water mark and fill up at the same byte.
TEST(ByteRing, OneByteAtATimeKeepsWhatPushKeeps) {
    byte_ring short_way(8), whole_way(8);
    std::string out_short, out_whole;
    for (int i = 0; i < 200; i++) {
        uint8_t byte = (uint8_t)i;
        size_t a = short_way.push_one_leaving_room(byte) ? 1 : short_way.push(&byte, 1);
        size_t b = whole_way.push(&byte, 1);
        ASSERT_EQ(a, b) << "byte " << i;
        ASSERT_EQ(short_way.size(), whole_way.size()) << "byte " << i;
        ASSERT_EQ(short_way.high_water(), whole_way.high_water()) << "byte " << i;
        ASSERT_EQ(short_way.room(), whole_way.room()) << "byte " << i;
        if (i % 7 == 3 || i % 11 == 0) {
            uint8_t buf[8];
            size_t room = (size_t)(i % 5 + 1);
            out_short.append((const char *)buf, short_way.pop(buf, room));
            out_whole.append((const char *)buf, whole_way.pop(buf, room));
        }
    }
    EXPECT_EQ(out_short, out_whole);
    EXPECT_EQ(short_way.high_water(), 8u);
}

// What the decoder is given, and the two things it must produce: bytes for the program and answers
// for the caller. With telnet false the line is clean and 0xFF is an ordinary byte.
struct telnet_row {
    const char *name;
    bool telnet;
    std::string in;
    std::string data;
    std::string reply;
};

TEST(Telnet, DecoderTable) {
    // Enter may arrive as CR, CR NUL or CR LF, and the program must see one CR each time. Only the
    // byte right after a CR is folded: in CR CR LF the first CR stays, and the second swallows the
    // LF. A lone LF is data.
    const std::string IAC(1, (char)255);
    // An option is answered only when the answer changes something, or two sides could acknowledge
    // each other for ever. DO 24 gives WONT 24 once, and repeats or a later DONT 24 give nothing.
    // Echo starts as on, since the greeting offers it: DONT 1 gives WONT 1, a second DONT 1 is
    // silent, and DO 1 then gives WILL 1.
    const telnet_row rows[] = {
        {"plain text", true, "hello", "hello", ""},
        {"Enter as CR NUL", true, std::string("a\r\0b", 4), "a\rb", ""},
        {"Enter as CR LF", true, "a\r\nb", "a\rb", ""},
        {"lone LF stays", true, "a\nb", "a\nb", ""},
        {"CR CR LF", true, "\r\r\n", "\r\r", ""},
        {"IAC IAC is 0xFF", true, IAC + IAC + "x",
         "\xff"
         "x",
         ""},
        {"NOP and GA removed", true, IAC + "\xf1" + "a" + IAC + "\xf9", "a", ""},
        {"subnegotiation removed", true,
         "a" + IAC + "\xfa\x18\x00xterm" + IAC +
             "\xf0"
             "b",
         "ab", ""},
        {"IAC IAC inside a subnegotiation", true,
         IAC + "\xfa\x1f" + IAC + IAC + "\x10" + IAC +
             "\xf0"
             "c",
         "c", ""},
        {"acks of our offers need no answer", true, iac(253, 1) + iac(253, 3) + iac(251, 3), "", ""},
        {"other options refused once", true, iac(253, 24) + iac(251, 31) + iac(254, 24) + iac(252, 31), "",
         iac(252, 24) + iac(254, 31)},
        {"a refused option asked again gets no second answer", true,
         iac(253, 24) + iac(253, 24) + iac(251, 31) + iac(251, 31) + iac(253, 24), "",
         iac(252, 24) + iac(254, 31)},
        {"a subnegotiation without an end is cut", true,
         IAC + "\xfa\x18" + std::string(TELNET_SB_LIMIT, 'x') + "ab", "ab", ""},
        {"DONT ECHO after the ack turns echo off", true, iac(253, 1) + iac(254, 1) + iac(254, 1), "",
         iac(252, 1)},
        {"DO ECHO again turns it back on", true, iac(254, 1) + iac(253, 1), "", iac(251, 1)},
        {"clean line: only Enter is folded", false, std::string("\xff\r\0x\r\n", 6), "\xff\rx\r", ""},
    };
    for (const telnet_row &r : rows) {
        // Each row starts from a fresh state, as refused options and the echo setting are
        // remembered between calls.
        telnet_state t;
        telnet_init(&t, r.telnet);
        std::string data, reply;
        telnet_decode(&t, (const uint8_t *)r.in.data(), r.in.size(), &data, &reply);
        EXPECT_EQ(data, r.data) << r.name;
        EXPECT_EQ(reply, r.reply) << r.name;

        // The same bytes one at a time: state survives between calls.
        telnet_init(&t, r.telnet);
        std::string data1, reply1;
        // Cuts every sequence at every point: a CR and its NUL, or the three bytes of a command,
        // come in separate calls, as a network may deliver them.
        for (char c : r.in)
            telnet_decode(&t, (const uint8_t *)&c, 1, &data1, &reply1);
        EXPECT_EQ(data1, r.data) << r.name << " (split)";
        EXPECT_EQ(reply1, r.reply) << r.name << " (split)";
    }
}

TEST(Telnet, EncoderDoublesIac) {
    std::string out;
    const uint8_t in[] = {'a', 0xFF, 'b'};
    telnet_encode(in, 3, &out);
    // Split so that the 'b' isn't taken as another digit of the hex escape.
    EXPECT_EQ(out, "a\xff\xff"
                   "b");
    // The greeting is nine bytes: WILL ECHO, WILL SUPPRESS GO AHEAD and DO SUPPRESS GO AHEAD.
    EXPECT_EQ(telnet_greeting(), iac(251, 1) + iac(251, 3) + iac(253, 3));
}

// Waits (bounded) until cond holds.
template <class F>
bool eventually(F cond, int ms = 3000) {
    // With the default of 3000 ms this makes 600 tries, 5 ms apart. The condition is tried once
    // more after the last sleep, and it may have side effects, as the one in take does.
    for (int i = 0; i < ms / 5; i++) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cond();
}

// Returns early once want bytes are there or the far end has closed, otherwise at the deadline.
// The result can be shorter than want, or longer, as a read takes up to 256 bytes at once.
std::string read_some(int fd, size_t want, int ms = 3000) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
        // Waits in slices of 50 ms so that the deadline is looked at even when nothing arrives.
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buf[256];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, (size_t)n);
        }
    }
    return got;
}

// The line on one end of a new socket pair, the caller's end in sv[1]; null (with the reason
// reported) when it could not be made.
fd_line *socket_line(int sv[2], bool telnet) {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
        ADD_FAILURE() << "socketpair: " << strerror(errno);
        return nullptr;
    }
    std::string error;
    com_line *line = line_fd_open(sv[0], telnet, &error);
    EXPECT_NE(line, nullptr) << error;
    return static_cast<fd_line *>(line);
}

// The program's side of read_some: what each read returns is added up until there is enough or the
// time is over, so a short result means a timeout.
std::string take(com_line *line, size_t want) {
    std::string got;
    eventually([&] {
        uint8_t buf[64];
        size_t n = line->read(buf, sizeof buf);
        got.append((const char *)buf, n);
        return got.size() >= want;
    });
    return got;
}

TEST(FdLine, TelnetSocketBothWaysAndHangUpByEndOfFile) {
    pc_boot_test();
    int sv[2];
    fd_line *line = socket_line(sv, true);
    ASSERT_NE(line, nullptr);
    line->activate();
    EXPECT_EQ(read_some(sv[1], 9), telnet_greeting());

    const uint8_t out[] = {'o', 0xFF, '\n', '\r'};
    EXPECT_EQ(line->write(out, 4), 4u);
    EXPECT_EQ(read_some(sv[1], 5), "o\xff\xff\n\r");

    std::string in = "k" + iac(253, 1) + std::string("\xff\xff\r\0", 4);
    ASSERT_EQ(write(sv[1], in.data(), in.size()), (ssize_t)in.size());
    EXPECT_EQ(take(line, 3), "k\xff\r");
    EXPECT_NE(line->modem_status() & LINE_DCD, 0);

    close(sv[1]);
    EXPECT_TRUE(eventually([&] { return (line->modem_status() & LINE_DCD) == 0; }));
    EXPECT_EQ(line->modem_status() & LINE_CTS, LINE_CTS) << "a sender never waits once the caller is gone";
    EXPECT_EQ(line->write(out, 4), 4u);
}

std::atomic<int> wakes;
void count_wake(void) { wakes++; }

// A caller who negotiates without end and reads nothing: every queue stays within its bound,
// the line stops reading (so the caller's own connection holds it back), and a hang-up is
// still noticed.
TEST(FdLine, TelnetStormIsHeldWithinTheQueuesBounds) {
    pc_boot_test();
    int sv[2];
    fd_line *line = socket_line(sv, true);
    ASSERT_NE(line, nullptr);
    line->activate();

    // Every option asked for, and echo turned off and on, over and over.
    std::string storm;
    for (int opt = 0; opt < 256; opt++)
        storm += iac(253, opt) + iac(251, opt);
    for (int i = 0; i < 64; i++)
        storm += iac(254, 1) + iac(253, 1);
    fcntl(sv[1], F_SETFL, O_NONBLOCK);
    size_t accepted = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        ssize_t n = write(sv[1], storm.data(), storm.size());
        if (n > 0) {
            accepted += (size_t)n;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (write(sv[1], storm.data(), 1) < 0 && errno == EAGAIN)
            break; // the line stopped reading: the caller is held back
        accepted++;
    }
    EXPECT_LT(accepted, 16u << 20) << "the line kept reading a caller who reads nothing";
    fd_line::high_water hw = line->queue_high_water();
    EXPECT_LE(hw.replies, fd_line::REPLY_LIMIT);
    EXPECT_LE(hw.received, fd_line::RX_RING);
    EXPECT_LE(hw.sent, fd_line::TX_RING);
    EXPECT_NE(line->modem_status() & LINE_DCD, 0);

    close(sv[1]);
    EXPECT_TRUE(eventually([&] { return (line->modem_status() & LINE_DCD) == 0; }))
        << "a hang-up is noticed while the line is not reading";
}

// The program is told when a full line has room again, also when it only watched CTS.
TEST(FdLine, AFullLineWakesTheMachineWhenItHasRoom) {
    pc_boot_test();
    int sv[2];
    fd_line *line = socket_line(sv, false);
    ASSERT_NE(line, nullptr);
    line_events events;
    events.wake = count_wake;
    line->set_events(events);
    line->activate();
    // As a polled sender does: a byte each time CTS is up, until the line holds it back.
    const uint8_t z = 'z';
    size_t written = 0;
    ASSERT_TRUE(eventually([&] {
        while (line->modem_status() & LINE_CTS)
            written += line->write(&z, 1);
        return true;
    }));
    EXPECT_FALSE(line->can_write()) << "a full line holds the transmitter back";
    wakes = 0;
    std::string got = read_some(sv[1], written, 5000);
    EXPECT_EQ(got.size(), written) << "every byte arrives, in one piece";
    EXPECT_EQ(got, std::string(written, 'z'));
    EXPECT_TRUE(eventually([&] { return line->can_write(); }));
    EXPECT_GE(wakes, 1);
    close(sv[1]);
}

// The answer to a key goes to the descriptor as soon as it is made, behind what the
// descriptor holds already; one that has no room for it holds back neither the answer nor the
// line: the answer waits for room, and a hang-up meanwhile is still noticed.
TEST(FdLine, AnAnswerWaitsBehindAFullPipeWithoutHoldingTheLine) {
    pc_boot_test();
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    fd_line *line = new fd_line(in[0], out[1], false, false); // lives as long as its thread
    line->activate();
    // The pipe to the caller is filled through a description of its own, so that the line's
    // stays as it was handed over (blocking).
    int filler = open(("/proc/self/fd/" + std::to_string(out[1])).c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    auto fill = [&] {
        size_t filled = 0;
        char f = 'f';
        while (write(filler, &f, 1) == 1)
            filled++;
        return filled;
    };
    const uint8_t answer[] = {'\b', ' ', '\b'};
    for (bool hang_up : {false, true}) {
        size_t filled = fill();
        ASSERT_GT(filled, 0u);
        ASSERT_EQ(write(in[1], "k", 1), 1);
        // Taken and answered at once, as a program does, while the thread looks for the answer.
        uint8_t key = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (line->read(&key, 1) == 0 && std::chrono::steady_clock::now() < end) {
        }
        EXPECT_EQ(key, 'k');
        EXPECT_EQ(line->write(answer, 3), 3u);
        if (!hang_up) {
            std::string got = read_some(out[0], filled + 3);
            ASSERT_EQ(got.size(), filled + 3) << "the answer waited for room";
            EXPECT_EQ(got.substr(0, filled), std::string(filled, 'f'));
            EXPECT_EQ(got.substr(filled), "\b \b") << "the answer came after what was there";
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        close(in[1]);
        EXPECT_TRUE(eventually([&] { return (line->modem_status() & LINE_DCD) == 0; }))
            << "the line is not held by a write that found no room";
    }
    close(filler);
}

// The line's change count moves on whenever its modem status may have changed or bytes
// arrived, from either side: CTS falling as the program fills the line, coming back as the
// thread drains it, the caller's bytes, and the caller hanging up.
TEST(FdLine, ChangeCountMovesWithEveryModemStatusChange) {
    pc_boot_test();
    int sv[2];
    fd_line *line = socket_line(sv, false);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->keeps_change_count());
    line->activate();
    uint32_t count = line->change_count();
    auto moved = [&] {
        uint32_t now = line->change_count();
        bool m = now != count;
        count = now;
        return m;
    };
    const uint8_t z = 'z';
    size_t written = 0;
    ASSERT_TRUE(eventually([&] {
        while (line->modem_status() & LINE_CTS)
            written += line->write(&z, 1);
        return true;
    }));
    EXPECT_TRUE(moved()) << "CTS fell";
    EXPECT_EQ(read_some(sv[1], written, 5000).size(), written);
    EXPECT_TRUE(eventually([&] { return moved() && (line->modem_status() & LINE_CTS); })) << "CTS came back";
    ASSERT_EQ(write(sv[1], "k", 1), 1);
    EXPECT_TRUE(eventually([&] { return moved() && line->has_input(); })) << "a byte arrived";
    close(sv[1]);
    EXPECT_TRUE(eventually([&] { return moved() && !(line->modem_status() & LINE_DCD); })) << "hung up";
}

// A line and its caller's two ends, over each kind of descriptor a door is handed: a socket
// pair, two pipes, a pseudo-terminal (raw, as a BBS hands one over).
struct line_ends {
    fd_line *line = nullptr;
    int caller_in = -1, caller_out = -1;
};

line_ends line_over(const std::string &kind) {
    line_ends e;
    if (kind == "socket") {
        int sv[2];
        e.line = socket_line(sv, false);
        e.caller_in = e.caller_out = sv[1];
    } else if (kind == "pipe") {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return e;
        e.line = new fd_line(in[0], out[1], false, false);
        e.caller_out = in[1];
        e.caller_in = out[0];
    } else {
        int master, slave;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return e;
        termios t;
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        e.line = new fd_line(slave, slave, false, false);
        e.caller_in = e.caller_out = master;
    }
    return e;
}

// The program's thread reads keys itself while it waits, and the line's thread reads them
// while it does not: every key reaches the program once and in order, and every echo the
// caller, however the two interleave.
TEST(FdLine, KeysReadByEitherThreadArriveOnceAndInOrder) {
    pc_boot_test();
    for (const char *kind : {"socket", "pipe", "pty"}) {
        SCOPED_TRACE(kind);
        line_ends e = line_over(kind);
        ASSERT_NE(e.line, nullptr);
        e.line->activate();
        std::string keys;
        for (int i = 0; i < 1500; i++)
            keys += (char)('a' + i % 26);
        std::thread typist([&] {
            for (size_t i = 0; i < keys.size();) {
                size_t n = std::min<size_t>(1 + i % 3, keys.size() - i);
                if (write(e.caller_out, keys.data() + i, n) != (ssize_t)n)
                    return;
                i += n;
                std::this_thread::sleep_for(std::chrono::microseconds(i % 7 == 0 ? 300 : 20));
            }
        });
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (got.size() < keys.size() && std::chrono::steady_clock::now() < end) {
            // As the machine does: it waits on the descriptor while nothing is queued.
            int fd = e.line->begin_input_wait(true);
            if (fd >= 0) {
                pollfd w = {fd, POLLIN, 0};
                e.line->end_input_wait(poll(&w, 1, 2) > 0);
            }
            e.line->poll();
            uint8_t buf[64];
            size_t n = e.line->read(buf, sizeof buf);
            for (size_t i = 0; i < n; i++)
                e.line->write(buf + i, 1); // the echo, a byte at a time
            got.append((const char *)buf, n);
            e.line->poll();
        }
        typist.join();
        e.line->begin_input_wait(false);
        EXPECT_EQ(got, keys);
        EXPECT_EQ(read_some(e.caller_in, keys.size(), 5000), keys);
    }
}

// The thread leaves the descriptor to the idle program's thread; once that program has been
// at work a while without waiting again, keys typed meanwhile still reach it.
TEST(FdLine, AProgramLongAtWorkStillGetsItsKeys) {
    pc_boot_test();
    int sv[2];
    fd_line *line = socket_line(sv, false);
    ASSERT_NE(line, nullptr);
    line->activate();
    ASSERT_GE(line->begin_input_wait(true), 0);
    // The thread, woken to send while the machine waits, goes back to sleep leaving the
    // descriptor to the machine.
    const uint8_t x = 'x';
    EXPECT_EQ(line->write(&x, 1), 1u);
    line->poll();
    EXPECT_EQ(read_some(sv[1], 1), "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Woken by something else, and at work from now on.
    EXPECT_FALSE(line->end_input_wait(false));
    ASSERT_EQ(write(sv[1], "k", 1), 1);
    EXPECT_TRUE(eventually([&] {
        line->poll();
        return line->has_input();
    }));
    EXPECT_EQ(take(line, 1), "k");
}

// A key the waiting machine read itself is answered from its own thread: an answer that is
// the key's echo goes out as soon as it is made; any other once the machine waits again.
TEST(FdLine, TheWaitingMachineAnswersTheKeysItReads) {
    pc_boot_test();
    int sv[2];
    fd_line *line = socket_line(sv, false);
    ASSERT_NE(line, nullptr);
    line->activate();
    struct row {
        std::string key, answer;
        bool at_once;
    } rows[] = {{"a", "a", true}, {"\b", "\b \b", true}, {"\x7f", "\b \b", true}, {"v", "\x1b[2J", false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.answer);
        // The line's thread, woken to send while the machine waits, goes back to sleep
        // leaving the descriptor to the machine.
        int fd = line->begin_input_wait(true);
        ASSERT_GE(fd, 0);
        const uint8_t x = 'x';
        EXPECT_EQ(line->write(&x, 1), 1u);
        line->poll();
        EXPECT_EQ(read_some(sv[1], 1), "x");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(write(sv[1], r.key.data(), r.key.size()), (ssize_t)r.key.size());
        pollfd w = {fd, POLLIN, 0};
        ASSERT_EQ(poll(&w, 1, 3000), 1);
        ASSERT_TRUE(line->end_input_wait(true)) << "read on this thread";
        EXPECT_EQ(take(line, 1), r.key);
        for (char c : r.answer) {
            uint8_t b = (uint8_t)c;
            EXPECT_EQ(line->write(&b, 1), 1u);
        }
        if (r.at_once) {
            EXPECT_EQ(read_some(sv[1], r.answer.size(), 1000), r.answer) << "with no further step";
        } else {
            EXPECT_EQ(read_some(sv[1], 1, 50), "") << "a longer answer may still grow";
            EXPECT_EQ(line->begin_input_wait(true), fd);
            EXPECT_EQ(read_some(sv[1], r.answer.size()), r.answer) << "sent once the machine waits";
        }
        line->end_input_wait(false);
    }
}

TEST(FdLine, DroppingDtrClosesTheConnection) {
    pc_boot_test();
    int sv[2];
    fd_line *line = socket_line(sv, false);
    ASSERT_NE(line, nullptr);
    line->activate();
    line->set_modem(LINE_DTR | LINE_RTS);
    line->set_modem(LINE_RTS);
    EXPECT_EQ(line->modem_status() & LINE_DCD, 0);
    EXPECT_EQ(read_some(sv[1], 1, 2000), "") << "the far end sees end of file";
}

// An ending signal that came just before the wait for a caller began still ends it; the
// signal is left noted for the machine to act on.
TEST(ListenLine, AnEndingSignalJustBeforeTheWaitEndsIt) {
    pc_boot_test();
    std::string error;
    com_line *line = line_listen_open("", 0, &error);
    ASSERT_NE(line, nullptr) << error;
    host_signals_install();
    raise(SIGTERM);
    line->activate();
    EXPECT_EQ(line->modem_status() & LINE_DCD, 0);
    EXPECT_NE(host_signals_take() & (1u << SIGTERM), 0u);
    delete line; // never started, so no thread uses it
}

TEST(FdLine, NotOpenDescriptorIsRefused) {
    std::string error;
    EXPECT_EQ(line_fd_open(987, false, &error), nullptr);
    EXPECT_NE(error.find("987"), std::string::npos);
}

TEST(DeviceLine, TermiosSetUpOnAPseudoTerminal) {
    pc_boot_test();
    int master, slave;
    char name[256];
    // The line opens the slave by its name, while the test keeps its own descriptor to it. Both
    // see one set of terminal settings, so tcgetattr here shows what the line has set.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // Cooked, as a device starts out.
    std::string error;
    com_line *line = line_device_open(name, &error);
    ASSERT_NE(line, nullptr) << error;

    struct termios t;
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw: no line editing, echo or signals";
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(t.c_cflag & HUPCL, 0u) << "closing the device must not drop DTR";

    line_params p;
    // The divisor counts down from 115200: divided by 3 this is 38400, the speed checked below.
    p.divisor = 3;
    p.data_bits = 7;
    p.parity = 'E';
    p.stop_bits = 2;
    EXPECT_TRUE(line->set_params(p));
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B38400);
    // A pseudo-terminal keeps 8 bits without parity whatever is asked; the stop bits stay.
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);

    // A pseudo-terminal has no modem lines: the line stands in for them.
    line->set_modem(LINE_DTR | LINE_RTS);
    EXPECT_EQ(line->modem_status() & (LINE_DCD | LINE_CTS), LINE_DCD | LINE_CTS);

    line->activate();
    ASSERT_EQ(write(master, "ab\r", 3), 3);
    // The CR would come out as LF if ICRNL were still on.
    EXPECT_EQ(take(line, 3), "ab\r") << "no CR translation on a raw device";
    const uint8_t out[] = {'\n', 'x'};
    line->write(out, 2);
    EXPECT_EQ(read_some(master, 2), "\nx") << "no output processing";
    close(master);
    close(slave);
}

// A real device's modem lines reach the UART as the line's bits, and DTR and RTS go back
// without touching the host's other bits.
TEST(DeviceLine, ModemLinesMapBothWays) {
    const struct {
        int tiocm, lines;
    } inputs[] = {
        {0, 0},
        {TIOCM_CTS, LINE_CTS},
        {TIOCM_DSR, LINE_DSR},
        {TIOCM_RNG, LINE_RI},
        {TIOCM_CAR, LINE_DCD},
        {TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CAR, LINE_CTS | LINE_DSR | LINE_RI | LINE_DCD},
        {TIOCM_DTR | TIOCM_RTS | TIOCM_LE, 0}, // outputs and the others are no inputs
    };
    for (const auto &m : inputs)
        EXPECT_EQ(modem_from_host(m.tiocm), m.lines) << std::hex << m.tiocm;

    // The current host bits, the line's outputs and the wanted result. In the fourth row DTR is
    // cleared and RTS set, while CAR and LE are carried over.
    const struct {
        int tiocm, lines, want;
    } outputs[] = {
        {0, LINE_DTR, TIOCM_DTR},
        {0, LINE_RTS, TIOCM_RTS},
        {TIOCM_DTR | TIOCM_RTS, 0, 0},
        {TIOCM_DTR | TIOCM_CAR | TIOCM_LE, LINE_RTS, TIOCM_RTS | TIOCM_CAR | TIOCM_LE},
        {TIOCM_CTS, LINE_DTR | LINE_RTS, TIOCM_CTS | TIOCM_DTR | TIOCM_RTS},
    };
    for (const auto &m : outputs)
        EXPECT_EQ(modem_to_host(m.tiocm, m.lines), m.want) << std::hex << m.tiocm << " " << m.lines;
}

TEST(DeviceLine, MissingDeviceIsRefused) {
    std::string error;
    EXPECT_EQ(line_device_open("/dev/no-such-serial-port", &error), nullptr);
    // The error names the path, so a mistyped device can be recognised from the message alone.
    EXPECT_NE(error.find("/dev/no-such-serial-port"), std::string::npos);
}

} // namespace

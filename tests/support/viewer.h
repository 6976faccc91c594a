// A viewer of a door's screen socket for the tests: attaches, reads what the door sends, sends
// keys, all with time-outs so a test fails rather than hangs.
#ifndef TESTS_SUPPORT_VIEWER_H
#define TESTS_SUPPORT_VIEWER_H

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "pc/host/screen_wire.h"

struct test_viewer {
    int fd = -1;
    std::string in;
    uint8_t cells[HOST_SCREEN_BYTES] = {};
    host_screen screen = {cells, 0, 0, false, false};
    int screens = 0;

    test_viewer() = default;
    test_viewer(const test_viewer &) = delete;
    ~test_viewer() {
        if (fd >= 0)
            close(fd);
    }

    // Connects; false (errno set) when the socket refuses the connection itself.
    bool connect_to(const std::string &path) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        return connect(fd, (sockaddr *)&a, sizeof a) == 0;
    }
    void send_raw(const std::string &bytes) { (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void hello(int mode, int version = WIRE_VERSION) {
        std::string m;
        wire_put(m, WIRE_HELLO, wire_hello(version, mode));
        send_raw(m);
    }
    void key(uint8_t ch, uint8_t scan) {
        std::string m;
        wire_put(m, WIRE_KEY, std::string{(char)ch, (char)scan});
        send_raw(m);
    }
    // The next message; type 0 on a time-out or when the door closed the socket.
    wire_message next(int timeout_ms = 5000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        wire_message m;
        bool broken;
        while (!wire_take(in, &m, &broken)) {
            int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                           until - std::chrono::steady_clock::now())
                           .count();
            pollfd p = {fd, POLLIN, 0};
            if (broken || left <= 0 || poll(&p, 1, left) <= 0)
                return {};
            char buf[8192];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                return {};
            in.append(buf, (size_t)n);
        }
        if (m.type == WIRE_SCREEN && wire_read_screen(m.body, cells, &screen))
            screens++;
        return m;
    }
    // Reads until a message of type comes (others taken in on the way).
    wire_message until(uint8_t type, int timeout_ms = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                           end - std::chrono::steady_clock::now())
                           .count();
            wire_message m = next(left > 0 ? left : 0);
            if (m.type == type || m.type == 0)
                return m;
        }
    }
    // Attaches: the door's hello, ours, and the answer (ATTACHED or REFUSED).
    wire_message attach(const std::string &path, int mode) {
        if (!connect_to(path))
            return {};
        wire_message h = next();
        if (h.type != WIRE_HELLO)
            return h;
        hello(mode);
        return next();
    }
    // The text of a row of the last screen (CP437 as bytes), trailing blanks cut.
    std::string row(int r) const {
        std::string s;
        for (int c = 0; c < HOST_SCREEN_COLS; c++)
            s += (char)cells[(r * HOST_SCREEN_COLS + c) * 2];
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    bool shows(const std::string &text) const {
        for (int r = 0; r < HOST_SCREEN_ROWS; r++)
            if (row(r).find(text) != std::string::npos)
                return true;
        return false;
    }
    // Reads screens until one shows text.
    bool wait_for(const std::string &text, int timeout_ms = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!shows(text)) {
            int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                           end - std::chrono::steady_clock::now())
                           .count();
            if (left <= 0 || next(left).type == 0)
                return false;
        }
        return true;
    }
};

#endif

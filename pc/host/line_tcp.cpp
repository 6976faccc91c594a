// Network lines: an outgoing TCP connection (tcp:HOST:PORT, to a BBS that listens for its
// door) and a port that waits for one caller (listen:[HOST:]PORT), which speaks telnet.
#include "pc/host/serial_lines.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pc/host/host.h"

namespace {

class socket_line : public fd_line {
public:
    socket_line(int fd, bool telnet) : fd_line(fd, fd, telnet, true) { own_connection_ = true; }

protected:
    void on_hang_up() override { shutdown(read_fd_, SHUT_RDWR); }
};

// Waits for its caller when the program first uses the port; until then the port is
// only listened on, so a local call never waits.
class listen_line : public socket_line {
public:
    explicit listen_line(int listen_fd) : socket_line(-1, true), listen_fd_(listen_fd) {}

    void activate() override {
        if (activated_)
            return;
        activated_ = true;
        uint32_t noted = 0;
        bool resume = show_waiting();
        wait_for_caller(&noted);
        if (resume)
            host_terminal_resume();
        // The signals noted while waiting are noted again, for the machine to act on.
        for (int sig = 1; sig < 32; sig++) {
            if (noted & (1u << sig))
                raise(sig);
        }
    }

private:
    // Where the port listens, as the sysop would type it: 127.0.0.1:2323, [::1]:2323.
    std::string where() const {
        sockaddr_storage addr;
        socklen_t len = sizeof addr;
        char host[NI_MAXHOST], port[NI_MAXSERV];
        if (getsockname(listen_fd_, (sockaddr *)&addr, &len) != 0 ||
            getnameinfo((sockaddr *)&addr, len, host, sizeof host, port, sizeof port,
                        NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            return "its port";
        // Built by appending: GCC 12 at -O3 takes "[" + std::string(...) for an overlapping
        // copy and stops a -Werror Release build.
        std::string where;
        if (addr.ss_family == AF_INET6)
            where.append("[").append(host).append("]");
        else
            where.append(host);
        return where.append(":").append(port);
    }

    // The sysop's terminal says what the door waits for, in one line, until the caller is
    // there; only where the terminal is the sysop's console (never a caller's, never under a
    // BBS). A console that has the terminal already hands it over for the wait and takes it
    // back after: true then.
    bool show_waiting() {
        bool suspended = false;
        if (host_terminal_active()) {
            host_terminal_suspend();
            suspended = true;
        } else if (!host_terminal_can_take()) {
            return false;
        }
        std::string text = "Waiting for a caller on " + where() + "...\r\n";
        std::fflush(stdout);
        (void)!::write(STDOUT_FILENO, text.data(), text.size());
        return suspended;
    }

    void wait_for_caller(uint32_t *noted) {
        const uint32_t ending = (1u << SIGHUP) | (1u << SIGTERM) | (1u << SIGINT);
        // The wake descriptor catches a signal that came just before poll() began; what
        // else woke it is passed on to the machine once the wait is over.
        struct woken_again {
            bool drained = false;
            ~woken_again() {
                uint64_t one = 1;
                if (drained)
                    (void)!::write(host_wake_fd(), &one, sizeof one);
            }
        } wake;
        for (;;) {
            pollfd p[2] = {{listen_fd_, POLLIN, 0}, {host_wake_fd(), POLLIN, 0}};
            int r = ::poll(p, 2, -1);
            if (r < 0 && errno != EINTR) {
                lose_carrier();
                return;
            }
            if (r > 0 && (p[1].revents & POLLIN)) {
                uint64_t count;
                if (::read(host_wake_fd(), &count, sizeof count) > 0)
                    wake.drained = true;
            }
            if (r < 0 || (p[1].revents & POLLIN)) {
                *noted |= host_signals_take();
                // A program told to end does not sit here waiting for a caller.
                if (*noted & ending) {
                    lose_carrier();
                    return;
                }
            }
            if (r < 0 || !(p[0].revents & (POLLIN | POLLERR | POLLHUP)))
                continue;
            int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                close(listen_fd_);
                read_fd_ = write_fd_ = fd;
                start();
                return;
            }
            if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
                lose_carrier();
                return;
            }
        }
    }

    int listen_fd_;
};

int resolve(const std::string &host, int port, bool passive, addrinfo **out, std::string *error) {
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    std::string service = std::to_string(port);
    int r = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, out);
    if (r != 0) {
        *error = "cannot resolve " + host + ": " + gai_strerror(r);
        return -1;
    }
    return 0;
}

// A socket on the first resolved address where use() succeeds, or -1 with the last error in
// *err; the list is freed.
template <typename Use>
int first_socket(addrinfo *list, int *err, Use use) {
    int fd = -1;
    for (addrinfo *a = list; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && use(fd, a))
            break;
        *err = errno;
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    freeaddrinfo(list);
    return fd;
}

} // namespace

com_line *line_tcp_open(const std::string &host, int port, bool telnet, std::string *error) {
    addrinfo *list;
    if (resolve(host, port, false, &list, error) != 0)
        return nullptr;
    int err = 0;
    int fd = first_socket(
        list, &err, [](int s, const addrinfo *a) { return connect(s, a->ai_addr, a->ai_addrlen) == 0; });
    if (fd < 0) {
        *error = "cannot connect to " + host + ":" + std::to_string(port) + ": " + strerror(err);
        return nullptr;
    }
    return new socket_line(fd, telnet);
}

com_line *line_listen_open(const std::string &host, int port, std::string *error) {
    addrinfo *list;
    // Loopback only unless an address is given: a caller from outside is the sysop's choice.
    if (resolve(host.empty() ? "127.0.0.1" : host, port, true, &list, error) != 0)
        return nullptr;
    int err = 0;
    int fd = first_socket(list, &err, [](int s, const addrinfo *a) {
        int one = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        return bind(s, a->ai_addr, a->ai_addrlen) == 0 && listen(s, 1) == 0;
    });
    if (fd < 0) {
        *error = "cannot listen on port " + std::to_string(port) + ": " + strerror(err);
        return nullptr;
    }
    return new listen_line(fd);
}

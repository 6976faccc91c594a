// A line over descriptors (fd:N and the base of every other host line). A thread of the
// line's own waits on the descriptors; it hands bytes over through two bounded queues and
// wakes the machine, which takes them in on the program's thread.
#include "pc/host/lines.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pc/machine.h"

namespace {

// Bounds of the queues. A full transmit queue holds the transmitter back (CTS down, THR
// full) until the caller has taken some; a full receive queue stops reading, so a fast
// caller is held back by the connection itself and nothing is lost.
const size_t TX_LIMIT = 4096;
const size_t RX_LIMIT = 4096;

std::mutex registry_mutex;
// Never destroyed: the lines live until the process ends, their threads with them.
std::vector<fd_line *> &registry = *new std::vector<fd_line *>();

void ignore_sigpipe(void) {
    struct sigaction old;
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
        signal(SIGPIPE, SIG_IGN);
}

} // namespace

bool line_is_socket(int fd) {
    int type;
    socklen_t len = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
}

fd_line::fd_line(int read_fd, int write_fd, bool telnet, bool network)
    : read_fd_(read_fd), write_fd_(write_fd), network_(network) {
    telnet_init(&telnet_, telnet);
    ignore_sigpipe();
}

void fd_line::activate() {
    activated_ = true;
    start();
}

void fd_line::start() {
    if (started_)
        return;
    started_ = true;
    socket_ = line_is_socket(write_fd_);
    if (socket_) {
        // Each echoed key goes out at once, not after the caller's acknowledgement.
        int one = 1;
        setsockopt(write_fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        lose_carrier();
        return;
    }
    if (telnet_.telnet) {
        std::string greeting = telnet_greeting();
        std::lock_guard<std::mutex> lock(mutex_);
        tx_.insert(tx_.end(), greeting.begin(), greeting.end());
    }
    on_start();
    lines_register(this);
    std::thread([this] { run(); }).detach();
}

size_t fd_line::write(const uint8_t *bytes, size_t count) {
    if (!connected_.load())
        return count; // the caller is gone: into nothing
    std::lock_guard<std::mutex> lock(mutex_);
    size_t taken = 0;
    while (taken < count && tx_.size() < TX_LIMIT) {
        uint8_t b = bytes[taken++];
        tx_.push_back(b);
        if (telnet_.telnet && b == TELNET_IAC)
            tx_.push_back(b);
    }
    if (taken > 0 && wake_[1] >= 0) {
        char c = 1;
        (void)!::write(wake_[1], &c, 1);
    }
    return taken;
}

bool fd_line::can_write() {
    if (!connected_.load())
        return true;
    std::lock_guard<std::mutex> lock(mutex_);
    return tx_.size() < TX_LIMIT;
}

size_t fd_line::read(uint8_t *bytes, size_t room) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    while (n < room && !rx_.empty()) {
        bytes[n++] = rx_.front();
        rx_.pop_front();
    }
    if (n > 0 && wake_[1] >= 0) {
        char c = 1; // there is room again: the thread may read on
        (void)!::write(wake_[1], &c, 1);
    }
    return n;
}

bool fd_line::has_input() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !rx_.empty();
}

int fd_line::modem_status() {
    if (!connected_.load())
        return LINE_CTS;
    return LINE_DCD | LINE_DSR | (can_write() ? LINE_CTS : 0);
}

void fd_line::set_modem(int lines) {
    bool dtr = (lines & LINE_DTR) != 0;
    if (dtr)
        dtr_raised_ = true;
    else if (dtr_raised_)
        hang_up();
}

void fd_line::lose_carrier() {
    if (connected_.exchange(false)) {
        std::lock_guard<std::mutex> lock(mutex_);
        tx_.clear();
        drained_.notify_all();
    }
    pc_wake();
}

void fd_line::hang_up() {
    if (!connected_.load())
        return;
    lose_carrier();
    stop_.store(true);
    if (wake_[1] >= 0) {
        char c = 1;
        (void)!::write(wake_[1], &c, 1);
    } else {
        on_hang_up();
    }
}

void fd_line::finish() {
    if (own_connection_ && socket_ && connected_.load())
        shutdown(write_fd_, SHUT_WR);
}

void fd_line::flush(int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    drained_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [this] { return tx_.empty() || !connected_.load(); });
}

void fd_line::run() {
    std::vector<uint8_t> buf(4096);
    std::string data, reply;
    for (;;) {
        if (stop_.load())
            break;
        bool want_read, want_write;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            want_read = rx_.size() < RX_LIMIT;
            want_write = !tx_.empty();
        }
        pollfd fds[3];
        int n = 0;
        fds[n++] = {wake_[0], POLLIN, 0};
        int ri = -1, wi = -1;
        if (read_fd_ == write_fd_) {
            short ev = (short)((want_read ? POLLIN : 0) | (want_write ? POLLOUT : 0));
            if (ev) {
                ri = wi = n;
                fds[n++] = {read_fd_, ev, 0};
            }
        } else {
            if (want_read) {
                ri = n;
                fds[n++] = {read_fd_, POLLIN, 0};
            }
            if (want_write) {
                wi = n;
                fds[n++] = {write_fd_, POLLOUT, 0};
            }
        }
        if (::poll(fds, (nfds_t)n, -1) < 0) {
            if (errno == EINTR)
                continue;
            lose_carrier();
            break;
        }
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        if (stop_.load())
            break;
        if (ri >= 0 && (fds[ri].revents & (POLLIN | POLLHUP | POLLERR)) && want_read) {
            ssize_t got = ::read(read_fd_, buf.data(), buf.size());
            if (got > 0) {
                data.clear();
                reply.clear();
                if (network_)
                    telnet_decode(&telnet_, buf.data(), (size_t)got, &data, &reply);
                else
                    data.assign((const char *)buf.data(), (size_t)got);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    rx_.insert(rx_.end(), data.begin(), data.end());
                    tx_.insert(tx_.end(), reply.begin(), reply.end());
                }
                if (!data.empty())
                    pc_wake();
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                lose_carrier(); // end of file or an I/O error: the caller is gone
                break;
            }
        } else if (ri >= 0 && (fds[ri].revents & (POLLHUP | POLLERR | POLLNVAL)) && !want_read) {
            lose_carrier();
            break;
        }
        if (wi >= 0 && (fds[wi].revents & (POLLOUT | POLLERR | POLLHUP))) {
            size_t len;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                len = tx_.size() < buf.size() ? tx_.size() : buf.size();
                std::copy(tx_.begin(), tx_.begin() + (long)len, buf.begin());
            }
            if (len > 0) {
                ssize_t put = socket_ ? ::send(write_fd_, buf.data(), len, MSG_NOSIGNAL)
                                      : ::write(write_fd_, buf.data(), len);
                if (put < 0 && errno != EINTR && errno != EAGAIN) {
                    lose_carrier();
                    break;
                }
                if (put > 0) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    size_t drop = (size_t)put < tx_.size() ? (size_t)put : tx_.size();
                    tx_.erase(tx_.begin(), tx_.begin() + (long)drop);
                    if (tx_.empty())
                        drained_.notify_all();
                }
                pc_wake(); // there is room again: a held transmitter may go on
            }
        }
    }
    if (stop_.load())
        on_hang_up();
}

void lines_at_exit(void) {
    std::vector<fd_line *> lines;
    {
        std::lock_guard<std::mutex> lock(registry_mutex);
        lines = registry;
    }
    // What the program wrote before it ended still reaches the caller, unless the caller
    // has stopped reading.
    for (fd_line *line : lines)
        line->flush(2000);
    for (fd_line *line : lines)
        line->finish();
    stdio_restore_terminal();
}

void lines_register(fd_line *line) {
    std::lock_guard<std::mutex> lock(registry_mutex);
    if (registry.empty())
        std::atexit(lines_at_exit);
    registry.push_back(line);
}

com_line *line_fd_open(int fd, bool telnet, std::string *error) {
    if (fcntl(fd, F_GETFD) < 0) {
        *error = "descriptor " + std::to_string(fd) + " is not open";
        return nullptr;
    }
    fd_line *line = new fd_line(fd, fd, telnet, true);
    return line;
}

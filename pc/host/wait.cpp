// The idle wait: the program's thread sleeps in poll() until the terminal has input, a
// back-end or a signal handler made the wake descriptor readable, or the time is up.
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "pc/host/host.h"

namespace {

// The terminal reported hang-up or an error: polling it again would return at once forever.
bool terminal_gone = false;

int make_wake_fd() {
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
        perror("eventfd");
        std::abort();
    }
    return fd;
}

} // namespace

int host_wake_fd(void) {
    static const int fd = make_wake_fd(); // thread-safe on first use
    return fd;
}

bool host_wait(int timeout_ms) { return host_wait_us((int64_t)timeout_ms * 1000); }

bool host_wait_us(int64_t timeout_us) {
    struct pollfd fds[2];
    int n = 0;
    fds[n++] = {host_wake_fd(), POLLIN, 0};
    bool watch_terminal = host_console_active() && !terminal_gone;
    if (watch_terminal)
        fds[n++] = {0, POLLIN, 0};
    struct timespec ts;
    ts.tv_sec = (time_t)(timeout_us / 1000000);
    ts.tv_nsec = (long)(timeout_us % 1000000) * 1000;
    int ready = ppoll(fds, (nfds_t)n, &ts, nullptr);
    if (ready < 0)
        return errno == EINTR;
    if (ready == 0)
        return false;
    if (fds[0].revents & POLLIN) {
        uint64_t count;
        while (read(fds[0].fd, &count, sizeof count) == (ssize_t)sizeof count) {
        }
    }
    if (watch_terminal && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        // The terminal hung up, and a SIGHUP need not come with it (it is not the program's
        // controlling terminal): the hang-up is acted on as that signal would be.
        terminal_gone = true;
        host_signals_note(SIGHUP);
    }
    return true;
}

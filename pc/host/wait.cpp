// The idle wait: the program's thread sleeps in poll() until the terminal has input, a
// back-end or a signal handler made the wake descriptor readable, a line's descriptor has
// input on its way, or the time is up.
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
    bool line_ready;
    return host_wait_us(timeout_us, nullptr, 0, &line_ready);
}

bool host_wait_us(int64_t timeout_us, const int *line_fds, int count, bool *line_ready) {
    const int MAX_LINES = 4;
    struct pollfd fds[2 + MAX_LINES];
    int n = 0;
    fds[n++] = {host_wake_fd(), POLLIN, 0};
    bool watch_terminal = host_terminal_active() && !terminal_gone;
    int terminal_at = n;
    if (watch_terminal)
        fds[n++] = {0, POLLIN, 0};
    int lines_at = n;
    for (int i = 0; i < count && i < MAX_LINES; i++)
        fds[n++] = {line_fds[i], POLLIN, 0};
    *line_ready = false;
    struct timespec ts;
    ts.tv_sec = (time_t)(timeout_us / 1000000);
    ts.tv_nsec = (long)(timeout_us % 1000000) * 1000;
    int ready = ppoll(fds, (nfds_t)n, &ts, nullptr);
    if (ready < 0)
        return errno == EINTR;
    if (ready == 0)
        return false;
    if (fds[0].revents & POLLIN) {
        uint64_t count_read;
        while (read(fds[0].fd, &count_read, sizeof count_read) == (ssize_t)sizeof count_read) {
        }
    }
    for (int i = lines_at; i < n; i++)
        if (fds[i].revents)
            *line_ready = true;
    if (watch_terminal && (fds[terminal_at].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        // The terminal hung up, and a SIGHUP need not come with it (it is not the program's
        // controlling terminal): the hang-up is acted on as that signal would be.
        terminal_gone = true;
        host_signals_note(SIGHUP);
    }
    return true;
}

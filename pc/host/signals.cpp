// Signals are only noted here; pc_catch_up acts on them on the program's own thread.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "pc/host/host.h"

namespace {

std::atomic<uint32_t> noted{0};
std::atomic<int> wake_fd{-1};
std::atomic<bool> ending{false}; // SIGTERM, SIGINT or SIGHUP has come

static_assert(std::atomic<uint32_t>::is_always_lock_free, "a signal handler needs a lock-free bit set");

extern "C" void note_signal(int signo) {
    int saved = errno;
    noted.fetch_or(1u << signo);
    if (signo == SIGTERM || signo == SIGINT || signo == SIGHUP)
        ending.store(true);
    int fd = wake_fd.load();
    if (fd >= 0) {
        uint64_t one = 1;
        ssize_t r = write(fd, &one, sizeof one);
        (void)r;
    }
    errno = saved;
}

void install(int signo, int flags) {
    struct sigaction sa = {};
    sa.sa_handler = note_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(signo, &sa, nullptr);
}

} // namespace

void host_signals_install(void) {
    wake_fd.store(host_wake_fd());
    // The ending signals interrupt a blocking read so pc_catch_up can act at once;
    // the screen dump's signal must never disturb one.
    install(SIGHUP, 0);
    install(SIGTERM, 0);
    install(SIGINT, 0);
    install(SIGUSR1, SA_RESTART);
    signal(SIGPIPE, SIG_IGN);
}

uint32_t host_signals_take(void) {
    if (noted.load(std::memory_order_relaxed) == 0)
        return 0;
    return noted.exchange(0);
}

bool host_signals_ending(void) { return ending.load(); }

void host_signals_note(int signo) { note_signal(signo); }

// The sysop's live view of a door: the door's screen on this terminal through the console's
// own renderer, the sysop's keys sent to the door as if typed on its local keyboard.
#include "spy/spy.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pc/host/host.h"
#include "pc/host/screen_wire.h"
#include "spy/link.h"

namespace {

volatile sig_atomic_t ending = 0;
int end_pipe[2] = {-1, -1}; // written by the handler, so a signal just before poll() still wakes it

extern "C" void note_end(int) {
    int saved = errno;
    ending = 1;
    if (end_pipe[1] >= 0)
        (void)!write(end_pipe[1], "", 1);
    errno = saved;
}

void catch_ending_signals() {
    if (end_pipe[0] < 0 && pipe2(end_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        end_pipe[0] = end_pipe[1] = -1; // then only a key or a screen ends the wait
    struct sigaction sa = {};
    sa.sa_handler = note_end;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGTERM, SIGHUP, SIGINT})
        sigaction(s, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

} // namespace

int spy_view(const char *path, bool watch) {
    spy_link link;
    std::string why;
    if (!spy_attach(path, watch ? WIRE_MODE_WATCH : WIRE_MODE_KEYS, SPY_ATTACH_MS, &link, &why)) {
        std::fprintf(stderr, "lumspy: %s: %s\n", host_visible(path).c_str(), host_visible(why).c_str());
        return 1;
    }
    host_terminal_init(true);
    if (!host_terminal_present()) {
        std::fprintf(stderr,
                     "lumspy: the screen needs a terminal that can place its cursor (or use --dump)\n");
        return 1;
    }
    if (!spy_first_screen(&link, SPY_ATTACH_MS)) {
        std::fprintf(stderr, "lumspy: %s: the door sent no screen\n", host_visible(path).c_str());
        return 1;
    }
    catch_ending_signals();
    host_terminal_take(link.screen);
    host_terminal_caption(link.holds ? "lumspy: at the door's keyboard. Ctrl+] detaches."
                                     : "lumspy: watching only. Ctrl+] detaches.");
    enum { DETACHED, ENDED, GONE } how = DETACHED;
    for (;;) {
        pollfd fds[3] = {{link.fd, POLLIN, 0}, {0, POLLIN, 0}, {end_pipe[0], POLLIN, 0}};
        int r = ending ? 0 : poll(fds, end_pipe[0] >= 0 ? 3 : 2, -1);
        if (ending)
            break;
        if (r < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            spy_event e = spy_read(&link, 0);
            if (e == SPY_SCREEN || e == SPY_ENDED)
                host_terminal_refresh(link.screen, HOST_REFRESH_NOW);
            if (e == SPY_ENDED) {
                how = ENDED;
                break;
            }
            if (e == SPY_GONE) {
                how = GONE;
                break;
            }
        }
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))
            break;
        // Keys, and a resize (the library reports it as a key).
        host_pc_key keys[32];
        int n = host_terminal_keys(keys, 32);
        bool detach = false;
        for (int i = 0; i < n && !detach; i++) {
            if (keys[i].ch == SPY_DETACH_CHAR && keys[i].scan == SPY_DETACH_SCAN)
                detach = true;
            else if (link.holds && !spy_send_key(&link, keys[i]))
                how = GONE;
        }
        if (detach || how == GONE)
            break;
    }
    host_terminal_release();
    spy_close(&link);
    switch (how) {
    case ENDED: std::printf("lumspy: the call has ended; the door closed.\n"); return 0;
    case GONE:
        std::fprintf(stderr, "lumspy: %s: the door went away without ending the call\n",
                     host_visible(path).c_str());
        return 1;
    case DETACHED: break;
    }
    std::printf("lumspy: detached; the door goes on.\n");
    return 0;
}

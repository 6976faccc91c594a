// lumspy's end of a door's screen socket.
#include "spy/link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/host/screen_wire.h"

namespace {

// Speaks the viewer's half of the screen protocol over a Unix stream socket. Attaching connects,
// reads the door's hello, replies with a version and the wanted mode, then waits to be accepted or
// refused, all against one deadline. Afterwards screens are read into the caller's spy_link and
// keys go out on the same descriptor. Received bytes gather in link->in, which outlives each call,
// so a message split between reads is completed later. Times come from the monotonic clock, so
// setting the host's clock moves no deadline.
int64_t now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// One whole message, waiting until deadline (ms); type 0 when none came or the door is gone.
wire_message next_message(spy_link *link, int64_t deadline, bool *gone) {
    wire_message m;
    bool broken = false;
    *gone = false;
    // The buffer is tried before the socket: one recv may bring several messages, and poll does
    // not report bytes already taken from the descriptor.
    while (!wire_take(link->in, &m, &broken)) {
        int left = (int)(deadline - now_ms());
        pollfd p = {link->fd, POLLIN, 0};
        if (broken) {
            *gone = true;
            return {};
        }
        int r = poll(&p, 1, left > 0 ? left : 0);
        // A signal ends the wait early with type 0 and gone false, so callers see it as nothing
        // having come.
        if (r < 0 && errno == EINTR)
            return {};
        if (r <= 0)
            return {};
        char buf[16384];
        ssize_t n = recv(link->fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *gone = true;
            return {};
        }
        link->in.append(buf, (size_t)n);
    }
    return m;
}

// Connects link->fd to the socket by the deadline; 0 or the errno. A door whose backlog is
// full (or that has stopped and never accepts) is not waited for past the deadline.
int connect_by(const struct sockaddr_un &addr, int64_t deadline, spy_link *link) {
    for (;;) {
        // Non-blocking, because a blocking connect would sleep on a full backlog and overrun the
        // deadline.
        link->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (link->fd < 0)
            return errno;
        int err = 0;
        if (connect(link->fd, (const struct sockaddr *)&addr, sizeof addr) != 0)
            err = errno;
        if (err == EINPROGRESS) {
            int left = (int)(deadline - now_ms());
            pollfd p = {link->fd, POLLOUT, 0};
            int r = poll(&p, 1, left > 0 ? left : 0);
            // Becoming writable only says that the connect finished; SO_ERROR tells how, leaving 0
            // in err on success.
            socklen_t len = sizeof err;
            if (r <= 0)
                err = r < 0 ? errno : ETIMEDOUT;
            else if (getsockopt(link->fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
        }
        if (err == 0) {
            // Later calls need a blocking descriptor: next_message takes EAGAIN from recv for a
            // lost door, and spy_send_key does the same with a short send.
            int flags = fcntl(link->fd, F_GETFL);
            if (flags < 0 || fcntl(link->fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
                return errno;
            return 0;
        }
        if (err != EAGAIN || now_ms() >= deadline)
            return err == EAGAIN ? ETIMEDOUT : err;
        // The door's backlog is full: try again in a moment.
        spy_close(link);
        struct timespec pause = {0, 50 * 1000000};
        nanosleep(&pause, nullptr);
    }
}

} // namespace

bool spy_attach(const char *path, int mode, int timeout_ms, spy_link *link, std::string *why,
                bool *not_running) {
    if (not_running)
        *not_running = false;
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // The terminating zero must fit too, or the strcpy below would overrun: with the 108 bytes
    // Linux gives sun_path, 107 characters is the longest path.
    if (std::strlen(path) >= sizeof addr.sun_path) {
        *why = "the path is too long for a socket";
        return false;
    }
    std::strcpy(addr.sun_path, path);
    int64_t deadline = now_ms() + timeout_ms;
    int err = connect_by(addr, deadline, link);
    if (err != 0) {
        // Only a refused connection sets not_running, which spy_list uses to pass over leftover
        // sockets; a path that does not exist gets strerror's text instead.
        if (err == ECONNREFUSED) {
            *why = "no door is running there (a socket left by a door that was killed)";
            if (not_running)
                *not_running = true;
        } else if (err == ETIMEDOUT) {
            *why = "the door did not answer";
        } else if (err == EACCES || err == EPERM) {
            *why = "not allowed: run lumspy as the BBS's user, or as a member of the socket's group";
        } else {
            *why = strerror(err);
        }
        spy_close(link);
        return false;
    }
    bool gone;
    wire_message hello = next_message(link, deadline, &gone);
    int version, door_mode;
    if (hello.type != WIRE_HELLO || !wire_read_hello(hello.body, &version, &door_mode)) {
        *why = hello.type == 0 && !gone ? "the door did not answer" : "this is not a door's screen socket";
        spy_close(link);
        return false;
    }
    if (version != WIRE_VERSION) {
        *why = "the door speaks screen protocol version " + std::to_string(version) +
               " and this lumspy version " + std::to_string(WIRE_VERSION) +
               ": use the lumspy that came with the door";
        spy_close(link);
        return false;
    }
    std::string out;
    wire_put(out, WIRE_HELLO, wire_hello(WIRE_VERSION, mode));
    // A door that refuses this viewer whatever it says (its user) may have closed already;
    // its answer is read all the same.
    (void)!send(link->fd, out.data(), out.size(), MSG_NOSIGNAL);
    wire_message answer = next_message(link, deadline, &gone);
    if (answer.type == WIRE_ATTACHED) {
        // Only a body of exactly one byte, value 1, grants the keyboard; with any other body the
        // viewer is attached but just watches.
        link->holds = answer.body == std::string(1, '\1');
        return true;
    }
    if (answer.type == WIRE_REFUSED)
        *why = answer.body;
    else
        *why = gone ? "the door closed the connection" : "the door did not answer";
    spy_close(link);
    return false;
}

spy_event spy_read(spy_link *link, int timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    spy_event got = SPY_NOTHING;
    for (;;) {
        bool gone;
        // After the first message only what is already there: the latest screen wins.
        wire_message m = next_message(link, got == SPY_NOTHING ? deadline : 0, &gone);
        // A screen already read is reported first; the next call finds the socket closed again and
        // returns SPY_GONE.
        if (gone)
            return got == SPY_NOTHING ? SPY_GONE : got;
        if (m.type == 0)
            return got;
        if (m.type == WIRE_SCREEN && wire_read_screen(m.body, link->cells, &link->screen)) {
            link->have_screen = true;
            got = SPY_SCREEN;
        } else if (m.type == WIRE_ENDED) {
            // The end outranks a screen read in the same call, so on SPY_ENDED link->screen may
            // hold a last picture not yet drawn.
            return SPY_ENDED;
        }
    }
}

bool spy_first_screen(spy_link *link, int timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    while (!link->have_screen) {
        int left = (int)(deadline - now_ms());
        if (left <= 0)
            return false;
        // spy_read can return early with nothing, so the time left is worked out anew: 1200 ms
        // into a 5000 ms limit, the next wait gets 3800.
        spy_event e = spy_read(link, left);
        if (e == SPY_GONE || e == SPY_ENDED)
            return link->have_screen;
    }
    return true;
}

bool spy_send_key(spy_link *link, host_pc_key key) {
    std::string out;
    wire_put(out, WIRE_KEY, std::string{(char)key.ch, (char)key.scan});
    // MSG_NOSIGNAL makes a closed door a false result here instead of a SIGPIPE that would end the
    // program.
    return send(link->fd, out.data(), out.size(), MSG_NOSIGNAL) == (ssize_t)out.size();
}

// May be called again, as fd is then -1. The cells stay filled, and spy_dump and spy_list read
// them after closing.
void spy_close(spy_link *link) {
    if (link->fd >= 0)
        close(link->fd);
    link->fd = -1;
}

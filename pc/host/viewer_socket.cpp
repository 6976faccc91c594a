// The console on a socket: a headless program's screen shown to the sysop's viewers on a
// Unix-domain socket, and the keys of the one viewer at the keyboard taken as local keys.
//
// A thread of its own accepts and serves the viewers, never blocking on one: each viewer has
// at most one screen on its way, and when it is done the viewer gets the latest screen, not
// the ones in between. So a viewer that stops reading just sees fewer screens and never holds
// the program up; it is dropped only when writing to it fails. The machine's thread only
// copies the screen in and takes the keys out.
//
// Nor can a viewer crowd out the caller: its keys are taken at most as fast as a typist's
// (a key faster than that, or one the keyboard has no room for, is dropped and counted), and
// a viewer sending faster is not read until the next key is due, so its own connection holds
// it back. A connection that never says hello is let go after a moment; only viewers that
// have attached count against the limit.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc/host/host.h"
#include "pc/host/screen_wire.h"

namespace {

constexpr int MAX_VIEWERS = 16;            // attached at once, the one at the keyboard included
constexpr int MAX_GREETING = 64;           // connections not yet attached; the oldest goes first
constexpr int64_t HELLO_NS = 2000000000LL; // a connection's time to say hello
constexpr size_t MAX_KEYS = 16;            // typed ahead by the viewer at the keyboard, as a BIOS buffer
constexpr int KEYS_PER_S = 250;            // a fast typist's pace, key repeat included, and then some
constexpr int KEY_BURST = 16;              // keys taken at once after a pause (a function key's few)
constexpr int64_t KEY_NS = 1000000000 / KEYS_PER_S;
constexpr int64_t FLOOD_QUIET_NS = 1000000000; // a flood is over after this without a drop
constexpr size_t MAX_UNREAD = 65536;           // a viewer that sends more than this unread is broken
constexpr int64_t FRAME_NS = 1000000000 / 60;
constexpr int CLOSE_WAIT_MS = 200; // the last screen's time to reach the viewers at the end
constexpr int PROBE_MS = 1000;     // the wait for a socket found at start-up to answer

int64_t mono_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

struct viewer {
    int fd = -1;
    uid_t uid = 0;
    pid_t pid = 0;
    std::string in;
    std::string out; // what is on its way: the hello and answers, or one screen
    size_t out_at = 0;
    bool attached = false, holds = false, closing = false, dead = false;
    uint64_t sent_seq = 0;
    time_t since = 0;
    int64_t hello_by_ns = 0;   // let go when it has not attached by then
    int64_t read_from_ns = 0;  // not read before then: its keys come too fast
    uint64_t keys_dropped = 0; // since the flood began
    int64_t last_drop_ns = 0;
};

struct viewer_hub {
    // Shared with the machine's thread, under lock.
    std::mutex lock;
    uint8_t cells[HOST_SCREEN_BYTES];
    host_screen latest = {cells, 0, 0, false, false};
    bool have_screen = false;
    uint64_t seq = 0;
    std::deque<host_pc_key> keys;
    std::atomic<bool> have_keys{false}; // keys waits for the machine: a poll need not lock
    std::atomic<int> attached{0};
    std::atomic<bool> want_screen{false}; // a viewer came: show the screen at once
    std::atomic<bool> stop{false};

    // The machine's thread only.
    int64_t last_show_ns = 0;
    bool closed = false;

    // Fixed once open.
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    long group = -1;
    int listen_fd = -1, event_fd = -1;
    void (*wake)(void) = nullptr;
    std::thread thread;

    // The serving thread only (and the machine's thread once it has stopped).
    std::vector<viewer> viewers;
    double key_tokens = KEY_BURST; // keys the one at the keyboard may send now
    int64_t tokens_at_ns = 0;
};

viewer_hub *hub = nullptr; // the viewers' socket, its thread and what it shares with the machine

void poke(int fd) {
    uint64_t one = 1;
    (void)!write(fd, &one, sizeof one);
}

std::string user_name(uid_t uid) {
    struct passwd pw, *found = nullptr;
    char buf[1024];
    if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found)
        return pw.pw_name;
    return "uid " + std::to_string(uid);
}

// Who is at the other end, for the sysop's diagnostics.
std::string who(const viewer &v) {
    if (v.pid == 0)
        return "a viewer whose credentials are unknown";
    return "a viewer of " + user_name(v.uid) + " (process " + std::to_string(v.pid) + ")";
}

void refuse(viewer &v, const std::string &why) {
    wire_put(v.out, WIRE_REFUSED, why);
    v.closing = true;
    host_note("Screen socket: " + who(v) + " refused: " + why);
}

int attached_count() {
    int n = 0;
    for (const viewer &v : hub->viewers)
        n += v.attached && !v.dead ? 1 : 0;
    return n;
}

// The one line a flood of keys is told in, once it is over or the viewer has gone.
void tell_dropped_keys(viewer &v) {
    if (v.keys_dropped == 0)
        return;
    if (v.holds)
        host_note("Screen socket: " + who(v) + " sent keys faster than " + std::to_string(KEYS_PER_S) +
                  " a second or than the door took them: " + std::to_string(v.keys_dropped) + " dropped");
    else
        host_note("Screen socket: " + who(v) +
                  " sent keys without holding the keyboard: " + std::to_string(v.keys_dropped) + " dropped");
    v.keys_dropped = 0;
}

// The keys the viewer at the keyboard may send by now.
double keys_due(int64_t now) {
    hub->key_tokens += (double)(now - hub->tokens_at_ns) / (double)KEY_NS;
    if (hub->key_tokens > KEY_BURST)
        hub->key_tokens = KEY_BURST;
    hub->tokens_at_ns = now;
    return hub->key_tokens;
}

// A key from the viewer at the keyboard, if it is due and the keyboard has room for it.
void take_key(viewer &v, host_pc_key key, int64_t now) {
    bool taken = false;
    if (keys_due(now) >= 1) {
        std::lock_guard<std::mutex> held(hub->lock);
        if (hub->keys.size() < MAX_KEYS) {
            hub->keys.push_back(key);
            hub->have_keys.store(true);
            taken = true;
        }
    }
    if (taken) {
        hub->key_tokens -= 1;
        return;
    }
    v.keys_dropped++;
    v.last_drop_ns = now;
}

const viewer *holder() {
    for (const viewer &v : hub->viewers)
        if (v.holds && !v.dead)
            return &v;
    return nullptr;
}

void take_hello(viewer &v, const std::string &body) {
    int version, mode;
    if (!wire_read_hello(body, &version, &mode)) {
        refuse(v, "this is a door's screen socket; only lumspy attaches to it");
        return;
    }
    if (version != WIRE_VERSION) {
        refuse(v, "the door speaks screen protocol version " + std::to_string(WIRE_VERSION) +
                      " and the viewer version " + std::to_string(version) +
                      ": use the lumspy that came with this door");
        return;
    }
    if (mode == WIRE_MODE_KEYS) {
        if (const viewer *h = holder()) {
            char when[16] = "";
            struct tm tm;
            localtime_r(&h->since, &tm);
            strftime(when, sizeof when, "%H:%M", &tm);
            refuse(v, "the keyboard is held by " + user_name(h->uid) + " (lumspy, process " +
                          std::to_string(h->pid) + ") since " + when + "; attach with --watch to look on");
            return;
        }
        v.holds = true;
    }
    if (attached_count() >= MAX_VIEWERS) {
        v.holds = false;
        refuse(v, "the door has " + std::to_string(MAX_VIEWERS) + " viewers already, as many as it takes");
        return;
    }
    v.attached = true;
    v.since = time(nullptr);
    wire_put(v.out, WIRE_ATTACHED, std::string(1, v.holds ? '\1' : '\0'));
    hub->attached.fetch_add(1);
    hub->want_screen.store(true);
    if (hub->wake)
        hub->wake();
}

void take_input(viewer &v, int64_t now) {
    wire_message m;
    bool broken = false;
    bool keys = false;
    while (!v.closing && wire_take(v.in, &m, &broken)) {
        if (!v.attached && m.type == WIRE_HELLO) {
            take_hello(v, m.body);
        } else if (v.holds && m.type == WIRE_KEY && m.body.size() == 2) {
            take_key(v, {(uint8_t)m.body[0], (uint8_t)m.body[1]}, now);
            keys = true;
        } else if (m.type == WIRE_KEY) {
            v.keys_dropped++; // a watcher's: it has no keyboard
            v.last_drop_ns = now;
        }
    }
    if (keys && hub->have_keys.load() && hub->wake)
        hub->wake();
    if (broken || v.in.size() > MAX_UNREAD)
        v.dead = true;
}

// Reads what the viewer sent; false when it went away.
bool read_from(viewer &v) {
    char buf[4096];
    int64_t now = mono_ns();
    // A few reads at a time: a peer that never stops sending does not keep the others waiting.
    // The viewer at the keyboard that has used up its keys is read again only when the next
    // one is due; what it sends meanwhile waits in its connection.
    for (int reads = 0; reads < 16; reads++) {
        if (v.last_drop_ns == now || (v.holds && keys_due(now) < 1)) {
            v.read_from_ns = now + KEY_NS * (KEY_BURST / 2);
            return true;
        }
        ssize_t n = recv(v.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (!v.closing)
            v.in.append(buf, (size_t)n);
        take_input(v, now);
        if (v.dead)
            return false;
    }
    return true;
}

// The latest screen, once what is on its way is out.
void fill(viewer &v) {
    if (!v.attached || v.closing || v.out_at < v.out.size())
        return;
    std::lock_guard<std::mutex> held(hub->lock);
    if (!hub->have_screen || v.sent_seq == hub->seq)
        return;
    v.out.clear();
    v.out_at = 0;
    wire_put(v.out, WIRE_SCREEN, wire_screen(hub->latest));
    v.sent_seq = hub->seq;
}

// Writes what it can; false on a write error.
bool write_to(viewer &v) {
    while (v.out_at < v.out.size()) {
        ssize_t n = send(v.fd, v.out.data() + v.out_at, v.out.size() - v.out_at, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        v.out_at += (size_t)n;
    }
    v.out.clear();
    v.out_at = 0;
    return !v.closing;
}

void accept_viewers() {
    for (;;) {
        int fd = accept4(hub->listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors the listening socket stays readable: wait a moment rather
            // than spin on it.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                usleep(100000);
            return;
        }
        viewer v;
        v.fd = fd;
        v.hello_by_ns = mono_ns() + HELLO_NS;
        wire_put(v.out, WIRE_HELLO, wire_hello(WIRE_VERSION, -1));
        struct ucred cred;
        socklen_t len = sizeof cred;
        bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
        uint32_t gids[256];
        int n = 0;
        if (known) {
            v.uid = cred.uid;
            v.pid = cred.pid;
            gids[n++] = cred.gid;
            gid_t more[255];
            socklen_t size = sizeof more;
            if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, more, &size) == 0)
                for (size_t i = 0; i < size / sizeof(gid_t); i++)
                    gids[n++] = more[i];
        }
        if (!known || !host_viewer_allowed((uint32_t)geteuid(), hub->group, cred.uid, gids, n)) {
            refuse(v, "user " + (known ? user_name(cred.uid) : std::string("unknown")) +
                          " may not attach to this door");
        } else {
            // Connections that have not said hello yet are bounded too: the oldest goes.
            int greeting = 0;
            viewer *oldest = nullptr;
            for (viewer &o : hub->viewers) {
                if (o.attached || o.closing || o.dead)
                    continue;
                greeting++;
                if (!oldest || o.hello_by_ns < oldest->hello_by_ns)
                    oldest = &o;
            }
            if (oldest && greeting >= MAX_GREETING) {
                oldest->dead = true;
                host_note("Screen socket: " + who(*oldest) + " let go before its hello: " +
                          std::to_string(MAX_GREETING) + " others were waiting");
            }
        }
        hub->viewers.push_back(v);
    }
}

void drop(viewer &v) {
    if (v.attached)
        hub->attached.fetch_sub(1);
    tell_dropped_keys(v);
    close(v.fd);
    v.fd = -1;
}

// The viewers' timers: a connection that has not said hello in time is let go, a flood of keys
// that is over is told. The wait until the next of them, in ms (-1: none; 0: one is to go now).
int viewer_timers() {
    int64_t now = mono_ns(), next = INT64_MAX;
    for (viewer &v : hub->viewers) {
        if (v.dead) {
            next = now;
            continue;
        }
        if (!v.attached && !v.closing) {
            if (now >= v.hello_by_ns) {
                v.dead = true;
                host_note("Screen socket: " + who(v) + " let go: no hello within " +
                          std::to_string(HELLO_NS / 1000000000) + " s");
                next = now;
                continue;
            }
            next = std::min(next, v.hello_by_ns);
        }
        if (v.keys_dropped > 0) {
            if (now - v.last_drop_ns >= FLOOD_QUIET_NS)
                tell_dropped_keys(v);
            else
                next = std::min(next, v.last_drop_ns + FLOOD_QUIET_NS);
        }
        if (v.read_from_ns > 0) {
            if (now >= v.read_from_ns)
                v.read_from_ns = 0;
            else
                next = std::min(next, v.read_from_ns);
        }
    }
    if (next == INT64_MAX)
        return -1;
    return (int)((next - now + 999999) / 1000000);
}

void serve() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::vector<pollfd> fds;
    while (!hub->stop.load()) {
        int timeout_ms = viewer_timers();
        fds.clear();
        fds.push_back({hub->event_fd, POLLIN, 0});
        fds.push_back({hub->listen_fd, POLLIN, 0});
        for (viewer &v : hub->viewers) {
            fill(v);
            // One held back is still watched for its hang-up (POLLHUP needs no asking).
            short in = v.read_from_ns > 0 ? 0 : POLLIN;
            fds.push_back({v.fd, (short)(in | (v.out_at < v.out.size() ? POLLOUT : 0)), 0});
        }
        if (poll(fds.data(), (nfds_t)fds.size(), timeout_ms) < 0) {
            // Only a signal is expected here; anything else would spin, so back off a moment.
            if (errno != EINTR)
                usleep(100000);
            continue;
        }
        uint64_t count;
        while (read(hub->event_fd, &count, sizeof count) > 0) {
        }
        if (hub->stop.load())
            break;
        size_t known = hub->viewers.size();
        for (size_t i = 0; i < known; i++) {
            viewer &v = hub->viewers[i];
            short got = fds[2 + i].revents;
            if (got & (POLLIN | POLLHUP | POLLERR))
                v.dead = v.dead || (got & POLLIN ? !read_from(v) : true);
            if (!v.dead && (got & POLLOUT))
                v.dead = !write_to(v);
        }
        bool any_dropped = false;
        for (viewer &v : hub->viewers) {
            if (v.dead) {
                drop(v);
                any_dropped = true;
            }
        }
        if (any_dropped) {
            std::erase_if(hub->viewers, [](const viewer &v) { return v.fd < 0; });
            if (hub->attached.load() == 0) {
                // No one to show it to: a viewer who comes later gets a fresh screen.
                std::lock_guard<std::mutex> held(hub->lock);
                hub->have_screen = false;
                hub->keys.clear();
                hub->have_keys.store(false);
            }
        }
        if (fds[1].revents & POLLIN)
            accept_viewers();
    }
}

bool ours(const struct stat &st) { return st.st_dev == hub->dev && st.st_ino == hub->ino; }

void shut(const host_screen *last) {
    if (!hub || hub->closed)
        return;
    hub->closed = true;
    hub->stop.store(true);
    poke(hub->event_fd);
    if (hub->thread.joinable())
        hub->thread.join();
    // Only the unlink must happen: a viewer that reads nothing gets no more than a moment.
    struct stat st;
    if (lstat(hub->path.c_str(), &st) == 0 && ours(st))
        unlink(hub->path.c_str());
    close(hub->listen_fd);
    int64_t until = mono_ns() + (int64_t)CLOSE_WAIT_MS * 1000000;
    for (viewer &v : hub->viewers) {
        if (v.attached && !v.closing && last) {
            if (v.out_at >= v.out.size()) {
                v.out.clear();
                v.out_at = 0;
            }
            wire_put(v.out, WIRE_SCREEN, wire_screen(*last));
            wire_put(v.out, WIRE_ENDED);
        }
        while (v.out_at < v.out.size()) {
            int left = (int)((until - mono_ns()) / 1000000);
            if (left <= 0)
                break;
            ssize_t n =
                send(v.fd, v.out.data() + v.out_at, v.out.size() - v.out_at, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                v.out_at += (size_t)n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                break;
            pollfd p = {v.fd, POLLOUT, 0};
            poll(&p, 1, left);
        }
        close(v.fd);
    }
    hub->viewers.clear();
}

void shut_at_exit() { shut(nullptr); }

// Whether a program listens on the socket: 0 when one accepted, else the errno. A listener
// whose backlog is full answers EAGAIN at once; one that never completes, ETIMEDOUT.
int probe_socket(const struct sockaddr_un &addr) {
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return errno;
    int err = 0;
    if (connect(probe, (const struct sockaddr *)&addr, sizeof addr) != 0) {
        err = errno;
        if (err == EINPROGRESS) {
            pollfd p = {probe, POLLOUT, 0};
            int r;
            while ((r = poll(&p, 1, PROBE_MS)) < 0 && errno == EINTR) {
            }
            socklen_t len = sizeof err;
            if (r <= 0)
                err = ETIMEDOUT;
            else if (getsockopt(probe, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
        }
    }
    close(probe);
    return err;
}

bool failed(std::string *error, const std::string &why) {
    *error = "PC_CONSOLE: " + why;
    return false;
}

} // namespace

bool host_viewer_allowed(uint32_t own_uid, long group, uint32_t peer_uid, const uint32_t *peer_gids, int n) {
    if (peer_uid == own_uid)
        return true;
    if (group < 0)
        return false;
    for (int i = 0; i < n; i++)
        if ((long)peer_gids[i] == group)
            return true;
    return false;
}

bool host_viewers_open(const char *path, const char *group, void (*wake)(void), std::string *error) {
    if (hub)
        return true;
    long gid = -1;
    if (group && *group) {
        // A group with many members needs a large buffer for their names.
        struct group gr, *found = nullptr;
        std::vector<char> buf(4096);
        int r;
        while ((r = getgrnam_r(group, &gr, buf.data(), buf.size(), &found)) == ERANGE &&
               buf.size() < (1u << 24))
            buf.resize(buf.size() * 2);
        if (r != 0 || !found)
            return failed(error, std::string("there is no group '") + group + "'");
        gid = (long)gr.gr_gid;
    }
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof addr.sun_path)
        return failed(error, std::string(path) + " is too long for a socket");
    std::strcpy(addr.sun_path, path);

    struct stat st;
    if (lstat(path, &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return failed(error, std::string(path) + " exists and is not a socket");
        // A socket nobody listens on was left by a program that was killed: replace it.
        int err = probe_socket(addr);
        if (err == 0)
            return failed(error, std::string("another door is running with its screen on ") + path);
        if (err == EAGAIN || err == EINPROGRESS || err == ETIMEDOUT)
            return failed(error, std::string("another program listens on ") + path + " but does not answer");
        if (err != ECONNREFUSED)
            return failed(error, std::string("cannot tell whether ") + path + " is in use: " + strerror(err));
        unlink(path);
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return failed(error, std::string("cannot make a socket: ") + strerror(errno));
    // Created with its final mode, so nothing is changed through the path but its group (and
    // lchown never follows a link put there meanwhile). Until listen() nobody can connect.
    mode_t mask = umask(gid >= 0 ? 0117 : 0177);
    int r = bind(fd, (struct sockaddr *)&addr, sizeof addr);
    int err = errno;
    umask(mask);
    if (r != 0) {
        close(fd);
        return failed(error, std::string("cannot listen on ") + path + ": " + strerror(err));
    }
    if (gid >= 0 && lchown(path, (uid_t)-1, (gid_t)gid) != 0) {
        err = errno;
        unlink(path);
        close(fd);
        return failed(error,
                      std::string("cannot give ") + path + " to group " + group + ": " + strerror(err));
    }
    if (listen(fd, 8) != 0 || lstat(path, &st) != 0) {
        err = errno;
        unlink(path);
        close(fd);
        return failed(error, std::string("cannot listen on ") + path + ": " + strerror(err));
    }
    int event_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (event_fd < 0) {
        err = errno;
        unlink(path);
        close(fd);
        return failed(error, std::string("cannot make the viewers' wake-up: ") + strerror(err));
    }
    hub = new viewer_hub(); // lives until the process ends
    hub->path = path;
    hub->dev = st.st_dev;
    hub->ino = st.st_ino;
    hub->group = gid;
    hub->listen_fd = fd;
    hub->wake = wake;
    hub->event_fd = event_fd;
    std::atexit(shut_at_exit);
    hub->thread = std::thread(serve);
    return true;
}

bool host_viewers_watching(void) {
    return hub && !hub->closed && hub->attached.load(std::memory_order_relaxed) > 0;
}

void host_viewers_show(const host_screen &screen, host_refresh why) {
    if (!host_viewers_watching())
        return;
    int64_t now = mono_ns();
    bool wanted = hub->want_screen.exchange(false);
    if (!wanted && why == HOST_REFRESH_PACED && now - hub->last_show_ns < FRAME_NS)
        return;
    hub->last_show_ns = now;
    {
        std::lock_guard<std::mutex> held(hub->lock);
        host_screen &l = hub->latest;
        if (hub->have_screen && l.cursor_y == screen.cursor_y && l.cursor_x == screen.cursor_x &&
            l.cursor_on == screen.cursor_on && l.mono == screen.mono &&
            std::memcmp(hub->cells, screen.cells, HOST_SCREEN_BYTES) == 0)
            return;
        std::memcpy(hub->cells, screen.cells, HOST_SCREEN_BYTES);
        l = {hub->cells, screen.cursor_y, screen.cursor_x, screen.cursor_on, screen.mono};
        hub->have_screen = true;
        hub->seq++;
    }
    poke(hub->event_fd);
}

int host_viewers_keys(host_pc_key *out, int room) {
    if (!hub || room <= 0 || !hub->have_keys.load(std::memory_order_acquire))
        return 0;
    std::lock_guard<std::mutex> held(hub->lock);
    int n = 0;
    while (n < room && !hub->keys.empty()) {
        out[n++] = hub->keys.front();
        hub->keys.pop_front();
    }
    hub->have_keys.store(!hub->keys.empty());
    return n;
}

void host_viewers_close(const host_screen &last) { shut(&last); }

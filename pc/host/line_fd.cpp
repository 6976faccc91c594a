// A line over descriptors (fd:N and the base of every other host line). A thread of the
// line's own waits on the descriptors; it hands bytes over through two bounded rings and
// wakes the machine, which takes them in on the program's thread.
#include "pc/host/serial_lines.h"

#include "pc/base/pacing.h"
#include "pc/host/host.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Typing held back while the answer is awaited; more gives up waiting.
const size_t HELD_LIMIT = 1024;

std::mutex registry_mutex;
// Never destroyed: the lines live until the process ends, their threads with them.
std::vector<fd_line *> &registry = *new std::vector<fd_line *>();

// Whether a descriptor that can't be told not to wait (a terminal) has input, or room, now:
// false with errno set when not (EAGAIN) or when it can't be asked.
bool ready_now(int fd, short event) {
    pollfd p = {fd, event, 0};
    if (::poll(&p, 1, 0) < 0)
        return false;
    if (p.revents & (event | POLLERR | POLLHUP))
        return true;
    errno = EAGAIN;
    return false;
}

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
    : read_fd_(read_fd), write_fd_(write_fd), network_(network), buf_(4096) {
    keeps_change_count_ = true;
    telnet_init(&telnet_, telnet);
    ignore_sigpipe();
}

fd_line::~fd_line() {}

void fd_line::activate() {
    activated_ = true;
    start();
}

void fd_line::start() {
    if (started_)
        return;
    started_ = true;
    socket_ = line_is_socket(write_fd_);
    read_socket_ = read_fd_ == write_fd_ ? socket_ : line_is_socket(read_fd_);
    if (socket_) {
        // Each echoed key goes out at once, not after the caller's acknowledgement.
        int one = 1;
        setsockopt(write_fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) {
        lose_carrier();
        return;
    }
    if (telnet_.telnet)
        reply_ = telnet_greeting();
    utf8_chosen_ = utf8_mode_ == UTF8_ON;
    if (utf8_mode_ == UTF8_AUTO) {
        reply_ += utf8_probe_request();
        answer_by_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(LINE_PROBE_ANSWER_MS);
        late_answer_by_ = answer_by_ + std::chrono::milliseconds(LINE_PROBE_LATE_MS);
    } else {
        probe_.result = UTF8_PROBE_CP437;
        probe_.looking = false;
    }
    on_start();
    lines_register(this);
    std::thread([this] { run(); }).detach();
}

void fd_line::wake_thread() {
    if (wake_fd_ < 0)
        return;
    uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
}

// A polled sender's byte with room to spare costs a store and the index; anything else goes
// the whole way (write_whole).
size_t fd_line::write(const uint8_t *bytes, size_t count) {
    if (count != 1 || !connected_.load(std::memory_order_relaxed) || !tx_.push_one_leaving_room(*bytes))
        return write_whole(bytes, count);
    if (thread_wants_tx_.load(std::memory_order_relaxed) | answering_)
        wake_waiting_thread(*bytes);
    return 1;
}

[[gnu::noinline]] size_t fd_line::write_whole(const uint8_t *bytes, size_t count) {
    if (!connected_.load(std::memory_order_relaxed))
        return count; // the caller is gone: into nothing
    size_t taken = tx_.push(bytes, count);
    if (taken < count) {
        // Full: the thread tells the machine when it has made room.
        program_wants_room_.store(true);
        taken += tx_.push(bytes + taken, count - taken);
    }
    if (tx_.room() == 0)
        note_change(); // CTS falls
    if (taken > 0 && (thread_wants_tx_.load(std::memory_order_relaxed) | answering_))
        wake_waiting_thread(count == 1 ? *bytes : -1);
    return taken;
}

// A sleeping thread is woken as soon as this side sees that it sleeps. The look costs no
// fence: one that misses a thread just going to sleep is made good by poll(), which the
// machine runs every few calls and before it idles.
[[gnu::noinline]] void fd_line::wake_waiting_thread(int byte) {
    if (answering_) {
        answer_grows(byte);
        return;
    }
    if (thread_wants_tx_.exchange(false))
        wake_thread();
}

void fd_line::poll() {
    if (answering_) {
        answer_pass(false);
    } else {
        // The thread sleeps only after saying so and finding the ring empty, so with the
        // fence one of the two sides always sees the other.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (!tx_.empty() && thread_wants_tx_.load(std::memory_order_relaxed) &&
            thread_wants_tx_.exchange(false))
            wake_thread();
    }
    if (thread_blind_.load(std::memory_order_relaxed))
        hand_back_reading();
}

// The program's thread read keys itself: their answer (the echo) is whole once nothing has
// joined it for a moment, as the thread would judge it (await_answer), or once the program
// waits again; then it goes out from here, without waking the thread. No answer within the
// time the thread would have looked for one, and the thread sends what comes later.
void fd_line::answer_pass(bool done) {
    size_t size = tx_.size();
    auto now = std::chrono::steady_clock::now();
    if (size == 0) {
        if (done || now >= answer_look_until_)
            answering_ = false;
        return;
    }
    if (!done) {
        if (answer_seen_ == 0)
            answer_settle_at_ = now + std::chrono::microseconds(LINE_ANSWER_SETTLE_US);
        if (size != answer_seen_) {
            answer_seen_ = size;
            answer_quiet_at_ = now + std::chrono::microseconds(LINE_ANSWER_QUIET_US);
        }
        if (now < answer_quiet_at_ && now < answer_settle_at_) {
            tell_wake(); // and looks again at the next step, until it is whole
            return;
        }
    }
    answering_ = false;
    send_answer();
}

// One write that never waits, in the thread's place; what it leaves (no room, the thread at
// work) the thread sends.
[[gnu::noinline]] void fd_line::send_answer() {
    std::unique_lock<std::mutex> held(pass_, std::try_to_lock);
    if (held.owns_lock()) {
        if (!send_output(0, true))
            return;
        bool left = out_at_ < out_.size() || !tx_.empty();
        held.unlock();
        if (!left)
            return;
    }
    wake_waiting_thread(-1);
}

// The keys' own echo, as a line editor makes it: a character itself, a Backspace or DEL
// rubbed out. An answer that is just that is whole: it goes out at once. Any other answer
// is whole once it has stopped growing (answer_pass), which the machine looks at from its
// next step on.
void fd_line::answer_grows(int byte) {
    if (byte >= 0 && answer_echoed_ < answer_echo_.size() && (char)byte == answer_echo_[answer_echoed_]) {
        if (++answer_echoed_ < answer_echo_.size())
            return; // more of the echo is on its way
        answering_ = false;
        send_answer();
        return;
    }
    answer_echo_.clear(); // not the echo: whole once it stops growing
    tell_wake();
}

// What a line editor echoes for keys: each character itself, a Backspace or DEL rubbed out;
// nothing for keys that have no echo of their own.
static std::string echo_of(const std::string &keys) {
    std::string echo;
    for (char k : keys) {
        uint8_t c = (uint8_t)k;
        if (c == 8 || c == 127)
            echo += "\b \b";
        else if (c >= 0x20)
            echo += k;
        else
            return std::string();
    }
    return echo;
}

// The thread left the descriptor to the program's thread, which has been at work long
// enough since: the thread reads again.
[[gnu::noinline]] void fd_line::hand_back_reading() {
    // The clock is read every few calls only: the machine polls every few of its own steps.
    if (--hand_back_look_ > 0)
        return;
    hand_back_look_ = HAND_BACK_LOOK_EVERY;
    if (std::chrono::steady_clock::now() - awake_since_ < std::chrono::microseconds(LINE_HAND_BACK_US))
        return;
    if (thread_blind_.exchange(false))
        wake_thread();
}

// A full ring: the program will wait for room (for THR to empty, or for CTS), so the thread
// is to wake it once it has made some.
bool fd_line::room_or_wait() {
    if (tx_.room() > 0)
        return true;
    program_wants_room_.store(true);
    return tx_.room() > 0;
}

bool fd_line::can_write() { return !connected_.load(std::memory_order_relaxed) || room_or_wait(); }

size_t fd_line::read(uint8_t *bytes, size_t room) {
    if (!connected_.load(std::memory_order_relaxed)) {
        // The caller is gone: what is still queued is dropped, not handed on.
        uint8_t dropped[256];
        while (rx_.pop(dropped, sizeof dropped) > 0) {
        }
        return 0;
    }
    size_t n = rx_.pop(bytes, room);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (n > 0 && thread_wants_rx_room_.load(std::memory_order_relaxed) &&
        thread_wants_rx_room_.exchange(false))
        wake_thread(); // there is room again: the thread may read on
    return n;
}

bool fd_line::has_input() { return connected_.load(std::memory_order_relaxed) && !rx_.empty(); }

// What the program has sent is first sent on, if it answers keys this thread read. The
// descriptor is given only while the line reads it (started, connected) and has nothing
// queued that the program has yet to take: so its being readable means input is on its way.
// Not claimed by this thread, the line's thread reads it (again at once, if it had left it).
int fd_line::begin_input_wait(bool watch) {
    if (answering_)
        answer_pass(true);
    bool given =
        watch && started_ && wake_fd_ >= 0 && connected_.load(std::memory_order_relaxed) && rx_.empty();
    // Claimed only while nothing waits to go out: a display waiting for room leaves the
    // reading to the thread, which is awake for it anyway, and the machine wakes beside it.
    if (given && tx_.empty()) {
        program_watches_.store(true);
        return read_fd_;
    }
    if (thread_blind_.load(std::memory_order_relaxed) && thread_blind_.exchange(false))
        wake_thread();
    return given ? read_fd_ : -1;
}

bool fd_line::end_input_wait(bool ready) {
    if (!program_watches_.load(std::memory_order_relaxed))
        return false; // not claimed: the thread reads it
    program_watches_.store(false);
    if (thread_blind_.load(std::memory_order_relaxed))
        awake_since_ = std::chrono::steady_clock::now();
    if (!ready || !connected_.load(std::memory_order_relaxed))
        return false;
    std::unique_lock<std::mutex> held(pass_, std::try_to_lock);
    if (!held.owns_lock())
        return false; // the thread reads it
    size_t keys = 0;
    program_reads_++;
    std::string keys_read;
    bool on = read_input(true, &keys, &keys_read);
    bool replies = !reply_.empty();
    held.unlock();
    if (replies) {
        thread_wants_tx_.store(false);
        wake_thread(); // telnet's answers: the thread sends them
    }
    if (on && line_answer_awaited(keys)) {
        answering_ = true;
        answer_seen_ = 0;
        answer_echo_ = echo_of(keys_read);
        answer_echoed_ = 0;
        answer_look_until_ =
            std::chrono::steady_clock::now() + std::chrono::microseconds(LINE_ANSWER_SPIN_US);
    }
    return !on || keys > 0;
}

int fd_line::modem_status() {
    if (!connected_.load(std::memory_order_relaxed))
        return LINE_CTS;
    return LINE_DCD | LINE_DSR | (room_or_wait() ? LINE_CTS : 0);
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
        note_change();
        tell_carrier_lost();
    }
    tell_wake();
}

void fd_line::hang_up() {
    if (!connected_.load())
        return;
    lose_carrier();
    stop_.store(true);
    if (wake_fd_ >= 0)
        wake_thread();
    else
        on_hang_up();
}

void fd_line::finish() {
    if (own_connection_ && socket_ && connected_.load())
        shutdown(write_fd_, SHUT_WR);
}

void fd_line::flush(int timeout_ms) {
    begin_input_wait(false);
    poll();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (connected_.load() && (!tx_.empty() || out_busy_.load()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

fd_line::high_water fd_line::queue_high_water() const {
    return {rx_.high_water(), tx_.high_water(), reply_high_.load()};
}

void fd_line::set_utf8(int mode) { utf8_mode_ = mode; }

bool fd_line::awaiting_answer() const {
    return utf8_mode_ == UTF8_AUTO && probe_.result == UTF8_PROBE_WAITING;
}

// Telnet first, then the Enter rule (both in the telnet decoder), then UTF-8: a telnet
// command or an Enter is never taken for part of a character.
void fd_line::decode_input(const uint8_t *in, size_t count, std::string *data, std::string *reply) {
    std::string plain;
    std::string *step = utf8_mode_ == UTF8_OFF ? data : &plain;
    if (network_)
        telnet_decode(&telnet_, in, count, step, reply);
    else
        step->append((const char *)in, count);
    if (step == data)
        return;
    std::string taken;
    if (probe_.looking) {
        bool was_waiting = awaiting_answer();
        utf8_probe_take(&probe_, (const uint8_t *)plain.data(), plain.size(), &taken);
        if (awaiting_answer() && probe_.held.size() > HELD_LIMIT)
            utf8_probe_give_up(&probe_, &taken);
        if (was_waiting && !awaiting_answer()) {
            utf8_chosen_ = probe_.result == UTF8_PROBE_UTF8;
            reply_ += utf8_probe_cleanup();
        }
    } else {
        taken.swap(plain);
    }
    if (utf8_chosen_)
        utf8_decode_cp437(&utf8_in_, (const uint8_t *)taken.data(), taken.size(), data);
    else
        data->append(taken);
}

// UTF-8 first, then the doubling of 0xFF (which UTF-8 never holds).
void fd_line::encode_output(const uint8_t *in, size_t count, std::string *out) {
    std::string utf8;
    if (utf8_chosen_) {
        utf8_encode_cp437(in, count, &utf8);
        in = (const uint8_t *)utf8.data();
        count = utf8.size();
    }
    if (telnet_.telnet)
        telnet_encode(in, count, out);
    else
        out->append((const char *)in, count);
}

// The terminal has not answered in time: CP437, and what was typed meanwhile goes on. Later
// still, a report that never came is given up, and what looked like its start is input.
void fd_line::probe_timers() {
    if (!probe_.looking)
        return;
    auto now = std::chrono::steady_clock::now();
    std::string taken;
    if (awaiting_answer() && now >= answer_by_) {
        utf8_probe_give_up(&probe_, &taken);
        reply_ += utf8_probe_cleanup();
    }
    if (!awaiting_answer() && now >= late_answer_by_)
        utf8_probe_release(&probe_, &taken);
    push_input(taken);
}

// Queues decoded bytes for the program, after any that found no room before: what the probe
// held back comes out at once and may be more than one read gives.
void fd_line::push_input(const std::string &data) {
    if (!data.empty())
        spill_ += data; // (appending nothing still writes the string's length)
    if (spill_.empty())
        return;
    size_t n = rx_.push((const uint8_t *)spill_.data(), spill_.size());
    spill_.erase(0, n);
    if (n > 0) {
        note_change();
        tell_wake();
    }
}

// How long the thread may wait on its descriptors before a probe's time runs out.
int fd_line::probe_wait_ms() const {
    if (!probe_.looking)
        return -1;
    auto until = awaiting_answer() ? answer_by_ : late_answer_by_;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : (int)left.count() + 1;
}

// How much one read may take: what decoded fits into the receive ring (decoding never makes
// more bytes than it is given), and what the answers to it fit into the answer buffer (a
// command split across two reads answers three bytes for two).
size_t fd_line::read_budget() {
    if (!spill_.empty())
        return 0;
    size_t n = rx_.room();
    if (reply_.size() + 2 >= REPLY_LIMIT)
        return 0;
    size_t reply_room = REPLY_LIMIT - reply_.size() - 2;
    if (reply_room < n)
        n = reply_room;
    return n < buf_.size() ? n : buf_.size();
}

// What to wait for: the wake-up always; the caller's bytes while there is room for them,
// or else only a hang-up; the connection's room while there is something to send.
int fd_line::build_poll_set(pollfd *fds, poll_plan *plan) {
    push_input(std::string());
    plan->reading = read_budget() > 0;
    if (!plan->reading) {
        thread_wants_rx_room_.store(true);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        plan->reading = read_budget() > 0;
    }
    // The machine idles waiting on the descriptor itself: a key is to wake that one thread.
    // This one still hears of a hang-up, and reads again when the program has been at work a
    // while (hand_back_reading).
    bool blind = plan->reading && program_watches_.load();
    if (blind != thread_blind_.load(std::memory_order_relaxed))
        thread_blind_.store(blind); // only a change moves the line the program reads
    if (blind)
        plan->reading = false;
    // While the terminal's answer is awaited the program's output waits; the time runs out
    // on its own (probe_wait_ms).
    bool holding = awaiting_answer();
    bool sending = out_at_ < out_.size() || !reply_.empty() || (!holding && !tx_.empty());
    plan->linger = false;
    if (!sending && lingering_) {
        // Just sent, and the program may be sending on: wait a moment for more without
        // asking to be woken, so a stream goes out in large writes and costs the program
        // no wake-up per write.
        lingering_ = false;
        plan->linger = true;
    } else if (!sending && !holding) {
        thread_wants_tx_.store(true);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        sending = !tx_.empty();
    }
    short hang_up = (short)(socket_ ? POLLRDHUP : 0);
    short read_events = (short)((plan->reading ? POLLIN : 0) | hang_up);
    int n = 0;
    fds[n++] = {wake_fd_, POLLIN, 0};
    plan->read_at = plan->write_at = -1;
    if (read_fd_ == write_fd_) {
        plan->read_at = plan->write_at = n;
        fds[n++] = {read_fd_, (short)(read_events | (sending ? POLLOUT : 0)), 0};
    } else {
        plan->read_at = n;
        fds[n++] = {read_fd_, read_events, 0};
        if (sending) {
            plan->write_at = n;
            fds[n++] = {write_fd_, POLLOUT, 0};
        }
    }
    if (!sending)
        plan->write_at = -1;
    return n;
}

// The connection has ended with bytes from the caller perhaps still queued (in the ring,
// waiting for room, or in the descriptor): they are counted for the sysop and dropped.
void fd_line::hang_up_seen(size_t held) {
    if (!connected_.load())
        return;
    int unread = 0;
    if (ioctl(read_fd_, FIONREAD, &unread) != 0 || unread < 0)
        unread = 0;
    dropped_at_hang_up_.store(rx_.size() + held + (size_t)unread);
    lose_carrier();
}

void fd_line::thread_hang_up_seen() {
    size_t held = spill_.size();
    spill_.clear();
    hang_up_seen(held);
}

// Reads what the caller sent, decodes it and queues it for the program; false once the
// caller is gone. The end of the connection counts at once, however much the caller sent
// before it: a pipe whose writer has gone (POLLHUP on its read end), a socket shut down by
// the far end (POLLRDHUP, POLLHUP) and a terminal hung up all say so while data is pending,
// whether or not there is room to read it.
// *await: a few keys were typed (not a paste or a flood), and their answer is to be looked for.
// nowait: the program's thread may have read what the poll saw.
bool fd_line::take_input(short revents, const poll_plan &plan, bool nowait, bool *await) {
    if (revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) {
        thread_hang_up_seen();
        return false;
    }
    if (!plan.reading || !(revents & POLLIN))
        return true;
    size_t keys = 0;
    if (!read_input(nowait, &keys))
        return false;
    *await = line_answer_awaited(keys);
    return true;
}

// One read, decoded and queued for the program; *keys: how many bytes it queued (and
// *queued, given, the bytes). False once the caller is gone.
bool fd_line::read_input(bool nowait, size_t *keys, std::string *queued) {
    // The timers just run may have filled what the read was to go into: nothing is read
    // now (a read of no bytes would look like the end of the connection).
    size_t budget = read_budget();
    if (budget == 0)
        return true;
    ssize_t got = get_bytes(buf_.data(), budget, nowait);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        thread_hang_up_seen(); // end of file or an I/O error: the caller is gone
        return false;
    }
    if (got < 0)
        return true;
    std::string data;
    decode_input(buf_.data(), (size_t)got, &data, &reply_);
    if (reply_.size() > reply_high_.load(std::memory_order_relaxed))
        reply_high_.store(reply_.size(), std::memory_order_relaxed);
    *keys = data.size();
    if (queued)
        *queued = data;
    push_input(data);
    return true;
}

// A read; nowait: one that never waits (nothing there: -1 with EAGAIN), the same ways as
// put_bytes.
ssize_t fd_line::get_bytes(uint8_t *to, size_t room, bool nowait) {
    if (!nowait)
        return ::read(read_fd_, to, room);
    if (read_socket_)
        return ::recv(read_fd_, to, room, MSG_DONTWAIT);
    if (read_nowait_) {
        struct iovec v = {to, room};
        ssize_t got = ::preadv2(read_fd_, &v, 1, -1, RWF_NOWAIT);
        if (got >= 0 || (errno != EOPNOTSUPP && errno != EINVAL))
            return got;
        read_nowait_ = false;
    }
    return ready_now(read_fd_, POLLIN) ? ::read(read_fd_, to, room) : -1;
}

// A caller's key is usually answered within microseconds (its echo): the thread looks for
// the answer for a moment before it sleeps, so the answer goes out without waiting for the
// thread to be woken again.
void fd_line::await_answer() {
    // Awake and looking: the program need not wake this thread for its answer.
    thread_wants_tx_.store(false, std::memory_order_relaxed);
    auto now = std::chrono::steady_clock::now();
    auto end = now + std::chrono::microseconds(LINE_ANSWER_SPIN_US);
    while (tx_.empty() && !stop_.load(std::memory_order_relaxed) &&
           connected_.load(std::memory_order_relaxed) && (now = std::chrono::steady_clock::now()) < end) {
        // Yielding, not spinning: on a busy host the program's thread may be waiting for
        // this very processor to answer.
        sched_yield();
    }
    // The answer has begun; the program writes it a byte at a time (the echo of a Backspace
    // is three). It goes out whole once the program has stopped adding to it for a moment.
    size_t seen = tx_.size();
    auto quiet_until = now + std::chrono::microseconds(LINE_ANSWER_QUIET_US);
    end = now + std::chrono::microseconds(LINE_ANSWER_SETTLE_US);
    while (seen > 0 && (now = std::chrono::steady_clock::now()) < end && now < quiet_until) {
        size_t size = tx_.size();
        if (size != seen) {
            seen = size;
            quiet_until = now + std::chrono::microseconds(LINE_ANSWER_QUIET_US);
        }
        sched_yield();
    }
}

// One write that never waits. A socket is told so with each send. Otherwise the poll has
// said there is room, or (direct) the bytes are an answer just made and there may be none: a
// pipe is told not to wait with the write itself, a descriptor that can't be told so (a
// terminal) is asked first without waiting. -1 with EAGAIN: no room now.
ssize_t fd_line::put_bytes(const char *at, size_t len, bool direct) {
    if (socket_)
        return ::send(write_fd_, at, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (!direct)
        return ::write(write_fd_, at, len);
    if (write_nowait_) {
        struct iovec v = {(void *)at, len};
        ssize_t put = ::pwritev2(write_fd_, &v, 1, -1, RWF_NOWAIT);
        if (put >= 0 || (errno != EOPNOTSUPP && errno != EINVAL))
            return put;
        write_nowait_ = false;
    }
    return ready_now(write_fd_, POLLOUT) ? ::write(write_fd_, at, len) : -1;
}

// Writes the telnet answers and what the program sent, encoded, in as few calls as the
// connection takes; false once the caller is gone.
bool fd_line::send_output(short revents, bool direct) {
    if (!direct && !(revents & (POLLOUT | POLLERR | POLLHUP)))
        return true;
    if (out_at_ == out_.size()) {
        out_.clear();
        out_at_ = 0;
        out_.swap(reply_);
        uint8_t raw[2048];
        size_t n = awaiting_answer() ? 0 : tx_.pop(raw, sizeof raw);
        out_busy_.store(!out_.empty() || n > 0);
        encode_output(raw, n, &out_);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (n > 0 && program_wants_room_.load(std::memory_order_relaxed) &&
            program_wants_room_.exchange(false)) {
            note_change(); // there is room again (CTS): a held transmitter may go on
            tell_wake();
        }
    }
    if (out_at_ == out_.size())
        return true;
    size_t len = out_.size() - out_at_;
    if (len > 4096)
        len = 4096;
    ssize_t put = put_bytes(out_.data() + out_at_, len, direct);
    if (put < 0 && errno != EINTR && errno != EAGAIN) {
        lose_carrier();
        return false;
    }
    if (put > 0) {
        out_at_ += (size_t)put;
        lingering_ = true;
    }
    if (out_at_ == out_.size() && tx_.empty())
        out_busy_.store(false);
    return true;
}

// The program's thread takes the lock only with try_lock, and so never waits on it: the
// thread yields until it is free instead, and letting go of it costs neither side a wake-up.
void fd_line::hold_pass(std::unique_lock<std::mutex> &held) {
    while (!held.try_lock())
        sched_yield();
}

void fd_line::run() {
    // Signals are taken by the program's thread only.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock<std::mutex> held(pass_, std::defer_lock);
    for (;;) {
        hold_pass(held);
        if (stop_.load())
            break;
        pollfd fds[3];
        poll_plan plan;
        int n = build_poll_set(fds, &plan);
        struct timespec linger = {0, LINE_LINGER_NS}, probe = {0, 0};
        int probe_ms = probe_wait_ms();
        probe.tv_sec = probe_ms / 1000;
        probe.tv_nsec = (long)(probe_ms % 1000) * 1000000;
        const struct timespec *timeout = plan.linger ? &linger : probe_ms >= 0 ? &probe : nullptr;
        uint32_t reads_before = program_reads_;
        held.unlock();
        int ready = ::ppoll(fds, (nfds_t)n, timeout, nullptr);
        hold_pass(held);
        if (ready < 0) {
            if (errno == EINTR) {
                held.unlock();
                continue;
            }
            lose_carrier();
            break;
        }
        probe_timers();
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            (void)!::read(wake_fd_, &count, sizeof count);
        }
        if (stop_.load())
            break;
        bool await = false;
        if (plan.read_at >= 0 &&
            !take_input(fds[plan.read_at].revents, plan, program_reads_ != reads_before, &await))
            break;
        if (await) {
            held.unlock();
            await_answer();
            hold_pass(held);
        }
        if (plan.write_at >= 0 && !send_output(fds[plan.write_at].revents))
            break;
        // The answer to what was just read is here: it goes out now, not after another
        // wait for room (a write that finds none takes nothing, and the next wait is for room).
        if (plan.write_at < 0 && !tx_.empty() && !send_output(0, true))
            break;
        held.unlock();
    }
    if (held.owns_lock())
        held.unlock();
    out_busy_.store(false);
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
    // has stopped reading; a program told to end by a signal gives it only a moment, so
    // that it is gone within two seconds whatever the line does.
    int wait_ms = host_signals_ending() ? 300 : 2000;
    for (fd_line *line : lines)
        line->flush(wait_ms);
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

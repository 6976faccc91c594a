// The host's serial lines: standard input and output, an inherited descriptor, an outgoing
// TCP connection, a TCP port that waits for one caller, a real serial device; and the telnet
// decoder and encoder that network lines use.
#ifndef PC_HOST_SERIAL_LINES_H
#define PC_HOST_SERIAL_LINES_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

#include "pc/base/serial_line.h"
#include "pc/host/byte_ring.h"
#include "pc/host/utf8_codec.h"

// Telnet, as a pure state machine. With telnet off it only folds Enter: on every network
// line CR NUL and CR LF reach the program as one CR.
#define TELNET_IAC      255
#define TELNET_DONT     254
#define TELNET_DO       253
#define TELNET_WONT     252
#define TELNET_WILL     251
#define TELNET_SB       250
#define TELNET_SE       240
#define TELNET_OPT_ECHO 1
#define TELNET_OPT_SGA  3

struct telnet_state {
    bool telnet = true;
    int state = 0;       // where in a command the decoder is
    uint8_t command = 0; // DO/DONT/WILL/WONT awaiting its option
    bool after_cr = false;
    // Our side (WILL) and the client's side (DO) of the options we take part in, and
    // whether we asked and wait for the answer.
    bool we_echo = true, we_sga = true, they_sga = true;
    bool ask_echo = true, ask_we_sga = true, ask_they_sga = true;
    // Options refused once already, on our side (DO) and the client's (WILL): asked again,
    // they get no second answer, so a client repeating itself can't make us talk.
    uint8_t refused_do[32] = {}, refused_will[32] = {};
    size_t sb_length = 0; // bytes of the subnegotiation so far
};
// A subnegotiation longer than this has no end coming: it is cut, and what follows is data.
#define TELNET_SB_LIMIT 1024

void telnet_init(telnet_state *t, bool telnet);
// What a telnet line sends first: take over echo and ask for character mode.
std::string telnet_greeting(void);
// Decodes bytes from the client: the data for the program is appended to data, the answers
// to the client's negotiation to reply.
void telnet_decode(telnet_state *t, const uint8_t *in, size_t count, std::string *data, std::string *reply);
// Appends bytes for the client to out, doubling 0xFF.
void telnet_encode(const uint8_t *in, size_t count, std::string *out);

// A line over descriptors, served by a thread of its own. Bytes go between the program and
// the thread through two lock-free bounded rings; each side wakes the other only when a ring
// goes from empty to holding something, or from full to having room, so a byte costs no
// system call of its own. The thread reads, decodes and queues in one step, and encodes and
// writes what has gathered in another: the places where the bytes of a line are changed on
// their way in (decode_input) and out (encode_output). While the machine idles, its own
// thread waits on the caller's descriptor and does both steps for a key that wakes it (read,
// then the answer), as a native program would: the line's state for those steps is the
// thread's while it holds pass_, and the program's thread takes it only when it is free.
class fd_line : public com_line {
public:
    fd_line(int read_fd, int write_fd, bool telnet, bool network);
    ~fd_line() override;
    void activate() override;
    size_t write(const uint8_t *bytes, size_t count) override;
    bool can_write() override;
    size_t read(uint8_t *bytes, size_t room) override;
    bool has_input() override;
    int modem_status() override;
    void set_modem(int lines) override;
    void poll() override;
    int begin_input_wait(bool watch) override;
    bool end_input_wait(bool ready) override;

    // Starts the thread on the descriptors (once they are connected).
    void start();
    // The caller is gone (end of file, an I/O error, SIGHUP): carrier down. What the caller
    // sent and the program has not taken is dropped from now on, as a modem's lost carrier
    // drops it.
    void lose_carrier();
    // Dropped DTR: closes the connection.
    void hang_up();
    // Waits at most timeout_ms until what was written has left.
    void flush(int timeout_ms);
    bool connected() const { return connected_.load(); }
    bool activated() const { return activated_; }
    // The caller's terminal speaks UTF-8: the program's CP437 goes out as UTF-8 and UTF-8
    // comes in as CP437 (UTF8_ON), or the terminal is asked at the start of the call
    // (UTF8_AUTO). Before start.
    static constexpr int UTF8_OFF = 0, UTF8_ON = 1, UTF8_AUTO = 2;
    void set_utf8(int mode);
    // At process exit, after flush: tells the far end of a connection the door opened itself
    // that nothing more comes. A descriptor the door was handed (fd:N, stdio) is the BBS's
    // connection: shutting it down would end the call for the BBS too, so it is only let go.
    virtual void finish();

    // The most each of the line's queues has held: bytes for the program, bytes from it,
    // and the telnet answers the thread has made.
    struct high_water {
        size_t received, sent, replies;
    };
    high_water queue_high_water() const;
    // How many bytes the caller had sent that were dropped unread when the connection ended
    // (0 when none, or once taken): for the sysop's diagnostics, taken once.
    // A look first: the machine asks at every service, and the exchange would lock the bus.
    size_t take_dropped_at_hang_up() {
        return dropped_at_hang_up_.load(std::memory_order_relaxed) ? dropped_at_hang_up_.exchange(0) : 0;
    }

    // Bounds of the queues. A full transmit ring holds the transmitter back (CTS down, THR
    // full) until the caller has taken some; a full receive ring or a full answer buffer
    // stops reading, so a fast caller is held back by the connection itself.
    static constexpr size_t TX_RING = 4096;
    static constexpr size_t RX_RING = 4096;
    static constexpr size_t REPLY_LIMIT = 1024;

protected:
    virtual void on_start() {}
    virtual void on_hang_up() {}
    // The connection has ended (or a device's carrier fell): what the caller sent and the
    // program has not taken (in the ring, held elsewhere, still in the descriptor) is counted
    // and dropped, and the carrier goes down.
    void hang_up_seen(size_t held = 0);
    // The bytes read from the caller, as the program is to get them (telnet and Enter
    // folded on a network line); replies to the caller's negotiation go to *reply.
    virtual void decode_input(const uint8_t *in, size_t count, std::string *data, std::string *reply);
    // The bytes the program sent, as the caller is to get them (0xFF doubled on telnet).
    virtual void encode_output(const uint8_t *in, size_t count, std::string *out);
    int read_fd_, write_fd_;
    bool network_;
    bool started_ = false;
    bool activated_ = false;
    bool dtr_raised_ = false;
    bool socket_ = false;
    bool own_connection_ = false; // tcp:, listen: (not a descriptor the door was handed)

private:
    void run();
    // The steps of one pass of the thread.
    struct poll_plan {
        int read_at = -1, write_at = -1;
        bool reading = false;
        bool linger = false; // a short wait for more to send, not asking to be woken
    };
    int build_poll_set(struct pollfd *fds, poll_plan *plan);
    bool take_input(short revents, const poll_plan &plan, bool nowait, bool *await);
    bool read_input(bool nowait, size_t *keys, std::string *queued = nullptr);
    bool send_output(short revents, bool direct = false);
    ssize_t put_bytes(const char *at, size_t len, bool direct);
    ssize_t get_bytes(uint8_t *to, size_t room, bool nowait);
    void hold_pass(std::unique_lock<std::mutex> &held);
    void answer_pass(bool done);
    void send_answer();
    void hand_back_reading();
    size_t read_budget();
    bool room_or_wait();
    size_t write_whole(const uint8_t *bytes, size_t count);
    void wake_waiting_thread(int byte = -1);
    void answer_grows(int byte);
    void await_answer();
    void wake_thread();
    void thread_hang_up_seen();

    byte_ring rx_{RX_RING}, tx_{TX_RING};
    // What the program reads at every byte and the thread seldom changes, and what each
    // side asks of the other, each on a cache line of its own: the thread's own work never
    // moves a line the program is reading.
    alignas(64) std::atomic<bool> connected_{true};
    std::atomic<size_t> dropped_at_hang_up_{0}; // looked at by the machine at every service
    // The thread waits for bytes to send.
    alignas(64) std::atomic<bool> thread_wants_tx_{false};
    // The thread waits for room to read into; the program for room to send into.
    alignas(64) std::atomic<bool> thread_wants_rx_room_{false};
    std::atomic<bool> program_wants_room_{false};
    std::atomic<bool> stop_{false};
    int wake_fd_ = -1;
    // The program's thread waits on the descriptor itself (begin_input_wait to
    // end_input_wait); the thread went to sleep leaving the descriptor to it.
    alignas(64) std::atomic<bool> program_watches_{false};
    std::atomic<bool> thread_blind_{false};
    // Held by the thread through each pass (not while it sleeps or looks for an answer), or
    // by the program's thread reading or sending in its place: what follows down to the
    // probe is the holder's. The thread's own line: the program reads none of it per byte.
    alignas(64) std::mutex pass_;
    uint32_t program_reads_ = 0; // reads the program's thread made: the thread's readiness may be stale
    // Telnet answers not yet sent, and encoded bytes being written.
    std::string reply_;
    std::string out_;
    size_t out_at_ = 0;
    std::atomic<size_t> reply_high_{0}; // read by queue_high_water from any thread
    bool lingering_ = false;
    bool write_nowait_ = true; // the descriptor may be told not to wait with each write
    bool read_nowait_ = true;  // the same for a read
    bool read_socket_ = false;
    std::atomic<bool> out_busy_{false};
    telnet_state telnet_;
    std::vector<uint8_t> buf_;

    // UTF-8 for the caller's terminal, the thread's own once started. While the terminal's
    // answer is awaited (,utf8=auto) the program's output waits in the ring and the caller's
    // input in the probe; decoded bytes that find no room in the receive ring wait in spill_.
    void probe_timers();
    int probe_wait_ms() const;
    void push_input(const std::string &data);
    bool awaiting_answer() const;
    int utf8_mode_ = UTF8_OFF;
    bool utf8_chosen_ = false; // the caller's terminal speaks UTF-8
    utf8_probe probe_;
    utf8_decoder utf8_in_;
    std::chrono::steady_clock::time_point answer_by_, late_answer_by_;
    std::string spill_;

    // The program's thread's own: the answer to keys it read itself, which it sends itself
    // (the line's thread sleeps meanwhile), and since when it has been at work. On a line of
    // its own: the program looks at it at every byte it sends.
    alignas(64) bool answering_ = false;
    size_t answer_seen_ = 0;
    std::string answer_echo_;  // the keys' echo, while the answer so far is its start
    size_t answer_echoed_ = 0; // how much of it has been made
    std::chrono::steady_clock::time_point answer_look_until_, answer_quiet_at_, answer_settle_at_,
        awake_since_;
    static constexpr int HAND_BACK_LOOK_EVERY = 16;
    int hand_back_look_ = 1;
};

// Each returns a line that lives until the process ends, or nullptr with the reason in error.
com_line *line_stdio(void);
com_line *line_fd_open(int fd, bool telnet, std::string *error);
com_line *line_tcp_open(const std::string &host, int port, bool telnet, std::string *error);
com_line *line_listen_open(const std::string &host, int port, std::string *error);
com_line *line_device_open(const std::string &path, std::string *error);
// A serial device's modem lines: the host's inputs (TIOCM_CTS, DSR, RNG, CAR) as the line
// reports them (LINE_CTS, DSR, RI, DCD), and the device's outputs (LINE_DTR, RTS) set into
// the host's bits, the others kept.
int modem_from_host(int tiocm);
int modem_to_host(int tiocm, int lines);
// The descriptor that line 2 of the DOOR32.SYS at path names (a socket or a terminal the BBS
// left open); for a local call (comm type 0) true with no line.
bool line_door32_open(const std::string &path, bool telnet, com_line **line, std::string *error);

// Writes out what every line still holds and gives the terminal back (at process exit).
void lines_at_exit(void);
bool line_is_socket(int fd);
// Gives the terminal of a stdio line back as it was (idempotent).
void stdio_restore_terminal(void);
// Lines register for lines_at_exit when they start.
void lines_register(fd_line *line);

#endif

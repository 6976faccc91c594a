// The host's serial lines: standard input and output, an inherited descriptor, an outgoing
// TCP connection, a TCP port that waits for one caller, a real serial device; and the telnet
// decoder and encoder that network lines use.
#ifndef PC_HOST_LINES_H
#define PC_HOST_LINES_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "pc/line.h"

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
};

void telnet_init(telnet_state *t, bool telnet);
// What a telnet line sends first: take over echo and ask for character mode.
std::string telnet_greeting(void);
// Decodes bytes from the client: the data for the program is appended to data, the answers
// to the client's negotiation to reply.
void telnet_decode(telnet_state *t, const uint8_t *in, size_t count, std::string *data, std::string *reply);
// Appends bytes for the client to out, doubling 0xFF.
void telnet_encode(const uint8_t *in, size_t count, std::string *out);

// A line over descriptors, served by a thread of its own that reads into a bounded queue,
// writes out of another and wakes the machine.
class fd_line : public com_line {
public:
    fd_line(int read_fd, int write_fd, bool telnet, bool network);
    void activate() override;
    size_t write(const uint8_t *bytes, size_t count) override;
    bool can_write() override;
    size_t read(uint8_t *bytes, size_t room) override;
    bool has_input() override;
    int modem_status() override;
    void set_modem(int lines) override;

    // Starts the thread on the descriptors (once they are connected).
    void start();
    // The caller is gone (end of file, an I/O error, SIGHUP): carrier down.
    void lose_carrier();
    // Dropped DTR: closes the connection.
    void hang_up();
    // Waits at most timeout_ms until what was written has left.
    void flush(int timeout_ms);
    bool connected() const { return connected_.load(); }
    bool activated() const { return activated_; }
    // At process exit, after flush: tells the far end of a connection the door opened itself
    // that nothing more comes. A descriptor the door was handed (fd:N, stdio) is the BBS's
    // connection: shutting it down would end the call for the BBS too, so it is only let go.
    virtual void finish();

protected:
    virtual void on_start() {}
    virtual void on_hang_up() {}
    int read_fd_, write_fd_;
    bool network_;
    bool started_ = false;
    bool activated_ = false;
    bool dtr_raised_ = false;
    bool socket_ = false;
    bool own_connection_ = false; // tcp:, listen: (not a descriptor the door was handed)

private:
    void run();
    std::mutex mutex_;
    std::condition_variable drained_;
    std::deque<uint8_t> rx_, tx_;
    std::atomic<bool> connected_{true};
    std::atomic<bool> stop_{false};
    int wake_[2] = {-1, -1};
    telnet_state telnet_;
};

// Each returns a line that lives until the process ends, or nullptr with the reason in error.
com_line *line_stdio(void);
com_line *line_fd_open(int fd, bool telnet, std::string *error);
com_line *line_tcp_open(const std::string &host, int port, bool telnet, std::string *error);
com_line *line_listen_open(const std::string &host, int port, std::string *error);
com_line *line_device_open(const std::string &path, std::string *error);

// Writes out what every line still holds and gives the terminal back (at process exit).
void lines_at_exit(void);
bool line_is_socket(int fd);
// Gives the terminal of a stdio line back as it was (idempotent).
void stdio_restore_terminal(void);
// Lines register for lines_at_exit when they start.
void lines_register(fd_line *line);

#endif

// A serial line: what is on the far side of a COM port (the caller's connection).
//
// The UART and the FOSSIL driver talk to their line only through this interface, on the
// program's own thread. A line that waits on descriptors may do so in a thread of its own,
// but it hands received bytes and events over through small bounded queues and tells the
// machine through the events it was given (line_events); the machine takes them in at its
// next call. Received bytes stay in the line until the device asks for them, so nothing is
// lost inside the machine: a UART takes only as many as its receive register and FIFO have
// room for.
#ifndef PC_BASE_SERIAL_LINE_H
#define PC_BASE_SERIAL_LINE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Modem lines as the line reports them (modem_status) ...
#define LINE_CTS 0x01 /* clear to send */
#define LINE_DSR 0x02 /* data set ready */
#define LINE_RI  0x04 /* ring indicator */
#define LINE_DCD 0x08 /* carrier detect: a caller is connected */
// ... and as the device drives them (set_modem).
#define LINE_DTR 0x01 /* data terminal ready; dropping it hangs up */
#define LINE_RTS 0x02 /* request to send */

struct line_params {
    uint32_t divisor = 12; // of 115200 Hz; 0 stands for 65536, as on an 8250
    int data_bits = 8;     // 5-8
    char parity = 'N';     // N, E, O, M (mark), S (space)
    int stop_bits = 1;     // 1 or 2
};
inline uint32_t line_divisor(const line_params &p) { return p.divisor ? p.divisor : 65536; }
inline uint32_t line_rate(const line_params &p) { return 115200 / line_divisor(p); }

// What a line tells the machine; the machine decides what each means. Set when the line is
// connected to a port, before it is activated.
struct line_events {
    // Input arrived, room to write appeared or the carrier fell: the machine should look.
    // Called from any thread; cheap when the machine is not waiting.
    void (*wake)(void) = nullptr;
    // The caller is gone (end of file, an I/O error, a hang-up). Any thread.
    void (*carrier_lost)(void) = nullptr;
    // The line took the host's standard input and output (from activate, on the program's
    // thread): the host's terminal is the caller's from now on.
    void (*took_terminal)(void) = nullptr;
};

class com_line {
public:
    virtual ~com_line() {}
    void set_events(const line_events &events) { events_ = events; }
    // The program programmed the port (or activated it through the FOSSIL) for the first
    // time. A line on standard input and output takes them now.
    virtual void activate() {}
    // Queues bytes for the caller; returns how many were taken (fewer when the line can
    // take no more for now). Once the connection is gone every byte is taken and dropped.
    virtual size_t write(const uint8_t *bytes, size_t count) = 0;
    virtual bool can_write() = 0;
    // Takes at most room received bytes; returns how many.
    virtual size_t read(uint8_t *bytes, size_t room) = 0;
    virtual bool has_input() = 0;
    // Rate and data format; false when the line has no such thing (a socket).
    virtual bool set_params(const line_params &params) {
        (void)params;
        return false;
    }
    // LINE_CTS/DSR/RI/DCD. Once the connection is gone: CTS up, DCD down.
    virtual int modem_status() = 0;
    // LINE_DTR/RTS. A fall of DTR hangs up.
    virtual void set_modem(int lines) = 0;
    // Takes in what a back-end thread handed over (pc_catch_up calls it).
    virtual void poll() {}
    // The program's thread is about to wait for something to happen (the machine idles):
    // what the program has sent is all it has to say for now. watch: the wait may include a
    // descriptor of the line's, one that becomes readable when the caller's input is on its
    // way; the line gives it (-1: none now), and end_input_wait follows once the wait is over.
    virtual int begin_input_wait(bool watch) {
        (void)watch;
        return -1;
    }
    // The wait is over; ready: a descriptor waited on became readable. The line may read what
    // woke the machine itself, on the program's thread, rather than leave it to a thread of
    // its own to read and hand over: true when it has handed something over.
    virtual bool end_input_wait(bool ready) {
        (void)ready;
        return false;
    }
    // The host's terminal hung up (SIGHUP). True when this line has that terminal (its
    // carrier has fallen now); false when it has not taken it.
    virtual bool terminal_hung_up() { return false; }

    // A line that keeps a change count moves it on, from whichever thread made the change,
    // after anything that can change what modem_status answers (room to write ran out or
    // came back, the carrier fell, the modem lines moved) and when bytes arrive. A device
    // that has seen the same count keeps the modem status it had instead of asking again.
    bool keeps_change_count() const { return keeps_change_count_; }
    uint32_t change_count() const { return change_count_.load(std::memory_order_acquire); }
    // The count itself, for a device to look at in place (the same as change_count).
    const std::atomic<uint32_t> *change_counter() const { return &change_count_; }

protected:
    void note_change() { change_count_.fetch_add(1, std::memory_order_release); }
    bool keeps_change_count_ = false;
    void tell_wake() const {
        if (events_.wake)
            events_.wake();
    }
    void tell_carrier_lost() const {
        if (events_.carrier_lost)
            events_.carrier_lost();
    }
    void tell_took_terminal() const {
        if (events_.took_terminal)
            events_.took_terminal();
    }
    line_events events_;

private:
    std::atomic<uint32_t> change_count_{0};
};

// Connects COM port com (1-4) to line (nullptr: nothing connected, as PC_COMn=none).
// The line is not owned: it must outlive the machine's use of the port.
void serial_attach(int com, com_line *line);
com_line *serial_line(int com);

#endif

// A real serial device through termios: raw, at the rate and format the program sets, with
// the real DTR, RTS, CTS and DCD. Termios and the modem-line calls run only on the
// program's thread; the line's thread only reads and writes bytes.
#include "pc/host/serial_lines.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

speed_t speed_of(uint32_t rate) {
    static const struct {
        uint32_t rate;
        speed_t speed;
    } speeds[] = {
        {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},       {200, B200},
        {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},     {4800, B4800},
        {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
    };
    // The standard rate nearest to the one the divisor gives.
    speed_t best = B9600;
    uint32_t best_diff = UINT32_MAX;
    for (const auto &s : speeds) {
        uint32_t diff = s.rate > rate ? s.rate - rate : rate - s.rate;
        if (diff < best_diff) {
            best_diff = diff;
            best = s.speed;
        }
    }
    return best;
}

class device_line : public fd_line {
public:
    // Its modem lines are asked of the device each time: no change count.
    explicit device_line(int fd) : fd_line(fd, fd, false, false) { keeps_change_count_ = false; }

    // Raw: bytes pass unchanged both ways, no echo, no signals, no line discipline; the
    // modem's carrier is read through the modem lines, not by the driver (CLOCAL).
    bool setup(std::string *error) {
        struct termios t;
        if (tcgetattr(read_fd_, &t) != 0) {
            *error = std::string("is not a terminal device: ") + strerror(errno);
            return false;
        }
        saved_ = t;
        cfmakeraw(&t);
        // The door ends with DTR raised so the BBS keeps the caller: the driver must not
        // drop it when the device is closed.
        t.c_cflag &= ~(tcflag_t)HUPCL;
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        if (tcsetattr(read_fd_, TCSANOW, &t) != 0) {
            *error = std::string("cannot be set up: ") + strerror(errno);
            return false;
        }
        return true;
    }

    bool set_params(const line_params &p) override {
        struct termios t;
        if (tcgetattr(read_fd_, &t) != 0)
            return false;
        speed_t speed = speed_of(line_rate(p));
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        t.c_cflag &= ~(tcflag_t)(CSIZE | PARENB | PARODD | CSTOPB);
        static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
        t.c_cflag |= sizes[(p.data_bits - 5) & 3];
        if (p.stop_bits == 2)
            t.c_cflag |= CSTOPB;
        if (p.parity == 'E')
            t.c_cflag |= PARENB;
        else if (p.parity == 'O')
            t.c_cflag |= PARENB | PARODD;
        return tcsetattr(read_fd_, TCSANOW, &t) == 0;
    }

    // At the end the device gets its settings back, but for the hang-up on close.
    void finish() override {
        struct termios t = saved_;
        t.c_cflag &= ~(tcflag_t)HUPCL;
        tcsetattr(read_fd_, TCSANOW, &t);
    }

    int modem_status() override {
        int bits;
        if (ioctl(read_fd_, TIOCMGET, &bits) != 0)
            return fd_line::modem_status(); // no modem lines (a pseudo-terminal)
        if (!connected())
            return LINE_CTS;
        int s = modem_from_host(bits);
        // The modem has dropped the caller: what it sent and the door has not taken goes
        // with the carrier, as it would from a modem's buffer. (A device whose carrier was
        // never up, a cable without it, is left to the program as it is.)
        if (s & LINE_DCD) {
            had_carrier_ = true;
        } else if (had_carrier_) {
            hang_up_seen();
            tcflush(read_fd_, TCIFLUSH);
            return LINE_CTS;
        }
        if (!can_write())
            s &= ~LINE_CTS;
        return s;
    }

    void set_modem(int lines) override {
        int bits;
        if (ioctl(read_fd_, TIOCMGET, &bits) != 0) {
            fd_line::set_modem(lines); // no modem lines: a DTR drop hangs up
            return;
        }
        bits = modem_to_host(bits, lines);
        ioctl(read_fd_, TIOCMSET, &bits);
    }

private:
    struct termios saved_;
    bool had_carrier_ = false; // carrier detect has been seen up
};

} // namespace

int modem_from_host(int tiocm) {
    static const struct {
        int host, line;
    } inputs[] = {{TIOCM_CTS, LINE_CTS}, {TIOCM_DSR, LINE_DSR}, {TIOCM_RNG, LINE_RI}, {TIOCM_CAR, LINE_DCD}};
    int lines = 0;
    for (const auto &m : inputs)
        if (tiocm & m.host)
            lines |= m.line;
    return lines;
}

int modem_to_host(int tiocm, int lines) {
    tiocm &= ~(TIOCM_DTR | TIOCM_RTS);
    if (lines & LINE_DTR)
        tiocm |= TIOCM_DTR;
    if (lines & LINE_RTS)
        tiocm |= TIOCM_RTS;
    return tiocm;
}

com_line *line_device_open(const std::string &path, std::string *error) {
    // Without O_NONBLOCK the open would wait for a carrier the modem has not raised yet.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + path + ": " + strerror(errno);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    device_line *line = new device_line(fd);
    if (!line->setup(error)) {
        *error = path + " " + *error;
        close(fd);
        delete line;
        return nullptr;
    }
    return line;
}

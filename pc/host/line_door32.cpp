// The line a DOOR32.SYS names: the BBS writes the caller's comm type on its line 1 (0 local,
// 1 serial, 2 telnet) and leaves the caller's connection open as the descriptor on line 2.
// The machine can't learn the descriptor from the program, so this line kind reads it at
// start-up. The descriptor is the BBS's: it is let go at the end, never shut down.
#include "pc/host/serial_lines.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "pc/host/host.h"
#include "pc/host/host_file.h"

namespace {

const size_t DROP_FILE_MAX = 4096; // the two lines read are at its start

// A caller's terminal handed over by its descriptor: raw during the call, as it was after.
class door32_terminal_line : public fd_line {
public:
    explicit door32_terminal_line(int fd) : fd_line(fd, fd, false, true) {}

    void activate() override {
        if (activated_)
            return;
        struct termios t;
        if (tcgetattr(read_fd_, &t) == 0) {
            saved_ = t;
            saved_valid_ = true;
            cfmakeraw(&t);
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
            tcsetattr(read_fd_, TCSANOW, &t);
        }
        fd_line::activate();
    }
    void finish() override {
        if (saved_valid_)
            tcsetattr(read_fd_, TCSANOW, &saved_);
        saved_valid_ = false;
    }

private:
    struct termios saved_;
    bool saved_valid_ = false;
};

// The file as named, or else the one in its directory whose name differs only in case (BBSes
// write door32.sys, DOOR32.SYS or Door32.Sys).
std::string find_file(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return path;
    size_t slash = path.rfind('/');
    std::string dir = host_dir_of(path), found;
    if (!host_file_find_any_case(dir, slash == std::string::npos ? path : path.substr(slash + 1), &found))
        return path;
    return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

// The first two lines, CR LF or LF ended.
bool read_two_lines(const std::string &path, std::string *first, std::string *second, std::string *error) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "cannot read " + path + ": " + (fd < 0 ? strerror(errno) : "not a regular file");
        if (fd >= 0)
            close(fd);
        return false;
    }
    char buf[DROP_FILE_MAX];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    std::string text(buf, n > 0 ? (size_t)n : 0);
    std::string *lines[2] = {first, second};
    size_t at = 0;
    for (std::string *line : lines) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            *error = path + " has no line 2";
            return false;
        }
        *line = text.substr(at, end - at);
        if (!line->empty() && line->back() == '\r')
            line->pop_back();
        at = end + 1;
    }
    return true;
}

// A decimal number, blanks around it allowed, as BBSes write them.
bool number(std::string s, long max, long *out) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    size_t start = s.find_first_not_of(' ');
    s = start == std::string::npos ? "" : s.substr(start);
    if (s.empty() || s.size() > 9)
        return false;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return v <= max;
}

} // namespace

bool line_door32_open(const std::string &path, bool telnet, com_line **line, std::string *error) {
    *line = nullptr;
    std::string file = find_file(path), comm, handle;
    if (!read_two_lines(file, &comm, &handle, error))
        return false;
    long type, fd;
    if (!number(comm, 2, &type)) {
        *error = file + " line 1 is not a comm type 0, 1 or 2";
        return false;
    }
    if (type == 0)
        return true; // a local call: no caller's line
    if (!number(handle, 0x7FFFFFFF, &fd)) {
        *error = file + " line 2 is not a descriptor number";
        return false;
    }
    struct stat st;
    if (fcntl((int)fd, F_GETFD) < 0 || fstat((int)fd, &st) != 0) {
        *error = "descriptor " + std::to_string(fd) + " of " + file + " is not open";
        return false;
    }
    if (line_is_socket((int)fd)) {
        *line = line_fd_open((int)fd, telnet, error);
        return *line != nullptr;
    }
    if (isatty((int)fd)) {
        *line = new door32_terminal_line((int)fd);
        return true;
    }
    *error = "descriptor " + std::to_string(fd) + " of " + file + " is not a socket or a terminal";
    return false;
}

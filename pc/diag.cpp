#include "pc/base/diag.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "pc/base/settings.h"
#include "pc/host/host.h"

namespace {

#define DIAG_LINE_MAX 1024 // a longer line without an end is logged in parts

struct diag_state {
    bool set_up = false;
    bool no_console = false;
    bool callers_stdio = false; // the caller's line is on standard input and output
    int log_fd = -1;
    std::string program = "lumrick";
    std::string pending; // DOS output since its last line end, as UTF-8
} diag;

bool same_file(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A BBS hands its caller to the door as standard input and output: a terminal or a socket.
bool stdout_is_callers() {
    struct stat st;
    return isatty(1) || (fstat(1, &st) == 0 && S_ISSOCK(st.st_mode));
}

// The host stream the sysop's lines may go to, or -1.
int sysop_stream() {
    struct stat st;
    if (diag.callers_stdio || fstat(2, &st) != 0)
        return -1;
    if (stdout_is_callers())
        return same_file(1, 2) ? -1 : 2;
    return isatty(2) ? -1 : 2;
}

void write_all(int fd, const std::string &s) { host_write_all(fd, s.data(), s.size()); }

void open_syslog(const std::string &program) {
    static std::string ident; // openlog keeps the pointer
    ident = program;
    openlog(ident.c_str(), LOG_PID, LOG_USER);
}

// One entry in the log file, written at once, so that nodes sharing a file never mix lines.
void to_log_file(int fd, const std::string &program, const std::string &text) {
    if (fd < 0)
        return;
    char stamp[32];
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    write_all(fd, std::string(stamp) + " " + program + "[" + std::to_string(getpid()) + "]: " + text + "\n");
}

// A host-side line as it may stand in a log a sysop reads on a terminal: no control bytes.
std::string printable(const char *text, size_t n) {
    std::string s(text, n);
    for (char &c : s)
        if ((unsigned char)c < 32 && c != '\t')
            c = '?';
        else if (c == 127)
            c = '?';
    return s;
}

void log_line(const std::string &text, int priority) {
    to_log_file(diag.log_fd, diag.program, text);
    if (diag.no_console)
        syslog(priority, "%s", text.c_str());
}

void flush_pending() {
    if (diag.pending.empty())
        return;
    log_line(diag.pending, LOG_NOTICE);
    diag.pending.clear();
}

// DOS text for a log as the PC's screen shows it: the bell and CR act rather than show, and
// are dropped; tabs are kept; every other byte is the character the PC shows for it.
void take_text(const char *bytes, size_t n, std::string *lines_for_stream) {
    char utf8[4];
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)bytes[i];
        if (c == '\r' || c == '\a' || c == '\b')
            continue;
        if (c == '\n') {
            if (lines_for_stream)
                *lines_for_stream += diag.pending + "\n";
            flush_pending();
            continue;
        }
        if (c == '\t')
            diag.pending += '\t';
        else
            diag.pending.append(utf8, (size_t)utf8_encode(cp437_to_unicode(c), utf8));
        if (diag.pending.size() >= DIAG_LINE_MAX) {
            if (lines_for_stream)
                *lines_for_stream += diag.pending + "\n";
            flush_pending();
        }
    }
}

void flush_at_exit() { flush_pending(); }

} // namespace

void pc_diagnostic(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (n > (int)sizeof text - 1)
        n = (int)sizeof text - 1;
    std::string line = printable(text, (size_t)n);
    if (diag.set_up)
        log_line(line, LOG_WARNING);
    int fd = sysop_stream();
    if (fd >= 0)
        write_all(fd, line + "\n");
}

bool diag_setup(const char *program, const std::string &log_path, bool no_console, bool callers_stdio,
                std::string *error) {
    diag_reset();
    if (program && *program)
        diag.program = program;
    diag.no_console = no_console;
    diag.callers_stdio = no_console && callers_stdio;
    if (!log_path.empty()) {
        std::string why;
        diag.log_fd = host_sysop_append(log_path, &why);
        if (diag.log_fd < 0) {
            if (error)
                *error = "PC_LOG: '" + settings_quote(log_path) + "' " + why;
            return false;
        }
    }
    if (no_console)
        open_syslog(diag.program);
    diag.set_up = true;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(flush_at_exit);
    }
    return true;
}

bool diag_sysop_output(const char *bytes, size_t n) {
    if (!diag.set_up || !diag.no_console)
        return false;
    if (diag.callers_stdio) {
        take_text(bytes, n, nullptr);
        return true;
    }
    bool callers = stdout_is_callers();
    std::string lines;
    take_text(bytes, n, callers ? &lines : nullptr);
    if (!callers)
        return false;
    int fd = sysop_stream();
    if (fd >= 0 && !lines.empty())
        write_all(fd, lines);
    return true;
}

void diag_refusal(const char *program, const std::string &line, bool no_console, bool callers_stdio,
                  const std::string &log_path) {
    std::string name = program && *program ? program : diag.program;
    std::string text = printable(line.data(), line.size());
    if (no_console) {
        open_syslog(name);
        syslog(LOG_ERR, "%s", text.c_str());
    }
    int fd = diag.set_up ? diag.log_fd : -1;
    bool opened = false;
    if (fd < 0 && !log_path.empty()) {
        std::string why; // a log that can't be taken is the refusal itself, or one to come
        fd = host_sysop_append(log_path, &why);
        opened = fd >= 0;
    }
    to_log_file(fd, name, text);
    if (opened)
        close(fd);
    // Under a BBS standard error may be the caller's too (a BBS that hands the caller over on
    // standard input and output may relay it as well); on the sysop's own terminal it is where
    // a refusal has always been shown.
    bool stream_is_callers = no_console && (callers_stdio || (stdout_is_callers() && same_file(1, 2)));
    if (!stream_is_callers)
        write_all(2, text + "\n");
}

void diag_reset(void) {
    flush_pending();
    if (diag.log_fd >= 0)
        close(diag.log_fd);
    diag = diag_state();
}

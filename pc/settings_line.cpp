// The value of a serial-line setting (PC_COMn) taken apart; the wiring opens the line it names.
#include <climits>
#include <string>

#include "pc/base/settings.h"
#include "pc/dos/rtlib.h"

namespace {

bool all_digits(const std::string &s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!rt_isdigit((unsigned char)c))
            return false;
    return true;
}

// A decimal number without sign in [lo, hi].
bool parse_number(const std::string &s, long lo, long hi, long *out) {
    if (!all_digits(s) || s.size() > 9)
        return false;
    long v = (long)rt_atol(s.c_str());
    if (v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// HOST:PORT, or with host_optional also a bare PORT; the port 1-65535 and the host, when
// there is a colon, not empty. The host is the part before the last colon.
bool parse_host_port(const std::string &text, bool host_optional, std::string *host, int *port) {
    size_t colon = text.rfind(':');
    if (colon == 0 || (colon == std::string::npos && !host_optional))
        return false;
    long n;
    if (!parse_number(colon == std::string::npos ? text : text.substr(colon + 1), 1, 65535, &n))
        return false;
    if (colon != std::string::npos)
        *host = text.substr(0, colon);
    *port = (int)n;
    return true;
}

// The kind of line and its address, from the part before the options.
bool parse_line_kind(const std::string &base, pc_line_setting *line, std::string *why) {
    long n;
    if (base == "none") {
        line->kind = LINE_NONE;
    } else if (base == "stdio") {
        line->kind = LINE_STDIO;
    } else if (base.compare(0, 3, "fd:") == 0) {
        if (!parse_number(base.substr(3), 0, INT_MAX, &n)) {
            *why = "is not fd:N with a descriptor number N";
            return false;
        }
        line->kind = LINE_FD;
        line->fd = (int)n;
    } else if (base.compare(0, 4, "tcp:") == 0) {
        if (!parse_host_port(base.substr(4), false, &line->host, &line->port)) {
            *why = "is not tcp:HOST:PORT with a port 1-65535";
            return false;
        }
        line->kind = LINE_TCP;
    } else if (base.compare(0, 7, "listen:") == 0) {
        if (!parse_host_port(base.substr(7), true, &line->host, &line->port)) {
            *why = "is not listen:[HOST:]PORT with a port 1-65535";
            return false;
        }
        line->kind = LINE_LISTEN;
    } else if (base.compare(0, 7, "door32:") == 0) {
        if (base.size() == 7) {
            *why = "is not door32:PATH with the path of a DOOR32.SYS";
            return false;
        }
        line->kind = LINE_DOOR32;
        line->path = base.substr(7);
    } else if (!base.empty() && base[0] == '/') {
        line->kind = LINE_DEVICE;
        line->path = base;
    } else {
        *why = "is not none, stdio, fd:N, tcp:HOST:PORT, listen:[HOST:]PORT, door32:PATH or a device path";
        return false;
    }
    return true;
}

// Options, each after a comma: ",telnet" for a socket or an outgoing connection, ",utf8"
// and ",irq=N" for any line.
bool parse_line_options(const std::string &options, pc_line_setting *line, std::string *why) {
    size_t pos = 0;
    bool seen_telnet = false, seen_irq = false, seen_utf8 = false;
    while (pos < options.size()) {
        size_t next = options.find(',', pos + 1);
        std::string opt =
            options.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        pos = next == std::string::npos ? options.size() : next;
        long n;
        if (opt == "telnet" && !seen_telnet) {
            if (line->kind != LINE_FD && line->kind != LINE_TCP && line->kind != LINE_DOOR32) {
                *why = "has ,telnet, which only follows fd:N, tcp:HOST:PORT or door32:PATH";
                return false;
            }
            line->telnet = true;
            seen_telnet = true;
        } else if ((opt == "utf8" || opt == "utf8=auto") && !seen_utf8) {
            if (line->kind == LINE_NONE) {
                *why = "has ,utf8, but there is no line";
                return false;
            }
            line->utf8 = opt == "utf8" ? LINE_UTF8_ON : LINE_UTF8_AUTO;
            seen_utf8 = true;
        } else if (opt.compare(0, 4, "irq=") == 0 && !seen_irq) {
            if (!parse_number(opt.substr(4), 1, 15, &n)) {
                *why = "has an irq that is not 1-15";
                return false;
            }
            line->irq = (int)n;
            seen_irq = true;
        } else {
            *why = "has an option that is not telnet, utf8, utf8=auto or irq=N (each once)";
            return false;
        }
    }
    return true;
}

} // namespace

bool settings_parse_line(const char *value, pc_line_setting *out, std::string *why) {
    // A device path may hold commas only in its options part; the first comma starts them.
    std::string v = value;
    size_t comma = v.find(',');
    std::string base = v.substr(0, comma);
    std::string options = comma == std::string::npos ? std::string() : v.substr(comma);
    pc_line_setting line;
    if (!parse_line_kind(base, &line, why) || !parse_line_options(options, &line, why))
        return false;
    *out = line;
    return true;
}

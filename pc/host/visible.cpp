// Text from outside (a door's socket, a directory, a setting's value) made fit to print on
// the sysop's terminal or in a log: what would be a control there is shown, never obeyed.
#include "pc/host/host.h"

#include <cstdio>

namespace {

// The length of the UTF-8 sequence at s[at], and its code point; 0 when none is there.
size_t utf8_at(const std::string &s, size_t at, uint32_t *cp) {
    unsigned char c = (unsigned char)s[at];
    size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (c >= 0xF5 || len == 0 || at + len > s.size())
        return 0;
    uint32_t v = c & (0xFF >> (len + 1));
    for (size_t i = 1; i < len; i++) {
        unsigned char d = (unsigned char)s[at + i];
        if ((d & 0xC0) != 0x80)
            return 0;
        v = v << 6 | (d & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are no characters.
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[len] || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF)
        return 0;
    *cp = v;
    return len;
}

} // namespace

std::string host_visible(const std::string &text) {
    std::string out;
    char esc[8];
    for (size_t at = 0; at < text.size();) {
        unsigned char c = (unsigned char)text[at];
        if (c < 0x20 || c == 0x7F) {
            out += '^';
            out += (char)(c ^ 0x40); // ESC as ^[, BEL as ^G, DEL as ^?
            at++;
            continue;
        }
        if (c < 0x80) {
            out += (char)c;
            at++;
            continue;
        }
        uint32_t cp = 0;
        size_t len = utf8_at(text, at, &cp);
        if (len == 0) {
            std::snprintf(esc, sizeof esc, "\\x%02x", c); // a byte a terminal may take for C1
            out += esc;
            at++;
        } else if (cp < 0xA0) {
            std::snprintf(esc, sizeof esc, "\\u%04x", (unsigned)cp); // a C1 control as UTF-8
            out += esc;
            at += len;
        } else {
            out.append(text, at, len);
            at += len;
        }
    }
    return out;
}

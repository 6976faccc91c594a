// The cleaning of typed text on arbitrary bytes: what is left holds no control byte and
// nothing a BBS would read as a display code or a pipe code, only removes characters of what
// was typed, and cleaning it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "door/clean.h"

static bool alnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// "@" + one or more of these + "@" is a code: "@CLS@", "@NAME-L20@", "@INCLUDE:X.TXT@".
static bool name_char(char c) { return alnum(c) || c == '_' || c == ':' || c == '.' || c == '-' || c == '|'; }

// "|" + two of these is a pipe code: "|12", "|CL", "|#1".
static bool pipe_char(char c) { return alnum(c) || c == '#'; }

static bool holds_a_code(const char *text) {
    for (const char *p = text; *p; ++p) {
        if ((unsigned char)*p < 32 || *p == 127)
            return true;
        if (*p == '|' && pipe_char(p[1]) && pipe_char(p[2]))
            return true;
        if (*p == '@' && name_char(p[1])) {
            const char *q = p + 1;
            while (name_char(*q))
                ++q;
            if (*q == '@')
                return true;
        }
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    char text[256], again[256];
    size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
    std::memcpy(text, data, n);
    text[n] = '\0';
    char typed[sizeof text];
    std::memcpy(typed, text, sizeof text);
    clean_text(text);
    if (holds_a_code(text))
        __builtin_trap();
    // What is left is what was typed with characters taken out, in its order.
    const char *t = typed;
    for (const char *p = text; *p; ++p, ++t) {
        while (*t && *t != *p)
            ++t;
        if (!*t)
            __builtin_trap();
    }
    std::memcpy(again, text, sizeof text);
    clean_text(again);
    if (std::strcmp(again, text) != 0)
        __builtin_trap();
    return 0;
}

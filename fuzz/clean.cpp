// The cleaning of typed text on arbitrary bytes: what is left holds no control byte and
// nothing a BBS would read as a display code or a pipe colour, and cleaning it again
// changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "door/clean.h"

static bool digit(char c) { return c >= '0' && c <= '9'; }

static bool name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || digit(c) || c == '_' || c == ':';
}

static bool holds_a_code(const char *text) {
    for (const char *p = text; *p; ++p) {
        if ((unsigned char)*p < 32 || *p == 127)
            return true;
        if (*p == '|' && digit(p[1]) && digit(p[2]))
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
    clean_text(text);
    if (holds_a_code(text))
        __builtin_trap();
    std::memcpy(again, text, sizeof text);
    clean_text(again);
    if (std::strcmp(again, text) != 0)
        __builtin_trap();
    return 0;
}

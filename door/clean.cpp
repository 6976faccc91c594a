#include "door/clean.h"

void clean_text(char *text) {
    char *out = text;
    for (const char *in = text; *in && *in != '\n'; ++in) {
        unsigned char c = (unsigned char)*in;
        if (c < 32 || c == 127 || c == '@')
            continue;
        *out++ = (char)c;
    }
    *out = '\0';
}

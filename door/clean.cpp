#include "door/clean.h"

#include <cstring>

static bool is_letter_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// What the name of an "@" code may hold: "@CLS@", "@0E@", "@USER:NAME@", "@NAME-L20@",
// "@INCLUDE:X.TXT@", "@A|B@".
static bool is_code_name(char c) {
    return is_letter_or_digit(c) || c == '_' || c == ':' || c == '.' || c == '-' || c == '|';
}

// What may follow "|" in a pipe code: colours "|12", commands "|CL" and "|PA", "|#1".
static bool is_pipe_code(char c) { return is_letter_or_digit(c) || c == '#'; }

// The first character that opens a code the BBS would act on, or null when there is none.
static char *code_opener(char *text) {
    for (char *p = text; *p; ++p) {
        if (*p == '|' && is_pipe_code(p[1]) && is_pipe_code(p[2]))
            return p;
        if (*p == '@') {
            const char *q = p + 1;
            while (is_code_name(*q))
                ++q;
            if (q > p + 1 && *q == '@')
                return p;
        }
    }
    return nullptr;
}

void clean_text(char *text) {
    char *out = text;
    for (const char *in = text; *in && *in != '\n'; ++in) {
        unsigned char c = (unsigned char)*in;
        if (c < 32 || c == 127)
            continue;
        *out++ = (char)c;
    }
    *out = '\0';
    // Breaking one code may close another ("@@CLS@", "@A|12@"), so look again each time.
    for (char *at; (at = code_opener(text)) != nullptr;)
        std::memmove(at, at + 1, std::strlen(at));
}

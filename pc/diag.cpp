#include "pc/diag.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

void pc_diagnostic(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text - 1, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (n > (int)sizeof text - 2)
        n = (int)sizeof text - 2;
    text[n++] = '\n';
    // A terminal on standard error may be the caller's (a BBS's pseudo-terminal): say
    // nothing there.
    if (!isatty(2))
        (void)!write(2, text, (size_t)n);
}

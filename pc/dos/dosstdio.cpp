// DOS standard output and input through the run time's standard streams.
#include "pc/dos/dosstdio.h"

#include "pc/devices/machine_hooks.h"
#include "pc/dos/con.h"
#include "pc/dos/dosfile.h"

int dos_vprintf(const char *format, va_list args) { return dos_vfprintf(dos_stdout, format, args); }

int dos_printf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = dos_vfprintf(dos_stdout, format, args);
    va_end(args);
    return n;
}

int dos_putchar(int c) { return dos_fputc(c, dos_stdout); }

int dos_cputs(const char *s) { return dos_fputs(s, dos_stdout); }

int dos_getchar(void) { return dos_fgetc(dos_stdin); }

int dos_read_line(char *buf, int size) {
    pc_catch_up();
    if (!buf || size <= 0)
        return 0;
    // The keyboard takes no more than fits; a longer line from a stream is cut here.
    con_limit_next_line(size - 1);
    int n = 0, c;
    bool any = false;
    while ((c = dos_fgetc(dos_stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (n < size - 1)
            buf[n++] = (char)c;
    }
    con_limit_next_line(-1);
    buf[n] = 0;
    return any ? 1 : 0;
}

void dos_line_took_stdio(void) {
    dos_fflush(dos_stdout);
    con_line_took_stdio();
}

/*
 * Turns console lines into text or numbers. Each reader fetches a whole line with dos_read_line
 * and then copies or parses it; read_number repeats this through parse_number until a line holds
 * more than blanks. Nothing is kept between calls.
 */
#include "config/input.h"

#include "pc/devices/cpu.h"
#include "pc/dos/dosstdio.h"
#include "pc/dos/rtlib.h"
#include "pc/firmware/bios.h"

#define LINE_SIZE 1024

void clear_screen(void) {
    union REGS r;
    r.h.ah = 0x06; // scroll up; AL 0 blanks the whole window
    r.h.al = 0;
    r.h.bh = 0x07;
    r.x.cx = 0x0000;
    // Row 24, column 79: the bottom right corner of an 80 by 25 screen.
    r.x.dx = 0x184F;
    int86(INT_VIDEO, &r, &r);
    r.h.ah = 0x02;
    r.h.bh = 0;
    r.x.dx = 0x0000;
    int86(INT_VIDEO, &r, &r);
}

int read_text(char *field, size_t size) {
    char line[LINE_SIZE];
    if (!dos_read_line(line, sizeof line))
        return 0;
    rt_strlcpy(field, line, size);
    return 1;
}

number_status parse_number(const char *line, int32_t *value, bool *fits16) {
    const char *p = line;
    while (*p && rt_isspace((unsigned char)*p))
        p++;
    if (!*p)
        return BLANK_LINE;
    const char *digits = p;
    if (*digits == '-' || *digits == '+')
        digits++;
    // Tested past the sign, so a lone "-" is no number and value stays unset.
    if (!rt_isdigit((unsigned char)*digits))
        return NOT_A_NUMBER;
    *value = rt_atol(p);
    if (fits16) {
        // The value wraps in 32 bits, so a long run of digits is judged by its length.
        while (*digits == '0')
            digits++;
        // 4294967297 would wrap to 1 and seem to fit, but its ten digits rule it out.
        int n = 0;
        while (rt_isdigit((unsigned char)digits[n]))
            n++;
        *fits16 = n <= 5 && *value >= INT16_MIN && *value <= INT16_MAX;
    }
    return NUMBER_READ;
}

number_status read_number(int32_t *value, bool *fits16) {
    char line[LINE_SIZE];
    for (;;) {
        if (!dos_read_line(line, sizeof line))
            return INPUT_ENDED;
        number_status status = parse_number(line, value, fits16);
        if (status != BLANK_LINE)
            return status;
    }
}

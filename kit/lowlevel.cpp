// The kit's text utilities: PC attributes to ANSI colour and back, and two string helpers.
#include "kit/lowlevel.h"

#include <cstring>

// The ANSI colour digit of each three-bit PC colour (PC order is blue-green-red, ANSI red-green-blue).
static const char ansi_digit[] = "04261537";

char *ibmtoansi(int16_t attr, char *buf) {
    char *p = buf;
    *p++ = '\033';
    *p++ = '[';
    *p++ = '0';
    if (attr & 0x80) {
        *p++ = ';';
        *p++ = '5';
    }
    if (attr & 0x08) {
        *p++ = ';';
        *p++ = '1';
    }
    *p++ = ';';
    *p++ = '3';
    *p++ = ansi_digit[attr & 7];
    *p++ = ';';
    *p++ = '4';
    *p++ = ansi_digit[(attr >> 4) & 7];
    *p++ = 'm';
    *p = '\0';
    return buf;
}

int16_t SetTextAttribute(int16_t attr, int16_t sgr) {
    static const uint8_t foreground[8] = {0x00, 0x04, 0x02, 0x06, 0x01, 0x05, 0x03, 0x07};
    static const uint8_t background[8] = {0x00, 0x40, 0x20, 0x60, 0x10, 0x50, 0x30, 0x70};
    if (sgr == 0)
        return 0x07;
    if (sgr == 1)
        return (int16_t)(attr | 0x08);
    if (sgr == 5)
        return (int16_t)(attr | 0x80);
    if (sgr >= 30 && sgr <= 37)
        return (int16_t)((attr & 0xF8) | foreground[sgr - 30]);
    if (sgr >= 40 && sgr <= 47)
        return (int16_t)((attr & 0x8F) | background[sgr - 40]);
    return attr;
}

char *StrChar(char *s, int16_t ch) {
    size_t n = strlen(s);
    s[n] = (char)(uint8_t)ch;
    if (s[n])
        s[n + 1] = '\0';
    return s;
}

int16_t bindigit(int16_t c) { return (c >= '0' && c <= '9') ? 1 : 0; }

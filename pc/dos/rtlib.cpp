/*
 * Parses decimal numbers, classifies ASCII characters and handles bounded strings in plain loops,
 * with no locale and no shared state; rt_atoi narrows rt_atol's result, and rt_strlcat finds the
 * end of dst and leaves the copying to rt_strlcpy.
 */
#include "pc/dos/rtlib.h"

bool rt_isdigit(int c) { return c >= '0' && c <= '9'; }
bool rt_isspace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool rt_isalpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int rt_toupper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
int rt_tolower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

void rt_strupr(char *s) {
    for (; *s; ++s)
        *s = (char)rt_toupper((unsigned char)*s);
}

int32_t rt_atol(const char *s, const char **end) {
    while (rt_isspace((unsigned char)*s))
        ++s;
    bool negative = false;
    if (*s == '-' || *s == '+')
        negative = *s++ == '-';
    // Unsigned arithmetic wraps where the original's 32-bit long would.
    uint32_t value = 0;
    while (rt_isdigit((unsigned char)*s))
        value = value * 10u + (uint32_t)(*s++ - '0');
    if (end)
        *end = s;
    // For "-40000", 0u - 40000 is 4294927296, which converts to -40000; rt_atoi then keeps 25536.
    return (int32_t)(negative ? 0u - value : value);
}

int16_t rt_atoi(const char *s, const char **end) {
    return (int16_t)(uint16_t)((uint32_t)rt_atol(s, end) & 0xFFFFu);
}

char *rt_strlcpy(char *dst, const char *src, size_t size) {
    size_t i = 0;
    // With size - 1 a size of 0 would wrap to a huge limit; this form copies nothing.
    for (; i + 1 < size && src[i]; ++i)
        dst[i] = src[i];
    if (size)
        dst[i] = 0;
    return dst;
}

char *rt_strlcat(char *dst, const char *src, size_t size) {
    size_t n = 0;
    while (n < size && dst[n])
        ++n;
    // A dst with no terminator within size is left unchanged.
    if (n < size)
        rt_strlcpy(dst + n, src, size - n);
    return dst;
}

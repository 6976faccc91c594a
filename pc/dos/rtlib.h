// The run time's small C library, as a 16-bit DOS compiler has it: number conversion that
// wraps like the original's 16- and 32-bit arithmetic, and the ASCII character classes of
// the C locale. Kit, door and LUMRSET convert numbers only through these.
#ifndef PC_DOS_RTLIB_H
#define PC_DOS_RTLIB_H

#include <cstddef>
#include <cstdint>

// The decimal number at the start of s: leading white space (blank, tab, LF, VT, FF, CR)
// skipped, an optional sign, digits up to the first other character; no digits give 0.
// The value accumulates as value * 10 + digit in 32-bit arithmetic that wraps, then is
// negated for a '-'. *end, when given, receives the first character not used.
int32_t rt_atol(const char *s, const char **end = nullptr);
// The same, keeping the low 16 bits (a DOS int).
int16_t rt_atoi(const char *s, const char **end = nullptr);

// ASCII only, whatever the locale.
bool rt_isdigit(int c);
bool rt_isspace(int c);
bool rt_isalpha(int c);
int rt_toupper(int c);
int rt_tolower(int c);
void rt_strupr(char *s);

// Bounded copy: copies at most size - 1 characters and always terminates (size > 0).
// Returns dst.
char *rt_strlcpy(char *dst, const char *src, size_t size);
char *rt_strlcat(char *dst, const char *src, size_t size);

#endif

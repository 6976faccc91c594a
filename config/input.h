// The sysop's console: clearing the screen, reading lines and numbers.
#ifndef CONFIG_INPUT_H
#define CONFIG_INPUT_H

#include <cstddef>
#include <cstdint>

enum number_status { NUMBER_READ, NOT_A_NUMBER, INPUT_ENDED, BLANK_LINE };

// Clears the text screen through the video BIOS and puts the cursor at the top left.
void clear_screen(void);

// Reads one line into field (cut to size - 1 characters, the rest of the line dropped).
// Returns 0, leaving field as it was, when the input has ended.
int read_text(char *field, size_t size);

// Reads a decimal number, optionally signed, skipping blanks and empty lines before it; the
// rest of its line is thrown away, and so is a line that does not start with a number.
// fits16, when given, tells whether the number lies in the 16-bit range.
number_status read_number(int32_t *value, bool *fits16);

// The number at the start of line after blanks: NUMBER_READ, NOT_A_NUMBER, or BLANK_LINE
// for a line of nothing but blanks (no number yet: the caller reads on).
number_status parse_number(const char *line, int32_t *value, bool *fits16);

#endif

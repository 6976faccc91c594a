// Quote entry: the caller writes the shared quote, the filter words are applied, and a
// confirmed quote becomes the last confirmed quote and replaces the quote record.
#ifndef DOOR_QUOTE_H
#define DOOR_QUOTE_H

#include <cstdint>

#include "door/settings.h"

#define QUOTE_LINES  3
#define QUOTE_SIZE   80 // a line or time stamp of 79 characters and a terminator
#define QUOTE_TYPED  78 // TDGets size: 77 characters can be typed
#define QUOTE_RECORD "message.dat"

// The last confirmed quote of this call: what is published when the caller leaves.
extern char quote[QUOTE_LINES][QUOTE_SIZE]; // a line left empty holds "~"
extern int16_t color;                       // 1-15; 0 until a quote is confirmed
extern char date[QUOTE_SIZE];               // "09:05PM, 12/31/96"

// Lets the caller write a quote. 1 when the caller confirmed it (also when the record
// couldn't be written), 0 when the entry was abandoned.
int16_t create_quote(void);

// The colour a key picks at the colour menu: A-O in either case give 1-15, any other 13.
int16_t quote_color_of_key(int16_t key);
// Runs the word filter over line: the index of the first entry of words that one of its
// words matches, or -1 when the line passes.
int16_t quote_filter(const char *line, const char (*words)[PROFANITY_SIZE], int16_t count);
// The time stamp of the machine's clock now, in the C locale.
void quote_timestamp(char *out, int16_t size);

#endif

// Quote viewing: the quote record as it stands now, whoever wrote it.
#ifndef DOOR_VIEW_H
#define DOOR_VIEW_H

#include <cstdint>

#include "door/quote.h"

struct DFILE;

struct quote_record {
    char author[81];
    char stamp[QUOTE_SIZE];
    char lines[QUOTE_LINES][QUOTE_SIZE];
    int16_t colour; // 0 when the record holds none
};

// Reads a quote record. A line longer than its field is cut there and the rest of it
// skipped; lines missing at the end count as "~" (the name and stamp as empty).
void read_quote_record(DFILE *file, quote_record *record);
void view_quote(void);

#endif

#include "door/view.h"

#include "kit/tdoor.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/rtlib.h"

#include <cstring>

// Reads one line whole into field (cut to size - 1); false when the file had ended.
static bool read_field(DFILE *file, char *field, size_t size) {
    size_t len = 0;
    int c = dos_fgetc(file);
    if (c == EOF)
        return false;
    while (c != EOF && c != '\n') {
        if (len < size - 1)
            field[len++] = (char)c;
        c = dos_fgetc(file);
    }
    field[len] = '\0';
    return true;
}

void read_quote_record(DFILE *file, quote_record *record) {
    std::memset(record, 0, sizeof *record);
    for (auto &line : record->lines)
        rt_strlcpy(line, "~", sizeof line);

    bool more = read_field(file, record->author, sizeof record->author) &&
                read_field(file, record->stamp, sizeof record->stamp);
    for (int i = 0; more && i < QUOTE_LINES; ++i)
        more = read_field(file, record->lines[i], sizeof record->lines[i]);
    if (!more)
        return;

    // The colour number: blanks and line ends skipped, then a decimal number.
    int c = dos_fgetc(file);
    while (c != EOF && rt_isspace(c))
        c = dos_fgetc(file);
    char number[16];
    size_t len = 0;
    while (c != EOF && !rt_isspace(c)) {
        if (len < sizeof number - 1)
            number[len++] = (char)c;
        c = dos_fgetc(file);
    }
    number[len] = '\0';
    record->colour = rt_atoi(number);
}

void view_quote(void) {
    DFILE *file = dos_fopen(QUOTE_RECORD, "r");
    if (!file) {
        TDPrintf("\n\nQuote not entered yet.  Why not be the first?");
        return;
    }
    quote_record record;
    read_quote_record(file, &record);
    dos_fclose(file);

    TDSetColor(9, 0);
    TDPrintf("\n\nAt %s, %s wrote:\n\n", record.stamp, record.author);
    // A colour the door never writes sets none: the lines stay in the heading's colour.
    if (record.colour >= 1 && record.colour <= 15)
        TDSetColor(record.colour, 0);
    for (const auto &line : record.lines)
        if (line[0] != '~')
            TDPrintf("%s\n", line);
}

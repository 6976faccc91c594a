#include "door/publish.h"

#include "door/clean.h"
#include "door/quote.h"
#include "door/settings.h"
#include "kit/tdoor.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/rtlib.h"

#include <cstring>

#define CREDIT "The shared quote of this BBS"

// A display file named *.ANS is an ANSI screen: the BBSes that show one take no @ codes, so
// it gets the colour sequences the door sends its callers in their place, the header's
// colour codes included, and no @PAUSE@.
static bool is_ansi_screen(const char *path) {
    size_t n = std::strlen(path);
    if (n < 4)
        return false;
    const char *ext = path + n - 4;
    return ext[0] == '.' && rt_toupper((unsigned char)ext[1]) == 'A' &&
           rt_toupper((unsigned char)ext[2]) == 'N' && rt_toupper((unsigned char)ext[3]) == 'S';
}

// A foreground colour on black: "@0E@" in the display language, or its ANSI sequence.
static void write_colour(DFILE *out, int16_t fore, bool ansi) {
    if (ansi) {
        char sequence[16];
        dos_fputs(ibmtoansi(fore, sequence), out);
    } else {
        dos_fprintf(out, "@0%X@", (unsigned)fore);
    }
}

// The length of the template up to and including its last line end: text after it, however
// long, is an unfinished line and is not copied.
static long header_length(const char *header) {
    DFILE *in = dos_fopen(header, "r");
    if (!in)
        return 0;
    long count = 0, keep = 0;
    for (int c; (c = dos_fgetc(in)) != EOF;) {
        ++count;
        if (c == '\n')
            keep = count;
    }
    dos_fclose(in);
    return keep;
}

static int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

#define COLOUR_CODE  4   // "@XY@": X the background, Y the foreground, each a hex digit
#define HEADER_PIECE 256 // the template is copied in pieces of this many characters

// Writes text[0..n) with every "@XY@" colour code as its ANSI sequence. A code that may go
// on past the end is not written: the number of characters held back for the next piece.
static size_t write_ansi_piece(const char *text, size_t n, bool last, DFILE *out) {
    size_t i = 0;
    while (i < n) {
        if (text[i] == '@') {
            size_t have = n - i < COLOUR_CODE ? n - i : COLOUR_CODE;
            bool fits = (have < 2 || hex_value(text[i + 1]) >= 0) &&
                        (have < 3 || hex_value(text[i + 2]) >= 0) && (have < 4 || text[i + 3] == '@');
            if (fits && have == COLOUR_CODE) {
                char sequence[16];
                int attr = hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]);
                dos_fputs(ibmtoansi((int16_t)attr, sequence), out);
                i += COLOUR_CODE;
                continue;
            }
            if (fits && !last)
                return n - i;
        }
        dos_fputc((unsigned char)text[i], out);
        ++i;
    }
    return 0;
}

// Copies the template's finished lines in pieces; an ANSI screen gets its colour codes
// converted as the quote's are, its other text as it stands.
static void copy_header(const char *header, DFILE *out, bool ansi) {
    long keep = header_length(header);
    if (keep == 0)
        return;
    DFILE *in = dos_fopen(header, "r");
    if (!in)
        return;
    char piece[HEADER_PIECE + COLOUR_CODE];
    size_t held = 0;
    while (keep > 0) {
        size_t want = keep < HEADER_PIECE ? (size_t)keep : HEADER_PIECE;
        size_t got = dos_fread(piece + held, 1, want, in);
        if (got == 0)
            break;
        keep -= (long)got;
        size_t n = held + got;
        if (!ansi) {
            dos_fwrite(piece, 1, n, out);
            continue;
        }
        held = write_ansi_piece(piece, n, keep == 0, out);
        std::memmove(piece, piece + n - held, held);
    }
    if (held)
        write_ansi_piece(piece, held, true, out);
    dos_fclose(in);
}

int16_t write_display_file(const char *path, const char *header, const char *author) {
    DFILE *out = dos_fopen(path, "w");
    if (!out)
        return -1;
    bool ansi = is_ansi_screen(path);
    copy_header(header, out, ansi);
    if (color >= 1 && color <= 15)
        write_colour(out, color, ansi);
    for (const auto &line : quote) {
        if (line[0] == '~')
            break;
        dos_fprintf(out, "%s\n", line);
    }
    dos_fputs("     ", out);
    write_colour(out, 13, ansi);
    dos_fprintf(out, "-%s, %s\n\n", author, date);
    write_colour(out, 10, ansi);
    dos_fputs("Lumrick! v1.5  ", out);
    write_colour(out, 12, ansi);
    dos_fputs(CREDIT "\n\n", out);
    if (!ansi)
        dos_fputs("@PAUSE@", out);
    return dos_fclose(out) == 0 ? 0 : -1;
}

void publish_quote(void) {
    char author[TD_TEXT];
    rt_strlcpy(author, TDUserName, sizeof author);
    clean_text(author);
    if (write_display_file(output_file, HEADER_TEMPLATE, author) != 0)
        TDPrintf("Error writing output file.  Please inform SysOp.");
}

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
// it gets the colour sequences the door sends its callers in their place, and no @PAUSE@.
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

static void copy_header(const char *header, DFILE *out) {
    long keep = header_length(header);
    if (keep == 0)
        return;
    DFILE *in = dos_fopen(header, "r");
    if (!in)
        return;
    char piece[256];
    while (keep > 0) {
        size_t want = keep < (long)sizeof piece ? (size_t)keep : sizeof piece;
        size_t got = dos_fread(piece, 1, want, in);
        if (got == 0)
            break;
        dos_fwrite(piece, 1, got, out);
        keep -= (long)got;
    }
    dos_fclose(in);
}

int16_t write_display_file(const char *path, const char *header, const char *author) {
    DFILE *out = dos_fopen(path, "w");
    if (!out)
        return -1;
    bool ansi = is_ansi_screen(path);
    copy_header(header, out);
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

#include "door/quote.h"

#include "door/clean.h"
#include "kit/tdoor.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/rtlib.h"
#include "pc/dos/rttime.h"

#include <cstring>
#include <ctime>

char quote[QUOTE_LINES][QUOTE_SIZE];
int16_t color;
char date[QUOTE_SIZE];

static const char *const color_items[15] = {
    "\n\n(A) Blue          ", "(B) Green         ", "(C) Cyan          ", "(D) Red\n",
    "(E) Magenta       ",     "(F) Brown         ", "(G) Light-Grey    ", "(H) Dark-Grey\n",
    "(I) Light-Blue    ",     "(J) Light-Green   ", "(K) Light-Cyan    ", "(L) Light-Red\n",
    "(M) Light-Magenta ",     "(N) Yellow        ", "(O) White\n\n",
};

int16_t quote_color_of_key(int16_t key) {
    int c = rt_toupper((unsigned char)(key & 0xFF));
    if (c >= 'A' && c <= 'O')
        return (int16_t)(c - 'A' + 1);
    return 13;
}

static bool is_separator(char c) {
    return c == ' ' || c == '.' || c == '!' || c == '?' || c == '-' || c == ',' || c == '\0';
}

int16_t quote_filter(const char *line, const char (*words)[PROFANITY_SIZE], int16_t count) {
    char word[QUOTE_SIZE + 1];
    size_t len = 0;
    for (const char *p = line;; ++p) {
        if (!is_separator(*p)) {
            // Longer than any entry can be: it can't match, but keep it longer than they are.
            if (len < sizeof word - 1)
                word[len++] = (char)rt_toupper((unsigned char)*p);
            continue;
        }
        word[len] = '\0';
        for (int16_t i = 0; i < count; ++i)
            if (std::strcmp(word, words[i]) == 0)
                return i;
        len = 0;
        if (*p == '\0')
            return -1;
    }
}

void quote_timestamp(char *out, int16_t size) {
    struct tm now;
    rt_localtime(rt_time(), &now);
    if (rt_strftime(out, (size_t)size, "%I:%M%p, %m/%d/%y", &now) == 0)
        out[0] = '\0';
}

static void report_record_error(void) {
    TDPrintf("\n\nError opeing file.  Please inform SysOp of this message.");
}

// Shows the colour menu and takes the caller's choice.
static int16_t ask_color(void) {
    TDSetColor(9, 0);
    TDPrintf("Please select a color for your message.");
    for (int16_t n = 1; n <= 15; ++n) {
        TDSetColor(n, 0);
        TDPrintf("%s", color_items[n - 1]);
    }
    TDSetColor(9, 0);
    TDPrintf("Your choice : ");
    return quote_color_of_key(TDGetch());
}

// Takes up to three typed lines, each cleaned as it is stored. False when a line fails the
// filter (the entry is then deleted); an empty first line leaves lines[0] empty.
static bool type_lines(char (*lines)[QUOTE_SIZE], int16_t entry_color) {
    TDSetColor(9, 0);
    TDPrintf("\n\nEnter up to three lines of text.");
    TDSetColor(13, 0);
    TDPrintf("  Press enter alone to quit. \n\n");
    TDSetColor(entry_color, 0);
    for (int i = 0; i < QUOTE_LINES; ++i) {
        char typed[QUOTE_SIZE] = {};
        TDGets(typed, QUOTE_TYPED);
        // Cleaned at once, so a line that nothing survives in counts as not typed.
        clean_text(typed);
        if (typed[0] == '\0')
            break;
        rt_strlcpy(lines[i], typed, sizeof lines[i]);
        if (quote_filter(lines[i], profanity, PROFANITY_WORDS) >= 0) {
            TDSetColor(9, 0);
            TDPrintf("\n\nMessage deemed unacceptable.");
            TDPrintf("\n\nMessage deleted!");
            return false;
        }
    }
    return true;
}

// Asks until the caller answers Y or N.
static bool confirm_save(void) {
    int c;
    do {
        TDSetColor(9, 0);
        TDPrintf("\nSave this message? (Y/N) ");
        c = TDGetch() & 0xFF;
    } while (c != 'Y' && c != 'y' && c != 'N' && c != 'n');
    TDSetColor(14, 0);
    if (c == 'N' || c == 'n') {
        TDPrintf("\n\nMessage deleted!");
        return false;
    }
    return true;
}

// The quote becomes the current one and is written to the record.
static void save_quote(char (*lines)[QUOTE_SIZE], int16_t entry_color) {
    for (int i = 1; i < QUOTE_LINES; ++i)
        if (lines[i][0] == '\0')
            rt_strlcpy(lines[i], "~", sizeof lines[i]);
    for (int i = 0; i < QUOTE_LINES; ++i)
        rt_strlcpy(quote[i], lines[i], sizeof quote[i]);
    color = entry_color;
    quote_timestamp(date, sizeof date);

    TDPrintf("\n\nSaving message.");
    char author[TD_TEXT];
    rt_strlcpy(author, TDUserName, sizeof author);
    clean_text(author);
    DFILE *file = dos_fopen(QUOTE_RECORD, "w");
    if (!file)
        report_record_error();
    TDPrintf(".");
    if (file)
        dos_fprintf(file, "%s\n%s\n%s\n%s\n%s\n%d", author, date, quote[0], quote[1], quote[2], color);
    TDPrintf(".");
    // The record is written beside the old one; a write that failed leaves the old one whole.
    if (file && dos_fclose(file) != 0)
        report_record_error();
}

int16_t create_quote(void) {
    char lines[QUOTE_LINES][QUOTE_SIZE] = {};
    int16_t entry_color = ask_color();
    if (!type_lines(lines, entry_color) || lines[0][0] == '\0' || !confirm_save())
        return 0;
    save_quote(lines, entry_color);
    return 1;
}

#include "config/files.h"

#include <cstring>

#include "config/state.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/dosstdio.h"
#include "pc/dos/rtlib.h"

#define DOOR_CFG      "door.cfg"
#define SETTINGS_FILE "lumrick.dat"
#define LINE_SIZE     256
#define EMPTY_SLOT    '~'

// Reads one line, keeping at most size - 1 characters; the rest of a long line is dropped.
// Returns 0 when the file has no more lines.
static int read_line(DFILE *f, char *field, size_t size) {
    int c = dos_fgetc(f);
    if (c == EOF)
        return 0;
    size_t n = 0;
    for (; c != EOF && c != '\n'; c = dos_fgetc(f)) {
        if (n + 1 < size)
            field[n++] = (char)c;
    }
    field[n] = '\0';
    return 1;
}

static bool is_separator(int c) { return c == ' ' || c == '\t' || c == '\n'; }

// Reads the next word (a run of characters other than blanks, tabs and line ends), cut to
// the field. Returns 0, leaving the field alone, when the file has no more words.
static int read_word(DFILE *f, char *field, size_t size) {
    int c;
    do
        c = dos_fgetc(f);
    while (is_separator(c));
    if (c == EOF)
        return 0;
    size_t n = 0;
    for (; c != EOF && !is_separator(c); c = dos_fgetc(f)) {
        if (n + 1 < size)
            field[n++] = (char)c;
    }
    field[n] = '\0';
    return 1;
}

static void load_door_cfg(DFILE *f) {
    char line[LINE_SIZE];
    dos_cputs("\n\nReading data.");
    if (read_line(f, line, sizeof line))
        rt_strlcpy(bbs_type, line, sizeof bbs_type);
    dos_cputs(".");
    char *fields[] = {door_sys_path, bbs_name, sysop_name};
    for (char *field : fields) {
        if (read_line(f, line, sizeof line))
            rt_strlcpy(field, line, FIELD_SIZE);
        dos_cputs(".");
    }
    // The door takes the rate from the number at the start of line 5; so does this.
    if (read_line(f, line, sizeof line))
        locked_baud = rt_atol(line);
    dos_cputs(".");
}

static void load_settings(DFILE *f) {
    // Line 1 is the path's slot: when it holds nothing the words start on line 2.
    int c;
    do
        c = dos_fgetc(f);
    while (c == ' ' || c == '\t');
    if (c != '\n' && c != EOF) {
        dos_ungetc(c, f);
        read_word(f, WC_output_path, sizeof WC_output_path);
    }
    dos_cputs(".");
    for (int i = 0; i < FILTER_WORDS; i++) {
        read_word(f, profanity[i], sizeof profanity[i]);
        dos_cputs(".");
        if (profanity[i][0] == EMPTY_SLOT)
            profanity[i][0] = '\0';
    }
}

void load_files(void) {
    memset(profanity, 0, sizeof profanity);
    DFILE *cfg = dos_fopen(DOOR_CFG, "r");
    if (!cfg)
        dos_cputs("\nDOOR.CFG not created yet.");
    DFILE *dat = dos_fopen(SETTINGS_FILE, "r");
    if (!dat)
        dos_cputs("\nLUMRICK.DAT not created yet.");
    if (cfg) {
        load_door_cfg(cfg);
        dos_fclose(cfg);
    }
    if (dat) {
        load_settings(dat);
        dos_fclose(dat);
    }
}

bool save_files(void) {
    bool whole = true;
    DFILE *cfg = dos_fopen(DOOR_CFG, "w");
    if (!cfg) {
        dos_cputs("\nError writing to file DOOR.CFG");
        whole = false;
    }
    DFILE *dat = dos_fopen(SETTINGS_FILE, "w");
    if (!dat) {
        dos_cputs("\nError writing to file LUMRICK.CFG");
        whole = false;
    }
    // Each file replaces the old one only when it closes whole, so a failed write leaves the
    // old file in place; it is reported as a file that could not be written.
    if (dat) {
        dos_fprintf(dat, "%s\n", WC_output_path);
        for (int i = 0; i < FILTER_WORDS; i++) {
            if (profanity[i][0])
                dos_fprintf(dat, "%s\n", profanity[i]);
            else
                dos_fprintf(dat, "%c\n", EMPTY_SLOT);
        }
        if (dos_fclose(dat) == EOF) {
            dos_cputs("\nError writing to file LUMRICK.CFG");
            whole = false;
        }
    }
    if (cfg) {
        dos_fprintf(cfg, "%s\n%s\n%s\n%s\n%ld", bbs_type, door_sys_path, bbs_name, sysop_name,
                    (long)locked_baud);
        if (dos_fclose(cfg) == EOF) {
            dos_cputs("\nError writing to file DOOR.CFG");
            whole = false;
        }
    }
    return whole;
}

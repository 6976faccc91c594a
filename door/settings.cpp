/*
 * Splits a text file into words, and a word's position decides whether it becomes the path or a
 * filter word. load_settings opens and closes the file around read_settings, which clears both
 * globals before reading, so nothing from an earlier load survives.
 */
#include "door/settings.h"

#include "pc/dos/dosfile.h"
#include "pc/dos/rtlib.h"

#include <cstring>

char output_file[OUTPUT_FILE_SIZE];
char profanity[PROFANITY_WORDS][PROFANITY_SIZE];

static bool is_separator(int c) { return c == ' ' || c == '\t' || c == '\n'; }

void read_settings(DFILE *file) {
    std::memset(output_file, 0, sizeof output_file);
    std::memset(profanity, 0, sizeof profanity);

    char word[256];
    int slot = 0; // 0 the path, 1-20 the filter words
    bool on_first_line = true;
    int c = dos_fgetc(file);
    while (slot <= PROFANITY_WORDS) {
        while (is_separator(c)) {
            // A line end before the first word marks the path as missing: "\nfoo" leaves
            // output_file empty and puts foo in profanity[0].
            if (c == '\n')
                on_first_line = false;
            c = dos_fgetc(file);
        }
        if (c == EOF)
            break;
        // Nothing on the first line: the path's slot is empty.
        if (slot == 0 && !on_first_line)
            slot = 1;
        size_t len = 0;
        while (c != EOF && !is_separator(c)) {
            // Characters past 255 are read but dropped, so a long word's tail can't fill the next
            // slot.
            if (len < sizeof word - 1)
                word[len++] = (char)c;
            c = dos_fgetc(file);
        }
        word[len] = '\0';
        if (slot == 0)
            rt_strlcpy(output_file, word, sizeof output_file);
        else
            rt_strlcpy(profanity[slot - 1], word, sizeof profanity[slot - 1]);
        ++slot;
    }
}

int16_t load_settings(const char *name) {
    DFILE *file = dos_fopen(name, "r");
    if (!file)
        return 0;
    read_settings(file);
    dos_fclose(file);
    return 1;
}

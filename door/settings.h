// The door's settings file: the display file to publish into and the twenty filter words.
#ifndef DOOR_SETTINGS_H
#define DOOR_SETTINGS_H

#include <cstdint>

struct DFILE;

#define OUTPUT_FILE_SIZE 81 // 80 characters and a terminator
#define PROFANITY_WORDS  20
#define PROFANITY_SIZE   25 // 24 characters and a terminator

// The path of the BBS display file; empty when the settings name none.
extern char output_file[OUTPUT_FILE_SIZE];
// The filter words in file order; a slot the file does not fill is empty, a slot LUMRSET
// left without a word holds "~".
extern char profanity[PROFANITY_WORDS][PROFANITY_SIZE];

// Reads the settings from an open text file. Words are separated by blanks, tabs and line
// ends; the first is the path, the next twenty the filter words. An empty or blank first
// line is the path's slot left empty (LUMRSET writes it so), and the words then start on the
// next line. A longer word is read whole and cut to its slot.
void read_settings(DFILE *file);
// Opens name and reads it; 0 when it can't be opened (the settings are then left alone).
int16_t load_settings(const char *name);

#endif

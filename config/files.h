// Loading and saving door.cfg and lumrick.dat in the current directory.
#ifndef CONFIG_FILES_H
#define CONFIG_FILES_H

// Loads what exists, reporting a missing file and showing the progress dots.
void load_files(void);
// Writes both files; a file that can't be written is reported and the other still written.
// False when either could not be written whole.
bool save_files(void);

#endif

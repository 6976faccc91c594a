// The line and file helpers that the configuration reader and the drop-file readers stand on.
#ifndef KIT_READERS_H
#define KIT_READERS_H

#include <cstdint>

struct DFILE;

// Reads one line (at most size - 1 characters) into buffer and drops its line end; null at
// the end of the file. A longer line comes back in pieces, except that a line end directly
// after a full buffer is consumed with it.
char *TDReadLine(DFILE *file, char *buffer, int16_t size);
// The next line of gfile in gline; ends the program when there is none.
char *TDNextLine(void);
int16_t TDFileExists(const char *name);
void TDTrim(char *text);
// Bounded copy into a text field of the call record (cuts a longer value).
void td_copy(char *field, const char *value, int size);

// The fatal start-up error: prints the message on DOS standard output and exits with 1.
[[noreturn]] void td_fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif

// Publication: the last confirmed quote written into the BBS display file, which the BBS
// shows to every later caller.
#ifndef DOOR_PUBLISH_H
#define DOOR_PUBLISH_H

#include <cstdint>

#define HEADER_TEMPLATE "header.bbs"

// Writes the display file path from the template header (its lines that end in a line
// end; nothing when it can't be opened), the colour code of color, the lines of quote up to
// the first that begins with "~", the signature with author and date, and the trailer.
// A path ending in .ANS (any case) gets ANSI colour sequences in place of the colour codes,
// the header's "@XY@" codes among them, and no @PAUSE@. 0, or -1 when the file couldn't be
// written (the old one then stays whole).
int16_t write_display_file(const char *path, const char *header, const char *author);
// Publishes the last confirmed quote into output_file for the caller, or tells the caller
// that it couldn't.
void publish_quote(void);

#endif

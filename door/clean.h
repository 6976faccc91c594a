// What may go into the shared quote. Text a caller types reaches every later caller through
// the display file, which the BBS interprets, so it is cleaned before it is stored.
#ifndef DOOR_CLEAN_H
#define DOOR_CLEAN_H

// Cuts text at its first LF, then removes the control characters (0-31 and 127: no escape
// sequences for other callers' terminals) and "@" (the display language's code marker).
void clean_text(char *text);

#endif

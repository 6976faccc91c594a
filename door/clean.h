// What may go into the shared quote. Text a caller types reaches every later caller through
// the display file, which the BBS interprets, so it is cleaned before it is stored.
#ifndef DOOR_CLEAN_H
#define DOOR_CLEAN_H

// Cuts text at its first LF and removes the control characters (0-31 and 127: no escape
// sequences for other callers' terminals). What the caller typed stays, "@" and "|"
// included, except the one character that would make a display code of it: the opening "@"
// of "@NAME@" (a name of letters, digits, "_", ":", ".", "-" and "|") and the "|" of a pipe
// code, "|" and two letters, digits or "#" ("|12", "|CL", "|#1"), removed until no code is
// left.
void clean_text(char *text);

#endif

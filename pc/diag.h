// The sysop's diagnostics: one line for each time the machine drops output, refuses a file
// or ends a call for a reason the sysop should know. Never on the caller's line.
#ifndef PC_DIAG_H
#define PC_DIAG_H

// One line, formatted as printf does; a line end is added.
void pc_diagnostic(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif

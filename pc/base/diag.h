// The sysop's diagnostics: one line for each time the machine drops output, refuses a file
// or ends a call for a reason the sysop should know. Never on the caller's line.
//
// Where they go: to the file PC_LOG names, if any; with no console (PC_CONSOLE other than
// auto, as under a BBS) also to the system log under the program's name. On the host's
// streams: with no console and a caller's line set on standard input and output (a port set
// to stdio, as COM1 is by default), both streams are the caller's, whether a terminal, a
// socket or pipes (a BBS relays them all), so nothing goes to either, from the start on,
// before the line has taken them. Otherwise, when standard output is a terminal or a socket,
// it is the caller's, so nothing goes there, and standard error gets them only when it is
// another file than standard output; and when it is a pipe or a file, standard error gets
// them unless it is a terminal. Logs are UTF-8, one entry a line.
#ifndef PC_BASE_DIAG_H
#define PC_BASE_DIAG_H

#include <cstddef>
#include <string>

// One line, formatted as printf does; a line end is added.
void pc_diagnostic(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Machine side. Set up at boot, before anything is reported: program names the program in
// the system log, log_path (empty: none) is opened for appending by the sysop's file rule
// (host_sysop_append: a regular file or a character device, links only where no one else
// could have planted them). callers_stdio: a caller's line is set on standard input and
// output. False with the reason when the log file can't be taken.
bool diag_setup(const char *program, const std::string &log_path, bool no_console, bool callers_stdio,
                std::string *error);
// With no console: what the program writes to DOS standard output, CP437 bytes, taken line by
// line into the logs. True when standard output is the caller's, so the bytes go nowhere else
// (they have gone to standard error already when that is another file, not the caller's).
bool diag_sysop_output(const char *bytes, size_t n);
// A refusal at start-up (a setting, a line that cannot be opened): one line, wherever the
// sysop may look, before the program ends with code 1. The setup may not have been made.
void diag_refusal(const char *program, const std::string &line, bool no_console, bool callers_stdio,
                  const std::string &log_path);
// Tests: back to no setup.
void diag_reset(void);

#endif

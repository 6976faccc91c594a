// The host's own options of every program on the machine, --version and --help, each only as
// the one argument (a DOS file name never starts with "--"). They are answered before the
// machine is built, so they work whatever the PC_* settings say and touch no terminal.
#ifndef PC_CLI_H
#define PC_CLI_H

#include <cstdio>
#include <string>

struct pc_setting_info;

struct pc_program_info {
    const char *name;  // the command, e.g. "lumgate"
    const char *about; // one line: what the program is
    const char *usage; // the command lines, each "  name ARGS   what it does\n"
    const char *notes; // what the arguments are and where to run it, lines ending in '\n'
    bool has_callers;  // it talks to a caller on its ports (see pc_boot)
};

// Each program on the machine defines its own.
extern const pc_program_info pc_program;

// -1 when argv is not exactly {program, "--version"} or {program, "--help"}; otherwise
// writes the answer to out and gives the exit code (0, or 1 when the answer could not be
// written).
int pc_cli_answer(int argc, char **argv, const pc_program_info &info, FILE *out);

// One setting's line in --help: its name, what it is and its default, within 80 columns.
std::string pc_cli_setting_line(const pc_setting_info &info);

#endif

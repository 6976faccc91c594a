/*
 * Matches the single argument exactly and builds the reply from the pc_program_info strings, so
 * the layout is shared and a program supplies just its texts. Nothing is kept between calls.
 */
#include "pc/cli.h"

#include <cstring>
#include <string>

#ifndef LUMRICK_VERSION
#define LUMRICK_VERSION "unknown"
#endif

int pc_cli_answer(int argc, char **argv, const pc_program_info &info, FILE *out) {
    if (argc != 2 || !argv[1])
        return -1;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::fprintf(out, "%s (Lumrick) %s\n", info.name, LUMRICK_VERSION);
    } else if (std::strcmp(argv[1], "--help") == 0) {
        std::string help = std::string(info.name) + " --help",
                    version = std::string(info.name) + " --version";
        std::fprintf(out,
                     "%s: %s\n\nUsage:\n%s"
                     "  %-24sshow this help and exit\n"
                     "  %-24sshow the version and exit\n\n%s%s"
                     "The machine it runs on is set up through PC_* settings (serial lines,\n"
                     "drives, console, clock), as environment variables or as leading\n"
                     "arguments PC_NAME=value before the program's own; see %s(1).\n",
                     info.name, info.about, info.usage, help.c_str(), version.c_str(), info.notes,
                     *info.notes ? "\n" : "", info.name);
    } else {
        return -1;
    }
    // Buffered output may fail only when it is written out, so the exit code is settled after
    // fflush; ferror also catches a failure in the fprintf before it.
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

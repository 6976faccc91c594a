/*
 * Answers a lone --version or --help on the stream it is given and leaves every other command line
 * to the caller. The settings part of the help is built from pc_setting_table, one line a row, so
 * a new row shows up without a change here.
 */
#include "pc/cli.h"

#include <cstring>
#include <string>

#include "pc/base/settings.h"

#ifndef LUMRICK_VERSION
#define LUMRICK_VERSION "unknown"
#endif

std::string pc_cli_setting_line(const pc_setting_info &info) {
    // A family as PC_COM1..4, so that the widest name leaves the line its room.
    std::string name = settings_name(info, 0);
    // Only a family has first set; a single setting keeps its bare name.
    if (info.first)
        name += std::string("..") + info.last;
    // PC_COM1..4 is 10 characters and gets 6 spaces; a name of 16 or more still gets one.
    std::string line = "  " + name + std::string(name.size() < 16 ? 16 - name.size() : 1, ' ') + info.help;
    line += " (default ";
    for (const char *p = info.default_text; *p; ++p)
        if (*p != '`')
            line += *p;
    return line + ")";
}

int pc_cli_answer(int argc, char **argv, const pc_program_info &info, FILE *out) {
    // -1 means not answered, so the program should go on; 0 and 1 are exit codes.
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
                     "The machine it runs on is set up through these settings (see %s(1)), as\n"
                     "environment variables or as leading arguments PC_NAME=value before the\n"
                     "program's own; an empty value is refused (leave the setting out instead):\n",
                     info.name, info.about, info.usage, help.c_str(), version.c_str(), info.notes,
                     *info.notes ? "\n" : "", info.name);
        for (int i = 0; i < pc_setting_count; ++i)
            std::fprintf(out, "%s\n", pc_cli_setting_line(pc_setting_table[i]).c_str());
    } else {
        return -1;
    }
    // Output may sit in the buffer until the flush, so a failed write may only show here.
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

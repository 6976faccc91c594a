// lumspy: the sysop's screen of a door that runs headless (PC_CONSOLE=socket:PATH).
#include <cstdio>
#include <cstring>

#include "spy/spy.h"

#ifndef LUMRICK_VERSION
// Turns the command line into one call of a look or the live view, whose result becomes the exit
// code. Help and version are answered here without touching a door. This fallback applies when the
// build defines no version.
#define LUMRICK_VERSION "unknown"
#endif

namespace {

// The detach key named here is set by SPY_DETACH_CHAR and SPY_DETACH_SCAN in spy/spy.h; change
// them together.
const char help[] =
    "lumspy: the sysop's screen of a door that runs headless; Ctrl+] detaches\n"
    "\n"
    "Usage:\n"
    "  lumspy PATH             show the door's screen and status bar live; your keys are the\n"
    "                          door's local keyboard (Home, F6, F7, F9, F10 chat)\n"
    "  lumspy --watch PATH     only look: another viewer may hold the keyboard\n"
    "  lumspy --list DIR       the live doors' sockets in DIR and what their status bars show\n"
    "  lumspy --dump PATH      the door's screen now as text and attributes, then exit\n"
    "  lumspy --help           show this help and exit\n"
    "  lumspy --version        show the version and exit\n"
    "\n"
    "PATH is the socket the door was started with (PC_CONSOLE=socket:PATH); only the door's\n"
    "own user and members of the group it names may attach. Attaching and detaching change\n"
    "nothing on the caller's line. See lumspy(1).\n";

// Exit code 2 marks a wrong command line, apart from the 1 that a failed look returns.
int usage() {
    std::fprintf(stderr, "lumspy: give the door's socket, or --list DIR (see lumspy --help)\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(help, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("lumspy (Lumrick) %s\n", LUMRICK_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0)
        return spy_list(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--dump") == 0)
        return spy_dump(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--watch") == 0)
        return spy_view(argv[2], true);
    // A lone option such as --list without its DIR must not be taken for a path, so a socket whose
    // name starts with a dash is given as ./-name.
    if (argc == 2 && argv[1][0] != '-')
        return spy_view(argv[1], false);
    return usage();
}

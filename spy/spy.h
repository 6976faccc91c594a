// lumspy: the sysop's screen of a door that runs headless, attached over the door's socket.
#ifndef SPY_SPY_H
#define SPY_SPY_H

#include <string>

#define SPY_ATTACH_MS 5000 // the door's answer and first screen come within this
#define SPY_LIST_MS   2000 // the same for each door of a list, which should come quickly
// The detach key, Ctrl+], as the PC keyboard reports it.
#define SPY_DETACH_CHAR 0x1D
#define SPY_DETACH_SCAN 0x1B

// The live view, holding the keyboard unless watch; the exit code.
int spy_view(const char *path, bool watch);
// The door's screen now, as the door's screen dump has it, on standard output.
int spy_dump(const char *path);
// The live doors' sockets in dir, each with what its status bar shows now.
int spy_list(const char *dir);

#endif

// lumspy's end of a door's screen socket: attaching, the screens and the end the door sends,
// and the keys sent back.
#ifndef SPY_LINK_H
#define SPY_LINK_H

#include <cstdint>
#include <string>

#include "pc/host/host.h"

struct spy_link {
    int fd = -1;
    std::string in;
    uint8_t cells[HOST_SCREEN_BYTES] = {};
    host_screen screen = {cells, 0, 0, false, false};
    bool have_screen = false;
    bool holds = false; // this viewer holds the door's keyboard
};

// Connects to the socket at path and attaches (mode WIRE_MODE_KEYS or WIRE_MODE_WATCH). False
// with what went wrong, for the sysop, in why; *not_running when no door listens there.
bool spy_attach(const char *path, int mode, int timeout_ms, spy_link *link, std::string *why,
                bool *not_running = nullptr);

enum spy_event { SPY_NOTHING, SPY_SCREEN, SPY_ENDED, SPY_GONE };
// Takes in what the door sent, waiting at most timeout_ms for something (0: what is there).
// The latest screen lands in link->screen.
spy_event spy_read(spy_link *link, int timeout_ms);
// Waits until the first screen has come; false when it did not.
bool spy_first_screen(spy_link *link, int timeout_ms);
// Sends one key as typed on the door's local keyboard; false when the door is gone.
bool spy_send_key(spy_link *link, host_pc_key key);
void spy_close(spy_link *link);

#endif

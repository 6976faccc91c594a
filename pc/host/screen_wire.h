// The wire between a door and the sysop's viewers (lumspy) on a Unix-domain socket.
//
// Every message is a type byte, the body's length in two bytes (low byte first) and the
// body. This framing and the hello never change; what follows the hello may change with the
// version, which each side checks in the other's hello before anything else.
//
// Door to viewer: HELLO, then ATTACHED or REFUSED, then SCREEN whenever the screen changed
// (only the latest: a slow viewer sees fewer screens, never a queue of old ones) and ENDED
// when the program ends. Viewer to door: HELLO, then KEY for each key, if it holds the
// keyboard.
#ifndef PC_HOST_SCREEN_WIRE_H
#define PC_HOST_SCREEN_WIRE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/host/host.h"

#define WIRE_VERSION  1
#define WIRE_MAX_BODY 8192

enum wire_type : uint8_t {
    WIRE_HELLO = 'H',    // "LUMSCRN", the version (two bytes); a viewer's adds its mode
    WIRE_ATTACHED = 'A', // one byte: 1 the viewer holds the keyboard, 0 it watches
    WIRE_REFUSED = 'R',  // why, as text for the sysop
    WIRE_SCREEN = 'S',   // the cells, cursor row, cursor column, flags (WIRE_CURSOR_ON, WIRE_MONO)
    WIRE_ENDED = 'E',    // the program ended: the call is over
    WIRE_KEY = 'K',      // character, scan code
};
#define WIRE_CURSOR_ON 0x01
#define WIRE_MONO      0x02

// A viewer's mode in its hello.
#define WIRE_MODE_WATCH 0 // only looks
#define WIRE_MODE_KEYS  1 // wants the keyboard

struct wire_message {
    uint8_t type = 0;
    std::string body;
};

// Appends one message to out.
void wire_put(std::string &out, uint8_t type, const std::string &body = std::string());
// Takes one whole message off the front of in. False when there is none yet; then *broken
// tells whether what is there can never become one (a body over WIRE_MAX_BODY).
bool wire_take(std::string &in, wire_message *message, bool *broken);

// A hello's body (mode -1: the door's, without one).
std::string wire_hello(int version, int mode);
// Reads a hello's body: false when it is not one at all (another program on the socket).
bool wire_read_hello(const std::string &body, int *version, int *mode);

// A screen's body, and the screen read back from one into cells (HOST_SCREEN_BYTES).
std::string wire_screen(const host_screen &screen);
bool wire_read_screen(const std::string &body, uint8_t *cells, host_screen *screen);

#endif

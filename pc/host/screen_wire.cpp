// The wire between a door and its viewers: framing, hello and screen bodies.
#include "pc/host/screen_wire.h"

#include <cstring>

namespace {

const char magic[] = "LUMSCRN";
constexpr size_t MAGIC_LEN = sizeof magic - 1;

} // namespace

// A body over WIRE_MAX_BODY is cut to that size, so the length sent always passes the check in
// wire_take. A length of 8192 (0x2000) goes out as 00 20.
void wire_put(std::string &out, uint8_t type, const std::string &body) {
    size_t n = body.size() > WIRE_MAX_BODY ? WIRE_MAX_BODY : body.size();
    out += (char)type;
    out += (char)(n & 0xFF);
    out += (char)(n >> 8);
    out.append(body, 0, n);
}

bool wire_take(std::string &in, wire_message *message, bool *broken) {
    *broken = false;
    if (in.size() < 3)
        return false;
    // Each byte goes through uint8_t first, since a signed char of 0x80 or more would extend its
    // sign into the higher bits.
    size_t n = (uint8_t)in[1] | (size_t)(uint8_t)in[2] << 8;
    // Tested before the body has arrived: the header alone condemns the stream, and the caller
    // need not gather up to 65535 bytes first.
    if (n > WIRE_MAX_BODY) {
        *broken = true;
        return false;
    }
    // Nothing has been removed yet, so the caller can append more bytes and try again.
    if (in.size() < 3 + n)
        return false;
    message->type = (uint8_t)in[0];
    message->body.assign(in, 3, n);
    in.erase(0, 3 + n);
    return true;
}

std::string wire_hello(int version, int mode) {
    std::string body(magic, MAGIC_LEN);
    body += (char)(version & 0xFF);
    body += (char)((version >> 8) & 0xFF);
    if (mode >= 0)
        body += (char)mode;
    return body;
}

bool wire_read_hello(const std::string &body, int *version, int *mode) {
    // Only a minimum length is required; bytes after the mode are ignored.
    if (body.size() < MAGIC_LEN + 2 || body.compare(0, MAGIC_LEN, magic) != 0)
        return false;
    *version = (uint8_t)body[MAGIC_LEN] | (uint8_t)body[MAGIC_LEN + 1] << 8;
    *mode = body.size() > MAGIC_LEN + 2 ? (uint8_t)body[MAGIC_LEN + 2] : -1;
    return true;
}

std::string wire_screen(const host_screen &screen) {
    std::string body((const char *)screen.cells, HOST_SCREEN_BYTES);
    body += (char)(uint8_t)screen.cursor_y;
    body += (char)(uint8_t)screen.cursor_x;
    body += (char)((screen.cursor_on ? WIRE_CURSOR_ON : 0) | (screen.mono ? WIRE_MONO : 0));
    return body;
}

bool wire_read_screen(const std::string &body, uint8_t *cells, host_screen *screen) {
    if (body.size() != HOST_SCREEN_BYTES + 3)
        return false;
    std::memcpy(cells, body.data(), HOST_SCREEN_BYTES);
    const uint8_t *tail = (const uint8_t *)body.data() + HOST_SCREEN_BYTES;
    // The screen borrows the caller's buffer, which must outlive its use.
    screen->cells = cells;
    screen->cursor_y = tail[0];
    screen->cursor_x = tail[1];
    screen->cursor_on = (tail[2] & WIRE_CURSOR_ON) != 0;
    screen->mono = (tail[2] & WIRE_MONO) != 0;
    return true;
}

// A caller on a UTF-8 terminal: what the program sends (CP437) goes out as UTF-8, and what
// the caller types in UTF-8 comes in as the CP437 byte, so that the program sees the same
// bytes as from a PC terminal. Pure state machines: the state survives between calls, so a
// character or a sequence split across two reads is taken whole.
#ifndef PC_HOST_UTF8_CODEC_H
#define PC_HOST_UTF8_CODEC_H

#include <cstddef>
#include <cstdint>
#include <string>

// CP437 out: every byte from 80h up becomes the UTF-8 of its character. Control bytes and
// the rest of ASCII go out as they are, and with them every escape sequence, whose bytes are
// all ASCII.
void utf8_encode_cp437(const uint8_t *in, size_t count, std::string *out);

// UTF-8 in: a character that CP437 has from 80h up becomes that byte, any other non-ASCII
// character '?'. Bytes that are not valid UTF-8 pass through unchanged; an incomplete
// character waits for its next byte.
struct utf8_decoder {
    uint8_t seq[4] = {0, 0, 0, 0};
    int have = 0; // bytes of the character so far
    int need = 0; // its whole length
};
void utf8_decode_cp437(utf8_decoder *d, const uint8_t *in, size_t count, std::string *out);
// The CP437 byte (80h-FFh) of a character, or 0 when CP437 has none there.
uint8_t cp437_from_unicode(uint32_t c);

// Telling a UTF-8 terminal from a CP437 one at the start of a call: from the first column,
// a two-byte UTF-8 character and a cursor-position request. A UTF-8 terminal shows one
// character and reports column 2; a CP437 terminal shows two. The cleanup blanks them again.
std::string utf8_probe_request(void);
std::string utf8_probe_cleanup(void);

// The caller's input at the start of the call. Until the answer decides, every byte is held
// back; the first cursor-position report (ESC [ row ; col R) is taken out and decides, and
// the held bytes follow it to out. After giving up (no answer in time: CP437) the bytes go
// to out at once, but a report that comes late is still taken out, until released.
enum utf8_probe_result { UTF8_PROBE_WAITING, UTF8_PROBE_UTF8, UTF8_PROBE_CP437 };
struct utf8_probe {
    utf8_probe_result result = UTF8_PROBE_WAITING;
    bool looking = true; // a report is still to be taken out
    int state = 0;       // where in a report the scanner is
    int row = 0, col = 0;
    std::string held;  // input held back until the answer decides
    std::string match; // the bytes of what may be a report
};
// Bytes for the program go to out, in order, once the answer has decided; the caller
// decodes them as result says.
void utf8_probe_take(utf8_probe *p, const uint8_t *in, size_t count, std::string *out);
void utf8_probe_give_up(utf8_probe *p, std::string *out);
// Stops looking for a report: what looked like the start of one goes to out.
void utf8_probe_release(utf8_probe *p, std::string *out);

#endif

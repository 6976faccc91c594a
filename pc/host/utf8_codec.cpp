// UTF-8 for callers whose terminal speaks it, and the question that tells their terminal apart.
#include "pc/host/utf8_codec.h"

#include "pc/host/host.h"

#define ESC 0x1B

namespace {

// Whether b may follow the bytes of an incomplete character: the second byte is narrowed
// so that no character has two encodings and none is a surrogate or beyond U+10FFFF.
bool continues(const utf8_decoder *d, uint8_t b) {
    if (d->have == 1) {
        switch (d->seq[0]) {
        case 0xE0: return b >= 0xA0 && b <= 0xBF;
        case 0xED: return b >= 0x80 && b <= 0x9F;
        case 0xF0: return b >= 0x90 && b <= 0xBF;
        case 0xF4: return b >= 0x80 && b <= 0x8F;
        }
    }
    return b >= 0x80 && b <= 0xBF;
}

int length_of(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0; // ASCII, a stray continuation byte, or never a lead
}

uint32_t code_point(const utf8_decoder *d) {
    static const uint8_t lead_bits[5] = {0, 0, 0x1F, 0x0F, 0x07};
    uint32_t c = d->seq[0] & lead_bits[d->need];
    for (int i = 1; i < d->need; i++)
        c = (c << 6) | (d->seq[i] & 0x3F);
    return c;
}

void emit(utf8_probe *p, char c, std::string *out) {
    if (p->result == UTF8_PROBE_WAITING)
        p->held += c;
    else
        *out += c;
}

void report(utf8_probe *p, std::string *out) {
    p->looking = false;
    p->state = 0;
    p->match.clear();
    if (p->result != UTF8_PROBE_WAITING)
        return; // the late answer to a question given up on
    p->result = p->col == 2 ? UTF8_PROBE_UTF8 : UTF8_PROBE_CP437;
    *out += p->held;
    p->held.clear();
}

} // namespace

void utf8_encode_cp437(const uint8_t *in, size_t count, std::string *out) {
    char utf8[4];
    for (size_t i = 0; i < count; i++) {
        if (in[i] < 0x80)
            *out += (char)in[i];
        else
            out->append(utf8, (size_t)utf8_encode(cp437_to_unicode(in[i]), utf8));
    }
}

void utf8_decode_cp437(utf8_decoder *d, const uint8_t *in, size_t count, std::string *out) {
    for (size_t i = 0; i < count; i++) {
        uint8_t b = in[i];
        if (d->have > 0) {
            if (continues(d, b)) {
                d->seq[d->have++] = b;
                if (d->have == d->need) {
                    uint8_t c = cp437_from_unicode(code_point(d));
                    *out += c ? (char)c : '?';
                    d->have = d->need = 0;
                }
                continue;
            }
            // Not UTF-8 after all: what was taken for a character's start goes on as it is.
            out->append((const char *)d->seq, (size_t)d->have);
            d->have = d->need = 0;
        }
        int need = length_of(b);
        if (need == 0) {
            *out += (char)b;
            continue;
        }
        d->seq[0] = b;
        d->have = 1;
        d->need = need;
    }
}

std::string utf8_probe_request(void) { return "\r\xC3\xA9\x1b[6n"; }

std::string utf8_probe_cleanup(void) { return "\r  \r"; }

void utf8_probe_take(utf8_probe *p, const uint8_t *in, size_t count, std::string *out) {
    const int MAX_NUMBER = 9999;
    // A report is at most ESC [ row ; col R with a few digits each; anything longer is
    // input, not held on to while it grows.
    const size_t MAX_MATCH = 16;
    for (size_t i = 0; i < count; i++) {
        uint8_t b = in[i];
        if (!p->looking) {
            emit(p, (char)b, out);
            continue;
        }
        bool taken = true;
        switch (p->state) {
        case 0: /* outside a report */
            taken = b == ESC;
            if (taken)
                p->state = 1;
            break;
        case 1: /* ESC */
            taken = b == '[';
            if (taken) {
                p->state = 2;
                p->row = p->col = 0;
            }
            break;
        case 2: /* CSI row */
            if (b >= '0' && b <= '9')
                p->row = p->row < MAX_NUMBER ? p->row * 10 + (b - '0') : p->row;
            else if (b == ';')
                p->state = 3;
            else
                taken = false;
            break;
        case 3: /* CSI row ; col */
            if (b >= '0' && b <= '9') {
                p->col = p->col < MAX_NUMBER ? p->col * 10 + (b - '0') : p->col;
            } else if (b == 'R') { /* CPR: cursor position report */
                report(p, out);
                continue;
            } else {
                taken = false;
            }
            break;
        }
        if (taken && p->match.size() >= MAX_MATCH)
            taken = false;
        if (taken) {
            p->match += (char)b;
            continue;
        }
        // Not a report: what was held as its start is input, and so is this byte, which may
        // begin a report of its own.
        std::string was = p->match;
        p->match.clear();
        bool restart = p->state != 0 && b == ESC;
        p->state = 0;
        for (char c : was)
            emit(p, c, out);
        if (restart) {
            p->state = 1;
            p->match += (char)b;
        } else {
            emit(p, (char)b, out);
        }
    }
}

void utf8_probe_give_up(utf8_probe *p, std::string *out) {
    if (p->result != UTF8_PROBE_WAITING)
        return;
    p->result = UTF8_PROBE_CP437;
    *out += p->held;
    p->held.clear();
}

void utf8_probe_release(utf8_probe *p, std::string *out) {
    utf8_probe_give_up(p, out);
    if (!p->looking)
        return;
    p->looking = false;
    p->state = 0;
    *out += p->match;
    p->match.clear();
}

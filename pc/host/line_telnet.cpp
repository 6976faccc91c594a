// Telnet for a caller's client: we echo and want character mode; every other option the
// client offers or asks for is refused once, and never answered again, so negotiation can
// never loop and a client repeating a request gets nothing more back.
#include "pc/host/serial_lines.h"

namespace {

enum { TS_DATA, TS_IAC, TS_OPTION, TS_SB, TS_SB_IAC };

void put_command(std::string *reply, uint8_t command, uint8_t option) {
    reply->push_back((char)TELNET_IAC);
    reply->push_back((char)command);
    reply->push_back((char)option);
}

void data_byte(telnet_state *t, uint8_t b, std::string *data) {
    if (t->after_cr && (b == 0 || b == '\n')) {
        t->after_cr = false;
        return;
    }
    t->after_cr = b == '\r';
    data->push_back((char)b);
}

// Marks an option refused; false when it had been refused already.
bool refuse_once(uint8_t *bits, uint8_t option) {
    uint8_t bit = (uint8_t)(1u << (option & 7));
    if (bits[option >> 3] & bit)
        return false;
    bits[option >> 3] |= bit;
    return true;
}

// The client asks us to do (or stop doing) an option.
void on_do(telnet_state *t, bool enable, uint8_t option, std::string *reply) {
    bool *on = option == TELNET_OPT_ECHO ? &t->we_echo : option == TELNET_OPT_SGA ? &t->we_sga : nullptr;
    bool *asked = option == TELNET_OPT_ECHO  ? &t->ask_echo
                  : option == TELNET_OPT_SGA ? &t->ask_we_sga
                                             : nullptr;
    if (!on) {
        if (enable && refuse_once(t->refused_do, option))
            put_command(reply, TELNET_WONT, option);
        return;
    }
    if (enable && !*on)
        put_command(reply, TELNET_WILL, option);
    else if (!enable && *on && !*asked)
        put_command(reply, TELNET_WONT, option);
    *on = enable;
    *asked = false;
}

// The client offers (or stops) an option on its side.
void on_will(telnet_state *t, bool enable, uint8_t option, std::string *reply) {
    if (option != TELNET_OPT_SGA) {
        if (enable && refuse_once(t->refused_will, option))
            put_command(reply, TELNET_DONT, option);
        return;
    }
    if (enable && !t->they_sga)
        put_command(reply, TELNET_DO, option);
    else if (!enable && t->they_sga && !t->ask_they_sga)
        put_command(reply, TELNET_DONT, option);
    t->they_sga = enable;
    t->ask_they_sga = false;
}

} // namespace

void telnet_init(telnet_state *t, bool telnet) {
    *t = telnet_state();
    t->telnet = telnet;
}

std::string telnet_greeting(void) {
    std::string s;
    put_command(&s, TELNET_WILL, TELNET_OPT_ECHO);
    put_command(&s, TELNET_WILL, TELNET_OPT_SGA);
    put_command(&s, TELNET_DO, TELNET_OPT_SGA);
    return s;
}

void telnet_decode(telnet_state *t, const uint8_t *in, size_t count, std::string *data, std::string *reply) {
    for (size_t i = 0; i < count; i++) {
        uint8_t b = in[i];
        if (!t->telnet) {
            data_byte(t, b, data);
            continue;
        }
        switch (t->state) {
        case TS_DATA:
            if (b == TELNET_IAC)
                t->state = TS_IAC;
            else
                data_byte(t, b, data);
            break;
        case TS_IAC:
            if (b == TELNET_IAC) {
                data_byte(t, b, data); /* IAC IAC: a data byte 0xFF */
                t->state = TS_DATA;
            } else if (b == TELNET_SB) {
                t->state = TS_SB;
                t->sb_length = 0;
            } else if (b >= TELNET_WILL) {
                t->command = b;
                t->state = TS_OPTION;
            } else {
                t->state = TS_DATA; /* NOP, GA, AYT, ... : removed */
            }
            break;
        case TS_OPTION:
            switch (t->command) {
            case TELNET_DO: on_do(t, true, b, reply); break;
            case TELNET_DONT: on_do(t, false, b, reply); break;
            case TELNET_WILL: on_will(t, true, b, reply); break;
            default: on_will(t, false, b, reply); break;
            }
            t->state = TS_DATA;
            break;
        case TS_SB:
            if (b == TELNET_IAC)
                t->state = TS_SB_IAC;
            else if (++t->sb_length > TELNET_SB_LIMIT)
                t->state = TS_DATA; // no end is coming: cut it
            break;
        case TS_SB_IAC:
            // IAC SE ends the subnegotiation; IAC IAC is a 0xFF inside it; anything else
            // after an IAC is a broken subnegotiation, which ends it too.
            if (b == TELNET_SE)
                t->state = TS_DATA;
            else if (b == TELNET_IAC)
                t->state = ++t->sb_length > TELNET_SB_LIMIT ? TS_DATA : TS_SB;
            else
                t->state = TS_DATA;
            break;
        }
    }
}

void telnet_encode(const uint8_t *in, size_t count, std::string *out) {
    for (size_t i = 0; i < count; i++) {
        out->push_back((char)in[i]);
        if (in[i] == TELNET_IAC)
            out->push_back((char)TELNET_IAC);
    }
}

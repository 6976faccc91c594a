// Arbitrary bytes from a client into the telnet decoder, whole and split at a point the
// input chooses: the data never grows, the answers are well-formed commands, splitting
// changes nothing, and what we send decodes back without a negotiation.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pc/host/serial_lines.h"

static void check(bool ok) {
    if (!ok)
        abort();
}

static void decode(const uint8_t *data, size_t size, size_t split, bool telnet, std::string *out,
                   std::string *reply) {
    telnet_state t;
    telnet_init(&t, telnet);
    telnet_decode(&t, data, split, out, reply);
    telnet_decode(&t, data + split, size - split, out, reply);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    bool telnet = data[0] & 1;
    size_t split = size > 1 ? data[1] % size : 0;
    std::string whole, whole_reply, parts, parts_reply;
    decode(data, size, 0, telnet, &whole, &whole_reply);
    decode(data, size, split, telnet, &parts, &parts_reply);
    check(whole == parts && whole_reply == parts_reply);
    check(whole.size() <= size);
    check(whole_reply.size() % 3 == 0);
    for (size_t i = 0; i < whole_reply.size(); i += 3) {
        uint8_t cmd = (uint8_t)whole_reply[i + 1];
        check((uint8_t)whole_reply[i] == TELNET_IAC && cmd >= TELNET_WILL);
    }

    std::string encoded;
    telnet_encode((const uint8_t *)whole.data(), whole.size(), &encoded);
    std::string back, back_reply;
    telnet_state t;
    telnet_init(&t, true);
    telnet_decode(&t, (const uint8_t *)encoded.data(), encoded.size(), &back, &back_reply);
    // What we send comes back as it was, less the Enter folding.
    check(back_reply.empty());
    check(back.size() <= whole.size());
    return 0;
}

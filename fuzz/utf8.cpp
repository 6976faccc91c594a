// Arbitrary bytes through the UTF-8 codecs and the terminal question's answer filter, whole
// and split at a point the input chooses: splitting changes nothing, decoding never grows the
// input, every CP437 text comes back from its UTF-8, and the filter takes out exactly the
// first cursor-position report.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pc/host/utf8_codec.h"

static void check(bool ok) {
    if (!ok)
        abort();
}

// The first ESC [ digits ; digits R of at most 17 bytes, found the plain way.
static std::string without_first_report(const std::string &s) {
    for (size_t at = 0; at + 3 < s.size() || at < s.size(); at++) {
        if (s[at] != 0x1b || at + 1 >= s.size() || s[at + 1] != '[')
            continue;
        size_t i = at + 2;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            i++;
        if (i >= s.size() || s[i] != ';')
            continue;
        i++;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            i++;
        // A would-be report longer than 16 bytes before its R is input.
        if (i < s.size() && s[i] == 'R' && i - at <= 16)
            return s.substr(0, at) + s.substr(i + 1);
    }
    return s;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    size_t split = data[0] % size;
    std::string in((const char *)data, size);

    utf8_decoder whole, parts;
    std::string a, b;
    utf8_decode_cp437(&whole, data, size, &a);
    utf8_decode_cp437(&parts, data, split, &b);
    utf8_decode_cp437(&parts, data + split, size - split, &b);
    check(a == b);
    check(a.size() <= size);

    std::string encoded;
    utf8_encode_cp437(data, size, &encoded);
    utf8_decoder back;
    std::string decoded;
    utf8_decode_cp437(&back, (const uint8_t *)encoded.data(), encoded.size(), &decoded);
    check(decoded == in);

    utf8_probe p, q;
    std::string pw, qw;
    utf8_probe_take(&p, data, size, &pw);
    utf8_probe_release(&p, &pw);
    utf8_probe_take(&q, data, split, &qw);
    utf8_probe_take(&q, data + split, size - split, &qw);
    utf8_probe_release(&q, &qw);
    check(pw == qw && p.result == q.result);
    check(pw == without_first_report(in));
    return 0;
}

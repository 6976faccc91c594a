// A caller on a UTF-8 terminal: the codecs between the program's CP437 and the caller's UTF-8,
// and the question that tells the caller's terminal apart, as tables, each row whole and split
// into single bytes.
#include <gtest/gtest.h>

#include <string>

#include "pc/host/utf8_codec.h"

namespace {

// Strings go through the CP437 encoder, the decoder and the terminal probe, and the collected
// output is compared with tables. The encode and decode helpers each wrap one codec run; decode
// can also feed its input a byte at a time, to show that the result does not depend on where the
// line cuts the stream. For the probe, run_probe keeps a fixed order of calls: input, giving up if
// the row asks for it, more input, release. Decoder and probe both carry state from call to call,
// so each run gets a new one.
struct row {
    const char *name;
    std::string in;
    std::string out;
};

std::string encode(const std::string &in) {
    std::string out;
    utf8_encode_cp437((const uint8_t *)in.data(), in.size(), &out);
    return out;
}

// One decoder serves the whole run because a character may be split between calls: of C3 A9 the
// first byte has to wait in it until the second turns the pair into 82h.
std::string decode(const std::string &in, bool bytewise) {
    utf8_decoder d;
    std::string out;
    if (!bytewise)
        utf8_decode_cp437(&d, (const uint8_t *)in.data(), in.size(), &out);
    else
        for (char c : in)
            utf8_decode_cp437(&d, (const uint8_t *)&c, 1, &out);
    return out;
}

TEST(Utf8, EncoderTable) {
    const row rows[] = {
        {"ASCII, controls and escape sequences as they are", "a\r\n\x1b[0;1;31m\x07\x08\x7f",
         "a\r\n\x1b[0;1;31m\x07\x08\x7f"},
        {"box and block characters", "\xC9\xCD\xBB\xDB\xB0", "\u2554\u2550\u2557\u2588\u2591"},
        {"letters and symbols", "\x82\x9C\xE1\xF8", "\u00E9\u00A3\u00DF\u00B0"},
        {"FFh is a no-break space, never a telnet IAC", "\xFF", "\u00A0"},
    };
    for (const row &r : rows)
        EXPECT_EQ(encode(r.in), r.out) << r.name;
}

TEST(Utf8, DecoderTable) {
    // A well-formed character with no accepted CP437 code gives one "?" whatever its length, while
    // bytes that form no valid UTF-8 pass unchanged. In the last row C3 is followed by C3 A9: the
    // first C3 passes, the pair becomes 82h. Literals before an "a" are split in two, since \xCDa
    // would be read as one hex escape.
    const row rows[] = {
        {"ASCII", "abc\r", "abc\r"},
        {"a letter CP437 has", "\u00E9", "\x82"},
        {"a box character", "\u2554\u2550", "\xC9\xCD"},
        {"no-break space", "\u00A0", "\xFF"},
        {"a character CP437 lacks", "x\u20ACy", "x?y"},
        {"four bytes, CP437 lacks it", "\U0001F600", "?"},
        {"a C1 control", "\xC2\x85", "?"},
        {"a glyph of the low codes never becomes a control byte", "\u263A\u266A", "??"},
        {"CP437 bytes sent raw pass",
         "\x82\xB3\xC9\xCD"
         "a",
         "\x82\xB3\xC9\xCD"
         "a"},
        {"C0 and C1 never lead", "\xC0\xAF\xC1\x81", "\xC0\xAF\xC1\x81"},
        {"overlong three bytes pass", "\xE0\x80\x80", "\xE0\x80\x80"},
        {"a surrogate passes", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"beyond U+10FFFF passes", "\xF4\x90\x80\x80\xF5\x80", "\xF4\x90\x80\x80\xF5\x80"},
        {"cut short by ASCII",
         "\xE2\x95"
         "a",
         "\xE2\x95"
         "a"},
        {"cut short by another character", "\xC3\u00E9", "\xC3\x82"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(decode(r.in, false), r.out) << r.name;
        EXPECT_EQ(decode(r.in, true), r.out) << r.name << " (split)";
    }
}

TEST(Utf8, EveryCp437ByteComesBackFromItsUtf8) {
    std::string all;
    // The counter is an int: an unsigned char would wrap from 255 to 0 and the loop would never
    // end.
    for (int c = 0; c < 256; c++)
        all += (char)c;
    EXPECT_EQ(decode(encode(all), false), all);
}

struct probe_row {
    const char *name;
    std::string before; // input before giving up (or all of it)
    // When false, after is still fed, straight behind before.
    bool give_up;
    std::string after; // input after giving up
    utf8_probe_result result;
    std::string out; // everything given to the program, after the release
};

std::string run_probe(const probe_row &r, bool bytewise, utf8_probe *p, std::string *before_out) {
    std::string out;
    auto take = [&](const std::string &in) {
        if (!bytewise)
            utf8_probe_take(p, (const uint8_t *)in.data(), in.size(), &out);
        else
            for (char c : in)
                utf8_probe_take(p, (const uint8_t *)&c, 1, &out);
    };
    take(r.before);
    *before_out = out;
    if (r.give_up)
        utf8_probe_give_up(p, &out);
    take(r.after);
    // Bytes held as the possible start of a report, such as ESC [ 1, come out here at the latest,
    // so the output is complete only after the release.
    utf8_probe_release(p, &out);
    return out;
}

TEST(Utf8, ProbeTable) {
    // The second number of a report ESC [ row ; column R decides the result. In "ab", ESC [1;2R,
    // "c" the report is cut out and "abc" remains; with two ESC in a row the first is input and
    // the second opens the report.
    const probe_row rows[] = {
        {"column 2: UTF-8", "\x1b[5;2R", false, "", UTF8_PROBE_UTF8, ""},
        {"column 3: CP437", "\x1b[12;3R", false, "", UTF8_PROBE_CP437, ""},
        {"keys typed first follow the answer", "ab\x1b[1;2Rc", false, "", UTF8_PROBE_UTF8, "abc"},
        {"an Esc key and an arrow are no answer",
         "\x1b"
         "x\x1b[A\x1b\x1b[1;3R",
         false, "", UTF8_PROBE_CP437, "\x1bx\x1b[A\x1b"},
        {"only the first report is the answer", "\x1b[1;2R\x1b[1;3R", false, "", UTF8_PROBE_UTF8,
         "\x1b[1;3R"},
        {"no answer: CP437, and a late one is still taken out", "k", true, "\x1b[1;2Rz", UTF8_PROBE_CP437,
         "kz"},
        {"the start of a report at the release is input", "", true, "\x1b[1", UTF8_PROBE_CP437, "\x1b[1"},
        {"a run of digits too long for a report is input", "\x1b[" + std::string(40, '1') + ";2R", false, "",
         UTF8_PROBE_CP437, "\x1b[" + std::string(40, '1') + ";2R"},
    };
    for (const probe_row &r : rows) {
        for (bool bytewise : {false, true}) {
            utf8_probe p;
            std::string before_out;
            std::string out = run_probe(r, bytewise, &p, &before_out);
            EXPECT_EQ(p.result, r.result) << r.name << (bytewise ? " (split)" : "");
            EXPECT_EQ(out, r.out) << r.name << (bytewise ? " (split)" : "");
        }
    }
    // Nothing reaches the program while the line waits for the answer.
    utf8_probe p;
    std::string out;
    utf8_probe_take(&p, (const uint8_t *)"ab\x1b[1", 6, &out);
    // Even "a" and "b", which can't belong to a report, are held back until the question is
    // settled.
    EXPECT_EQ(out, "");
    EXPECT_EQ(p.result, UTF8_PROBE_WAITING);
    // A would-be report that never ends is not held on to as it grows.
    std::string digits(100000, '7');
    utf8_probe_take(&p, (const uint8_t *)"\x1b[1;", 5, &out);
    utf8_probe_take(&p, (const uint8_t *)digits.data(), digits.size(), &out);
    EXPECT_LE(p.match.size(), 16u);
}

} // namespace

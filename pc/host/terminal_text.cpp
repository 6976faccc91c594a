// The local screen written out as terminal text with colours, for when the terminal's own
// screen lost what the console showed (the program's end, a shell). Pure: the terminal's
// capabilities and glyphs come in through host_text_caps.
#include "pc/host/host.h"

#include <cstring>

namespace {

// Where a row's text ends: blanks on black at its end need not be written, so the terminal's
// prompt follows the text closely.
int row_end(const uint8_t *cells, int row, int width) {
    int end = width;
    while (end > 0) {
        const uint8_t *cell = cells + (row * HOST_SCREEN_COLS + end - 1) * 2;
        uint8_t ch = cell[0], at = cell[1];
        if (!((ch == ' ' || ch == 0 || ch == 0xFF) && (at & 0x70) == 0 && !(at & 0x80)))
            break;
        end--;
    }
    return end;
}

void append(std::string &out, const char *cap) {
    if (cap)
        out += cap;
}

void append_style(std::string &out, uint8_t attr, host_color_mode mode, const host_text_caps &caps) {
    host_cell_style s = host_attr_style(attr, mode);
    append(out, caps.sgr0);
    if (s.bold)
        append(out, caps.bold);
    if (s.blink)
        append(out, caps.blink);
    if (s.reverse)
        append(out, caps.rev);
    if (s.underline)
        append(out, caps.smul);
    if (s.invisible)
        append(out, caps.invis);
    short fg, bg;
    if (caps.colors && host_pair_colors(s.pair, mode, &fg, &bg))
        out += caps.colors(fg, bg);
}

void append_glyph(std::string &out, uint8_t ch, const host_text_caps &caps) {
    bool line_set = false;
    uint32_t w = caps.glyph(ch, &line_set);
    char utf8[4];
    if (line_set && caps.smacs && w < 0x80) {
        out += caps.smacs;
        out += (char)w;
        append(out, caps.rmacs);
    } else if (w < 0x80) {
        out += (char)w;
    } else if (caps.utf8) {
        out.append(utf8, (size_t)utf8_encode(w, utf8));
    } else {
        out += '?';
    }
}

} // namespace

std::string host_screen_as_text(const uint8_t *cells, int width, int term_rows, bool in_place,
                                host_color_mode mode, const host_text_caps &caps) {
    if (width > HOST_SCREEN_COLS)
        width = HOST_SCREEN_COLS;
    std::string out;
    if (in_place)
        append(out, caps.clear);
    int rows = HOST_SCREEN_ROWS;
    while (rows > 0 && row_end(cells, rows - 1, width) == 0)
        rows--;
    if (in_place && rows > term_rows)
        rows = term_rows; // as much as the terminal showed, nothing scrolled away
    for (int r = 0; r < rows; r++) {
        int end = row_end(cells, r, width);
        int last_attr = -1;
        for (int c = 0; c < end; c++) {
            const uint8_t *cell = cells + (r * HOST_SCREEN_COLS + c) * 2;
            if (cell[1] != last_attr) {
                append_style(out, cell[1], mode, caps);
                last_attr = cell[1];
            }
            append_glyph(out, cell[0], caps);
        }
        append(out, caps.sgr0);
        if (!in_place || r + 1 < rows)
            out += '\n';
    }
    return out;
}

std::string host_terminfo_unpadded(const char *cap) {
    std::string out;
    for (const char *p = cap; *p; p++) {
        const char *end = p[0] == '$' && p[1] == '<' ? std::strchr(p, '>') : nullptr;
        if (end)
            p = end;
        else
            out += *p;
    }
    return out;
}

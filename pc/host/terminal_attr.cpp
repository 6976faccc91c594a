// How a PC text attribute looks on the sysop's terminal: the foreground in the low nibble
// (bit 3 bright), the background in bits 4-6, bit 7 blink.
#include "pc/host/host.h"

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to the terminal's
// (black, red, green, yellow, blue, magenta, cyan, white).
const short terminal_color[8] = {0, 4, 2, 6, 1, 5, 3, 7};

} // namespace

short host_pc_color(int pc_color) { return (short)(terminal_color[pc_color & 7] + ((pc_color & 8) ? 8 : 0)); }

host_cell_style host_attr_style(uint8_t attr, host_color_mode mode) {
    host_cell_style s = {0, false, false, false, false, false};
    s.blink = (attr & 0x80) != 0;
    int fg = attr & 0x0F, bg = (attr >> 4) & 7;
    switch (mode) {
    case HOST_COLORS_16: s.pair = (short)(1 + (attr & 0x7F)); break;
    case HOST_COLORS_8:
        s.pair = (short)(1 + (fg & 7) + 8 * bg);
        s.bold = (fg & 8) != 0;
        break;
    case HOST_COLORS_MONO:
        // The monochrome adapter's rules: a black foreground on grey is reverse video, on
        // black it is invisible; foreground 1 underlines; bit 3 is bright.
        s.bold = (fg & 8) != 0;
        if (bg == 7 && (fg & 7) == 0)
            s.reverse = true;
        else if ((fg & 7) == 0 && bg == 0)
            s.invisible = true;
        else if ((fg & 7) == 1)
            s.underline = true;
        break;
    }
    return s;
}

bool host_pair_colors(short pair, host_color_mode mode, short *fg, short *bg) {
    int p = pair - 1;
    switch (mode) {
    case HOST_COLORS_16:
        if (p < 0 || p >= 128)
            return false;
        *fg = host_pc_color(p & 0x0F);
        *bg = host_pc_color((p >> 4) & 7);
        return true;
    case HOST_COLORS_8:
        if (p < 0 || p >= 64)
            return false;
        *fg = host_pc_color(p & 7);
        *bg = host_pc_color(p >> 3);
        return true;
    case HOST_COLORS_MONO: break;
    }
    return false;
}

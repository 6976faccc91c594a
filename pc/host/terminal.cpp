// The terminal console: the screen the machine hands over shown on a terminal through
// ncurses, and the terminal's keys handed back as the PC keyboard reports them.
//
// The machine lets it take the terminal only once the program has touched the screen or the
// keyboard, so that a program which only prints a line leaves plain text behind. Whenever the
// terminal is handed back (a shell, the program's end) what the screen last showed stays on it.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <map>
#include <string>

#include "pc/host/host.h"

namespace {

constexpr int ROWS = HOST_SCREEN_ROWS, COLS_PC = HOST_SCREEN_COLS, CELLS_BYTES = HOST_SCREEN_BYTES;
constexpr int64_t FRAME_NS = 1000000000 / 60;
constexpr int ESC_DELAY_MS = 25; // a lone Esc is Esc after this long
constexpr int KEYS_AT_ONCE = 32; // the most keys taken from the terminal at once

struct console_state {
    bool present = false;   // a terminal console exists
    bool active = false;    // ncurses owns the terminal
    bool suspended = false; // handed to a shell, to be taken again
    bool disowned = false;  // a serial line took standard input and output
    bool released = false;  // handed back for good
    SCREEN *screen = nullptr;
    host_color_mode term_colors = HOST_COLORS_MONO; // what the terminal can show
    host_color_mode colors = HOST_COLORS_MONO;      // what the cells are shown with now
    bool meta8 = false;                             // Alt arrives as the character's high bit
    bool alternate = false;                         // the terminal shows us on a screen of its own
    uint8_t shadow[CELLS_BYTES];                    // the cells as last drawn
    bool shadow_valid = false;
    bool mono = false;                    // the screen last drawn had monochrome attributes
    int cursor_row = -1, cursor_col = -1; // the cursor as last drawn
    bool cursor_on = false;
    int cursor_shown = -1; // what curs_set was last given (-1 unknown)
    int64_t last_draw_ns = 0;
    std::string caption; // a line of the terminal's own below the screen, where there is room
    int note_row = -1;   // the row of the screen a note covers (-1: none)
};

console_state terminal;

int64_t mono_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

// The monochrome adapter's attributes mean underline and reverse, not colours.
host_color_mode screen_colors(const host_screen &s) {
    return s.mono ? HOST_COLORS_MONO : terminal.term_colors;
}

void setup_colors() {
    terminal.term_colors = HOST_COLORS_MONO;
    if (!has_colors() || start_color() == ERR)
        return;
    if (COLORS >= 16 && COLOR_PAIRS > 128)
        terminal.term_colors = HOST_COLORS_16;
    else if (COLORS >= 8 && COLOR_PAIRS > 64)
        terminal.term_colors = HOST_COLORS_8;
    for (short p = 1; p <= 128; p++) {
        short fg, bg;
        if (host_pair_colors(p, terminal.term_colors, &fg, &bg))
            init_pair(p, fg, bg);
    }
}

attr_t curses_attrs(const host_cell_style &s) {
    attr_t a = A_NORMAL;
    if (s.bold)
        a |= A_BOLD;
    if (s.blink)
        a |= A_BLINK;
    if (s.reverse)
        a |= A_REVERSE;
    if (s.underline)
        a |= A_UNDERLINE;
    if (s.invisible)
        a |= A_INVIS;
    return a;
}

// A glyph the terminal's character set cannot show in one column is shown as '?'.
wchar_t shown_glyph(uint8_t c) {
    wchar_t w = (wchar_t)cp437_to_unicode(c);
    if (w < 0x80)
        return w;
    return wcwidth(w) == 1 ? w : L'?';
}

// A terminal whose character set lacks the line-drawing glyphs still draws frames with its
// own line set (double lines become single ones).
const cchar_t *line_glyph(uint8_t c) {
    switch (c) {
    case 0xB3:
    case 0xBA: return WACS_VLINE;
    case 0xC4:
    case 0xCD: return WACS_HLINE;
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6: return WACS_ULCORNER;
    case 0xBF:
    case 0xBB:
    case 0xB8:
    case 0xB7: return WACS_URCORNER;
    case 0xC0:
    case 0xC8:
    case 0xD4:
    case 0xD3: return WACS_LLCORNER;
    case 0xD9:
    case 0xBC:
    case 0xBE:
    case 0xBD: return WACS_LRCORNER;
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7: return WACS_LTEE;
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6: return WACS_RTEE;
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2: return WACS_TTEE;
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0: return WACS_BTEE;
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8: return WACS_PLUS;
    case 0xB0:
    case 0xB1:
    case 0xB2: return WACS_CKBOARD;
    case 0xDB: return WACS_BLOCK;
    case 0xF8: return WACS_DEGREE;
    case 0xF1: return WACS_PLMINUS;
    case 0xFE: return WACS_BULLET;
    default: return nullptr;
    }
}

// The glyph a cell shows: its Unicode character, or a character of the terminal's line set.
wchar_t cell_glyph(uint8_t ch, bool *line_set) {
    *line_set = false;
    wchar_t w = shown_glyph(ch);
    if (w != L'?' || ch == '?')
        return w;
    if (const cchar_t *line = line_glyph(ch)) {
        wchar_t text[CCHARW_MAX + 1] = {0};
        attr_t attrs = A_NORMAL;
        short unused;
        if (getcchar(line, text, &attrs, &unused, nullptr) != ERR && text[0] != 0) {
            *line_set = (attrs & A_ALTCHARSET) != 0;
            return text[0];
        }
    }
    return w;
}

void draw_cell(int r, int c, uint8_t ch, uint8_t attr) {
    host_cell_style s = host_attr_style(attr, terminal.colors);
    bool line_set;
    wchar_t text[2] = {cell_glyph(ch, &line_set), 0};
    cchar_t cell;
    setcchar(&cell, text, curses_attrs(s) | (line_set ? A_ALTCHARSET : A_NORMAL), s.pair, nullptr);
    mvadd_wchnstr(r, c, &cell, 1);
}

void place_cursor(const host_screen &s) {
    int row = s.cursor_y, col = s.cursor_x;
    bool visible =
        s.cursor_on && row >= 0 && col >= 0 && row < ROWS && col < COLS_PC && row < LINES && col < COLS;
    if (visible)
        move(row, col);
    if (terminal.cursor_shown != (int)visible) {
        curs_set(visible ? 1 : 0);
        terminal.cursor_shown = visible;
    }
    terminal.cursor_row = row;
    terminal.cursor_col = col;
    terminal.cursor_on = s.cursor_on;
}

// Draws the cells that changed since the last draw; returns whether anything did.
bool draw_changes(const host_screen &s) {
    host_color_mode colors = screen_colors(s);
    if (colors != terminal.colors) {
        terminal.colors = colors;
        terminal.shadow_valid = false;
    }
    terminal.mono = s.mono;
    const uint8_t *cells = s.cells;
    bool cursor_moved = s.cursor_y != terminal.cursor_row || s.cursor_x != terminal.cursor_col ||
                        terminal.cursor_on != s.cursor_on || terminal.cursor_shown < 0;
    if (terminal.shadow_valid && !cursor_moved && std::memcmp(cells, terminal.shadow, CELLS_BYTES) == 0)
        return false;
    for (int r = 0; r < ROWS && r < LINES; r++) {
        if (r == terminal.note_row)
            continue; // under the note until the sysop's next key
        for (int c = 0; c < COLS_PC && c < COLS; c++) {
            int i = (r * COLS_PC + c) * 2;
            if (terminal.shadow_valid && cells[i] == terminal.shadow[i] &&
                cells[i + 1] == terminal.shadow[i + 1])
                continue;
            draw_cell(r, c, cells[i], cells[i + 1]);
        }
    }
    if (cells != terminal.shadow)
        std::memcpy(terminal.shadow, cells, CELLS_BYTES);
    terminal.shadow_valid = true;
    place_cursor(s);
    return true;
}

// The caption on the row below the screen, on a terminal taller than the screen.
void draw_caption() {
    if (terminal.caption.empty() || LINES <= ROWS)
        return;
    attrset(A_REVERSE);
    mvaddnstr(ROWS, 0, terminal.caption.c_str(), COLS);
    attrset(A_NORMAL);
    clrtoeol();
}

void redraw_all(const host_screen &s) {
    terminal.shadow_valid = false;
    terminal.note_row = -1;
    terminal.cursor_shown = -1;
    clearok(curscr, TRUE);
    draw_caption(); // before the cells: drawing them places the cursor
    draw_changes(s);
    refresh();
    terminal.last_draw_ns = mono_ns();
}

// What the terminal last showed, as a screen to draw again (after a resize or a shell).
host_screen shown_screen() {
    return {terminal.shadow, terminal.cursor_row, terminal.cursor_col, terminal.cursor_on, terminal.mono};
}

// Written with write(), not tputs: without padding, which would show as text ($<5> on a
// vt100). Kept, as the screen's text holds on to them.
const char *capability(const char *name) {
    static std::map<std::string, std::string> unpadded;
    char *s = tigetstr(name);
    if (s == nullptr || s == (char *)-1)
        return nullptr;
    auto it = unpadded.find(name);
    if (it == unpadded.end())
        it = unpadded.emplace(name, host_terminfo_unpadded(s)).first;
    return it->second.c_str();
}

void append_cap(std::string &out, const char *name, int arg = -1) {
    char *s = tigetstr(name);
    if (s == nullptr || s == (char *)-1)
        return;
    if (arg >= 0)
        s = tiparm(s, arg);
    if (s != nullptr)
        out += host_terminfo_unpadded(s);
}

// The terminal's own screen lost what we showed when ncurses left its screen: write the
// local screen there once more as plain text with colours, so the sysop still sees it. At
// the program's end (in_place) it replaces what the terminal's screen held before, from the
// top, as the last screen a DOS program leaves; for a shell it follows it.
std::string terminal_colors(short fg, short bg) {
    std::string out;
    append_cap(out, "setaf", fg);
    append_cap(out, "setab", bg);
    return out;
}

uint32_t terminal_glyph(uint8_t ch, bool *line_set) { return (uint32_t)cell_glyph(ch, line_set); }

void reprint_screen(bool in_place) {
    const host_text_caps caps = {capability("clear"), capability("sgr0"),  capability("bold"),
                                 capability("blink"), capability("rev"),   capability("smul"),
                                 capability("invis"), capability("smacs"), capability("rmacs"),
                                 terminal_colors,     terminal_glyph,      MB_CUR_MAX > 1};
    std::string out = host_screen_as_text(terminal.shadow, COLS, LINES, in_place, terminal.colors, caps);
    std::fflush(stdout);
    host_write_all(1, out.data(), out.size());
}

// Hands the terminal back with what the screen shows left on it. For good (the program's
// end) the terminal keeps the program's last screen as it stands, the cursor where the
// program left it; for a shell the screen is shown once more above the shell's lines.
void leave_terminal(bool for_good) {
    refresh();
    endwin();
    if (terminal.alternate)
        reprint_screen(for_good);
    if (for_good && terminal.cursor_row >= 0 && terminal.cursor_col >= 0) {
        std::string at;
        const char *cup = capability("cup");
        if (cup != nullptr && (cup = tiparm(cup, terminal.cursor_row, terminal.cursor_col)) != nullptr)
            at = cup;
        std::fflush(stdout);
        (void)!write(1, at.data(), at.size());
    }
    std::fflush(stdout);
}

void release_at_exit() { host_terminal_release(); }

} // namespace

// A terminal the library can address by cursor; on any other (no TERM, a dumb or generic
// type) the program is better served by plain text on standard input and output.
static bool terminal_usable() {
    int err = 0;
    if (setupterm(nullptr, 1, &err) != OK)
        return false;
    bool usable = capability("cup") != nullptr && tigetflag("gn") <= 0 && tigetflag("hc") <= 0;
    del_curterm(cur_term);
    return usable;
}

void host_terminal_init(bool allowed) {
    terminal = console_state();
    terminal.present = allowed && isatty(0) && isatty(1) && terminal_usable();
}

bool host_terminal_present(void) { return terminal.present; }

bool host_terminal_active(void) { return terminal.active; }

bool host_terminal_can_take(void) {
    return !terminal.active && terminal.present && !terminal.disowned && !terminal.released &&
           !terminal.suspended;
}

void host_terminal_take(const host_screen &screen) {
    if (!host_terminal_can_take())
        return;
    // Only the character classes follow the user's locale: the door formats in the C locale.
    std::setlocale(LC_CTYPE, "");
    std::fflush(stdout);
    terminal.screen = newterm(nullptr, stdout, stdin);
    if (terminal.screen == nullptr) {
        // No usable terminal description: the machine is headless.
        terminal.present = false;
        return;
    }
    set_term(terminal.screen);
    // A sysop on a slow link may want more time for a key's sequence (the library reads
    // ESCDELAY from the environment); otherwise a lone Esc must not keep the caller waiting.
    if (std::getenv("ESCDELAY") == nullptr)
        set_escdelay(ESC_DELAY_MS);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    // Home and End come in several dialects whatever TERM says (a terminal multiplexer, a
    // vt220 keyboard, the Linux console): accept them all, so the sysop's Home always works.
    static const struct {
        const char *seq;
        int key;
    } alternates[] = {
        {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME}, {"\033[H", KEY_HOME}, {"\033OH", KEY_HOME},
        {"\033[4~", KEY_END},  {"\033[8~", KEY_END},  {"\033[F", KEY_END},  {"\033OF", KEY_END},
    };
    for (const auto &a : alternates)
        if (key_defined(a.seq) == 0)
            define_key(a.seq, a.key);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    setup_colors();
    terminal.colors = screen_colors(screen);
    terminal.meta8 = MB_CUR_MAX == 1;
    terminal.alternate = capability("rmcup") != nullptr;
    terminal.active = true;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(release_at_exit);
    }
    redraw_all(screen);
}

void host_terminal_disown(void) {
    terminal.disowned = true;
    if (terminal.active) {
        leave_terminal(true);
        terminal.active = false;
    }
}

void host_terminal_refresh(const host_screen &screen, host_refresh why) {
    if (!terminal.active)
        return;
    int64_t now = mono_ns();
    if (why == HOST_REFRESH_PACED && now - terminal.last_draw_ns < FRAME_NS)
        return;
    if (draw_changes(screen))
        refresh();
    terminal.last_draw_ns = now;
}

int host_terminal_keys(host_pc_key *out, int room) {
    if (!terminal.active || room <= 0)
        return 0;
    // Keys the machine has no room for wait in the terminal, not dropped.
    host_key_input in[KEYS_AT_ONCE];
    if (room > KEYS_AT_ONCE)
        room = KEYS_AT_ONCE;
    int n = 0, given = 0;
    bool resized = false;
    while (n < room) {
        wint_t w;
        int r = wget_wch(stdscr, &w);
        if (r == ERR)
            break;
        if (r == KEY_CODE_YES && w == KEY_RESIZE) {
            resized = true;
            continue;
        }
        in[n++] = {r == KEY_CODE_YES, (uint32_t)w};
    }
    // An Esc at the end may begin Alt+letter: it waits with the letter for the next call.
    if (n == room && n > 0 && !in[n - 1].function && in[n - 1].code == 27 && n > 1) {
        unget_wch(27);
        n--;
    }
    for (int i = 0; i < n;) {
        host_bios_key k = host_key_decode(in + i, n - i, terminal.meta8);
        if (k.valid)
            out[given++] = {k.ch, k.scan};
        i += k.used > 0 ? k.used : 1;
    }
    if (resized) {
        redraw_all(shown_screen());
    } else if (given > 0 && terminal.note_row >= 0) {
        int r = terminal.note_row;
        terminal.note_row = -1;
        for (int c = 0; c < COLS_PC && c < COLS; c++)
            draw_cell(r, c, terminal.shadow[(r * COLS_PC + c) * 2],
                      terminal.shadow[(r * COLS_PC + c) * 2 + 1]);
        place_cursor(shown_screen());
        refresh();
    }
    return given;
}

void host_terminal_suspend(void) {
    if (!terminal.active)
        return;
    leave_terminal(false);
    terminal.active = false;
    terminal.suspended = true;
}

void host_terminal_resume(void) {
    if (!terminal.suspended)
        return;
    terminal.suspended = false;
    if (terminal.released || terminal.disowned)
        return;
    terminal.active = true;
    reset_prog_mode();
    redraw_all(shown_screen());
}

void host_terminal_caption(const char *text) {
    terminal.caption = text ? text : "";
    if (!terminal.active)
        return;
    draw_caption();
    if (terminal.cursor_shown == 1)
        move(terminal.cursor_row, terminal.cursor_col);
    refresh();
}

bool host_terminal_too_small(int *rows, int *cols) {
    if (!terminal.active || (LINES >= ROWS && COLS >= COLS_PC))
        return false;
    *rows = LINES;
    *cols = COLS;
    return true;
}

void host_terminal_note(const char *text) {
    if (!terminal.active || text == nullptr)
        return;
    // A terminal without UTF-8 gets the note in ASCII: "×" as "x", any other such character as "?".
    std::string shown;
    for (const char *p = text; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if (c < 0x80 || MB_CUR_MAX > 1)
            shown += *p;
        else if (c == 0xC3 && (unsigned char)p[1] == 0x97)
            shown += 'x', p++;
        else if ((c & 0xC0) == 0xC0)
            shown += '?';
    }
    attrset(A_REVERSE);
    mvaddnstr(LINES - 1, 0, shown.c_str(), COLS);
    attrset(A_NORMAL);
    clrtoeol();
    // The screen's row there is drawn again at the sysop's next key.
    terminal.note_row = LINES - 1 < ROWS ? LINES - 1 : -1;
    if (terminal.cursor_shown == 1)
        move(terminal.cursor_row, terminal.cursor_col);
    refresh();
}

void host_terminal_release(void) {
    if (terminal.released)
        return;
    terminal.released = true;
    if (terminal.active)
        leave_terminal(true);
    terminal.active = false;
    terminal.suspended = false;
}

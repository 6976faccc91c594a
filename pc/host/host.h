// What the machine asks of its host back-ends. The machine calls these only on the
// program's own thread.
#ifndef PC_HOST_HOST_H
#define PC_HOST_HOST_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// What the local screen shows, as the machine hands it to the console and the screen dump:
// 25 rows of 80 cells (character, attribute) and the cursor.
struct host_screen {
    const uint8_t *cells;
    int cursor_y, cursor_x; // 0-based row and column
    bool cursor_on;
    bool mono; // the monochrome adapter's attributes (underline, reverse), not colours
};
#define HOST_SCREEN_ROWS  25
#define HOST_SCREEN_COLS  80
#define HOST_SCREEN_BYTES (HOST_SCREEN_ROWS * HOST_SCREEN_COLS * 2)

// Why the console is handed a screen: the machine passing by (drawn at most about 60 times
// a second), the machine going idle or about to hand the terminal over (drawn now).
enum host_refresh { HOST_REFRESH_PACED, HOST_REFRESH_NOW };

// A key as interrupt 16h reports it: the character and the scan code.
struct host_pc_key {
    uint8_t ch, scan;
};

// The terminal console (ncurses). Decided at boot: it exists when PC_CONSOLE is auto and the
// host's standard input and output are both a terminal; the machine lets it take the terminal
// lazily, at the program's first write into screen memory or first keyboard read, and only
// while no serial line has taken the standard input and output. Without it the machine is
// headless.
void host_terminal_init(bool allowed);
bool host_terminal_present(void);  // a terminal console exists (taken or not)
bool host_terminal_active(void);   // it owns the terminal now
bool host_terminal_can_take(void); // it exists and may take the terminal now
void host_terminal_take(const host_screen &screen);
void host_terminal_disown(void); // a serial line took stdio: never take the terminal
// Draws the cells and cursor of screen that changed since the last draw.
void host_terminal_refresh(const host_screen &screen, host_refresh why);
// The keys the terminal has sent, at most room of them, into out; returns how many. Keys
// beyond room wait in the terminal.
int host_terminal_keys(host_pc_key *out, int room);
// Gives the terminal back for a shell (what the screen last showed stays) and takes it again.
void host_terminal_suspend(void);
void host_terminal_resume(void);
// Gives the terminal back for good (program end), leaving the last screen visible.
void host_terminal_release(void);
// A line of the terminal's own under the screen (lumspy's help), shown where the terminal has
// a row to spare.
void host_terminal_caption(const char *text);
// The terminal's size, while the console owns it: false when it is none or has room for the
// whole screen (80 x 25), else true with its rows and columns.
bool host_terminal_too_small(int *rows, int *cols);
// Writes a word to the sysop (UTF-8) on the terminal's last row, where it stays until the
// screen's cells there change.
void host_terminal_note(const char *text);

// The console on a socket (PC_CONSOLE=socket:PATH[,group=NAME]): the machine stays
// headless, and the sysop's viewers (lumspy) attach at PATH, see the screen and type as on the
// local keyboard. A thread of its own serves them; it wakes the machine with wake when a key
// arrives or a viewer attaches.
// Listens at path (mode 0600, or 0660 and the group's with a group); a socket left by a
// program that was killed is replaced, a live one refused. False with one line in error.
bool host_viewers_open(const char *path, const char *group, void (*wake)(void), std::string *error);
bool host_viewers_watching(void); // a viewer is attached and wants the screen
// The screen as it is now; viewers get the latest one (paced at most about 60 a second).
void host_viewers_show(const host_screen &screen, host_refresh why);
// The keys the viewer at the keyboard typed, at most room of them, into out; returns how many.
int host_viewers_keys(host_pc_key *out, int room);
// The program ends: each viewer gets the last screen and word that the call is over, briefly
// (a viewer that reads nothing holds nothing up), and the socket is removed.
void host_viewers_close(const host_screen &last);
// Who may attach: the program's own user, or with a group (-1: none) a member of it by the
// peer's primary or supplementary groups.
bool host_viewer_allowed(uint32_t own_uid, long group, uint32_t peer_uid, const uint32_t *peer_gids, int n);

// Notes for the sysop's diagnostics from any thread of a back-end, one line each; the
// machine takes them, oldest first, on its own thread.
void host_note(const std::string &text);
bool host_note_take(std::string *text);
// Whether a note may be waiting: a look that costs nothing before host_note_take.
extern std::atomic<bool> host_notes_queued;

// Blocks until the terminal has input, a back-end called pc_wake, a signal arrived, or
// timeout_ms passed. Returns true when woken by something other than the timeout.
bool host_wait(int timeout_ms);
bool host_wait_us(int64_t timeout_us);
// The same, waiting also for any of count line descriptors to become readable (or hang up);
// *line_ready says whether one of them did. The descriptors are only looked at, never read.
bool host_wait_us(int64_t timeout_us, const int *line_fds, int count, bool *line_ready);
// The descriptor that pc_wake makes readable (an eventfd); host_wait drains it.
int host_wake_fd(void);

// Signals: SIGHUP, SIGTERM, SIGINT, SIGUSR1 are noted by the handler and acted on in
// pc_catch_up. Returns the noted signals since the last call as a bit set (1 << signo).
void host_signals_install(void);
uint32_t host_signals_take(void);
// SIGTERM, SIGINT or SIGHUP has come: what remains to be sent at the end is not waited for long.
bool host_signals_ending(void);
// Notes signo as if it had come (a hang-up seen on the terminal without its SIGHUP).
void host_signals_note(int signo);

// The files the machine writes for the sysop outside the DOS drives (PC_LOG, PC_SCREEN_DUMP).
// Taken: a regular file, none yet, or a character device (*device); refused: a FIFO (it would
// hang the program), a socket, a directory. A symbolic link is followed only when it and the
// directory holding it belong to this user or root and others may not write that directory,
// link by link; one that others could have planted could point anywhere. *target is the file
// itself, links followed. False with the reason, a phrase after the path ("is a FIFO, ...").
bool host_sysop_file(const std::string &path, std::string *target, bool *device, std::string *why);
// Opens path by that rule for appending (the log), without blocking, made with mode 0640 when
// missing. -1 with the reason in why.
int host_sysop_append(const std::string &path, std::string *why);

// Text from outside (a refusal, a socket's or a file's name, a setting's value) as it may be
// printed on the sysop's terminal or in a log: control characters shown as ^[ or \x9b
// (\u009b when written as UTF-8), so that none of it can set the terminal's title, clipboard
// or anything else.
std::string host_visible(const std::string &text);
// The mode a new file gets: 0666 less the umask (read once, at the first call).
unsigned host_new_file_mode(void);
// The directory path names its file in: "." for a bare name, "/" for a file at the root.
std::string host_dir_of(const std::string &path);
// The temporary a file is written to before it replaces target: beside it, named after it,
// this process and this host (".NAME.lumrick-PID-HOST"), so that one a killed program left
// can be known as stale.
std::string host_temp_path(const std::string &target);
// Removes from dir the temporaries of that shape, regular files only, whose process no longer
// runs on this host (never this process's own); gives the paths removed.
std::vector<std::string> host_remove_stale_temps(const std::string &dir);

// Writes the screen to path (PC_SCREEN_DUMP): 25 lines of 80 characters (UTF-8), an empty
// line, then 25 lines of 160 hexadecimal digits (the attributes, two upper-case digits a
// cell), each line ending in LF. The file (by the rule above) is replaced whole (written
// beside it, then renamed), so a reader never sees half a dump; a character device gets the
// text directly. False with the reason in why. The stale temporaries removed beside it (see
// host_remove_stale_temps) in removed.
bool host_screen_dump(const char *path, const host_screen &screen, std::string *why,
                      std::vector<std::string> *removed = nullptr);

// Translation of CP437 to Unicode (for the console and DOS standard output on a terminal).
uint32_t cp437_to_unicode(uint8_t c);
// Writes the UTF-8 form of c into out (at most 4 bytes) and returns its length.
int utf8_encode(uint32_t c, char *out);

// Runs the PC_SHELL command on the terminal (console suspended around it) and waits.
// Returns its exit status, or -1 when it could not be started.
int host_run_shell(const char *command);

// The pure parts of the console, for tests.

// The dump's text for 25 x 80 cells (character, attribute), as host_screen_dump writes it.
std::string host_screen_text(const uint8_t *cells);

// One key as the terminal library reports it: a character (Unicode), or a function-key code
// (KEY_F(1), KEY_HOME, ...) when function is set.
struct host_key_input {
    bool function;
    uint32_t code;
};
// The BIOS form of the first key of in[0..n): the inputs it used (an Alt prefix takes two),
// and whether it gives a key at all (F11, F12 and keys the PC lacks give none).
struct host_bios_key {
    int used;
    bool valid;
    uint8_t ch, scan;
};
// meta8: the terminal sends Alt as the high bit of the character (a single-byte locale).
host_bios_key host_key_decode(const host_key_input *in, int n, bool meta8);
// The scan code a US keyboard gives with an ASCII character (0 when none).
uint8_t host_ascii_scan(uint8_t c);

// How a cell's attribute is shown. Colour pairs: with 16 colours pair 1 + (attr & 7Fh) has
// foreground attr & 0Fh; with 8 colours pair 1 + (attr & 07h) + 8 * background, brightness
// as bold. Mono (no colours, or mode 7): no pair, the MDA's underline and reverse.
enum host_color_mode { HOST_COLORS_16, HOST_COLORS_8, HOST_COLORS_MONO };
struct host_cell_style {
    short pair; // 0: the terminal's default
    bool bold, blink, reverse, underline, invisible;
};
host_cell_style host_attr_style(uint8_t attr, host_color_mode mode);
// The terminal colours (COLOR_BLACK...) of a pair of the mode; false for no such pair.
bool host_pair_colors(short pair, host_color_mode mode, short *fg, short *bg);
// The terminal colour (0-7, or 8-15 bright) of a PC colour 0-15.
short host_pc_color(int pc_color);

// The screen as terminal text, for when the terminal's own screen lost what the console
// showed. Each row goes up to its last cell that is not a blank on black, empty rows at the
// bottom are left out, and a style is written wherever the attribute changes. In place (the
// program's end) the text replaces what the terminal showed, from the top, no more rows than
// term_rows and no line end after the last; otherwise it follows it. The terminal's
// capabilities (null: it lacks one) and glyphs come from the caller.
struct host_text_caps {
    const char *clear, *sgr0, *bold, *blink, *rev, *smul, *invis, *smacs, *rmacs;
    std::string (*colors)(short fg, short bg);     // foreground and background; null: none
    uint32_t (*glyph)(uint8_t ch, bool *line_set); // Unicode, or a character of the line set
    bool utf8;                                     // the terminal takes UTF-8
};
std::string host_screen_as_text(const uint8_t *cells, int width, int term_rows, bool in_place,
                                host_color_mode mode, const host_text_caps &caps);
// Writes n bytes whole, again after a signal; false when the descriptor takes no more.
bool host_write_all(int fd, const char *p, size_t n);

// A terminfo string without its padding ($<5>, time an old terminal needed): only tputs
// understands padding, and the screen's text is written straight to the terminal.
std::string host_terminfo_unpadded(const char *cap);

#endif

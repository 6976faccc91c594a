// The local screen and keyboard as the BIOS keeps them, handed to the host's consoles.
#include "pc/firmware/screen_feed.h"

#include <cstdio>

#include "pc/base/diag.h"
#include "pc/devices/mem.h"
#include "pc/firmware/bios.h"
#include "pc/firmware/term_check.h"

namespace {

bool size_told; // the sysop was told the terminal is too small for the screen

// A terminal smaller than the screen cuts rows or columns off (the status bar first): the
// sysop is told once, in the diagnostics and on the terminal's last row, what it needs.
void tell_if_too_small() {
    int rows, cols;
    if (size_told || !host_terminal_too_small(&rows, &cols))
        return;
    size_told = true;
    char text[128];
    std::snprintf(text, sizeof text, "The local screen needs 80 \u00D7 25; this terminal is %d \u00D7 %d.",
                  cols, rows);
    pc_diagnostic("%s", text);
    host_terminal_note(text);
}

void take_if_touched() {
    if (host_terminal_can_take()) {
        if (bios_screen_touched()) {
            host_terminal_take(local_screen());
            term_check_first_use();
            tell_if_too_small();
        }
    } else if (term_check_pending() && bios_screen_touched()) {
        term_check_first_use();
    }
}

} // namespace

host_screen local_screen(void) {
    host_screen s;
    s.cells = MK_FP(bios_video_segment(), 0);
    bios_cursor(&s.cursor_y, &s.cursor_x);
    s.cursor_on = bios_cursor_visible();
    s.mono = bios_video_mode() == 7;
    return s;
}

void screen_feed_refresh(host_refresh why) {
    if (host_viewers_watching())
        host_viewers_show(local_screen(), why);
    if (!host_terminal_active()) {
        take_if_touched();
        return;
    }
    host_terminal_refresh(local_screen(), why);
}

void screen_feed_take(void) {
    if (!host_terminal_active())
        take_if_touched();
}

void screen_feed_keys(void) {
    if (!host_terminal_active())
        take_if_touched();
    host_pc_key keys[BIOS_KEY_BUFFER];
    int room = BIOS_KEY_BUFFER - bios_keys_waiting();
    int n = host_terminal_keys(keys, room < 0 ? 0 : room);
    n += host_viewers_keys(keys + n, room - n);
    for (int i = 0; i < n; i++)
        bios_key_push(keys[i].ch, keys[i].scan);
    tell_if_too_small(); // a terminal made smaller meanwhile
}

void screen_feed_release(void) {
    if (host_terminal_active())
        host_terminal_refresh(local_screen(), HOST_REFRESH_NOW);
    host_terminal_release();
    host_viewers_close(local_screen());
}

void local_screen_dump(const char *path) {
    std::string why;
    std::vector<std::string> removed;
    bool ok = host_screen_dump(path, local_screen(), &why, &removed);
    for (const std::string &gone : removed)
        pc_diagnostic("%s: left by a program that was killed; removed", gone.c_str());
    if (!ok)
        pc_diagnostic("PC_SCREEN_DUMP: '%s' %s", path, why.c_str());
}

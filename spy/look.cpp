// lumspy's looks that need no terminal: one screen as text, and the list of live doors.
#include "spy/spy.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/host/host.h"
#include "pc/host/screen_wire.h"
#include "spy/link.h"

namespace {

// Attaches to doors' screen sockets as a watcher and prints what they show, without taking a
// terminal. spy_dump prints one door's whole screen, while spy_list goes through a directory's
// sockets in name order and prints each answering door's last two rows. Both attach, wait for a
// first screen, close the link and then read the cells left in it. Waits are bounded, and in
// spy_list a door that fails does not end the listing.
int64_t now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// A row of the screen as UTF-8, trailing blanks cut.
std::string row_text(const uint8_t *cells, int row) {
    // A cell takes two bytes, the character first; the second is skipped here. The characters are
    // CP437 codes, so one may become several bytes of UTF-8.
    std::string out;
    char utf8[4];
    for (int c = 0; c < HOST_SCREEN_COLS; c++)
        out.append(utf8,
                   (size_t)utf8_encode(cp437_to_unicode(cells[(row * HOST_SCREEN_COLS + c) * 2]), utf8));
    size_t end = out.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : out.substr(0, end + 1);
}

} // namespace

int spy_dump(const char *path) {
    spy_link link;
    std::string why;
    if (!spy_attach(path, WIRE_MODE_WATCH, SPY_ATTACH_MS, &link, &why)) {
        std::fprintf(stderr, "lumspy: %s: %s\n", host_visible(path).c_str(), host_visible(why).c_str());
        return 1;
    }
    // The attach and this wait each have the full SPY_ATTACH_MS, unlike in spy_list, where they
    // share one allowance.
    if (!spy_first_screen(&link, SPY_ATTACH_MS)) {
        std::fprintf(stderr, "lumspy: %s: the door sent no screen\n", host_visible(path).c_str());
        return 1;
    }
    spy_close(&link);
    // The cells are part of the link object and are read after the close, so spy_close has to
    // leave them intact.
    std::string text = host_screen_text(link.cells);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Output is buffered, so a full disk or closed pipe may show only at the flush; it then
    // becomes exit status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int spy_list(const char *dir) {
    DIR *d = opendir(dir);
    if (!d) {
        std::fprintf(stderr, "lumspy: %s: %s\n", host_visible(dir).c_str(), std::strerror(errno));
        return 1;
    }
    // The names are gathered first so that they can be sorted and the directory closed before any
    // door is waited for.
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
        names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        // dir is not empty here, since opendir fails on an empty name, so back() has a character
        // to look at.
        std::string path = std::string(dir) + (std::string(dir).back() == '/' ? "" : "/") + name;
        struct stat st;
        // lstat does not follow links, so a symbolic link to a socket is skipped, along with "."
        // and ".." and ordinary files.
        if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        spy_link link;
        std::string why;
        bool not_running = false;
        // One allowance per door for attaching and its first screen together.
        int64_t deadline = now_ms() + SPY_LIST_MS;
        if (!spy_attach(path.c_str(), WIRE_MODE_WATCH, SPY_LIST_MS, &link, &why, &not_running)) {
            // A socket file with no door listening is passed over silently; another failure is
            // listed with its reason.
            if (!not_running)
                std::printf("%s\n    (%s)\n", host_visible(path).c_str(), host_visible(why).c_str());
            continue;
        }
        int64_t left = deadline - now_ms();
        // The screen may have come during the attach. Otherwise only the rest of the allowance is
        // spent, and none if it has run out.
        bool shown = link.have_screen || (left > 0 && spy_first_screen(&link, (int)left));
        spy_close(&link);
        std::printf("%s\n", host_visible(path).c_str());
        if (!shown) {
            std::printf("    (no screen yet)\n");
            continue;
        }
        // The status bar: the screen's last two rows.
        for (int r = HOST_SCREEN_ROWS - 2; r < HOST_SCREEN_ROWS; r++)
            std::printf("    %s\n", row_text(link.cells, r).c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

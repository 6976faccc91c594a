// The screen as a file, for the sysop and for tests: what each cell shows, then its
// attribute. The file is replaced whole, never left half-written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/host/host.h"

std::string host_screen_text(const uint8_t *cells) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(25 * 81 * 3 + 1 + 25 * 161);
    char utf8[4];
    for (int r = 0; r < 25; r++) {
        for (int c = 0; c < 80; c++) {
            int n = utf8_encode(cp437_to_unicode(cells[(r * 80 + c) * 2]), utf8);
            out.append(utf8, (size_t)n);
        }
        out += '\n';
    }
    out += '\n';
    for (int r = 0; r < 25; r++) {
        for (int c = 0; c < 80; c++) {
            uint8_t a = cells[(r * 80 + c) * 2 + 1];
            out += hex[a >> 4];
            out += hex[a & 15];
        }
        out += '\n';
    }
    return out;
}

bool host_screen_dump(const char *path, const host_screen &screen, std::string *why,
                      std::vector<std::string> *removed) {
    if (path == nullptr || *path == '\0')
        return true;
    std::string target;
    bool device;
    if (!host_sysop_file(path, &target, &device, why))
        return false;
    std::string text = host_screen_text(screen.cells);
    if (device) {
        int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        bool ok = fd >= 0 && host_write_all(fd, text.data(), text.size());
        if (!ok)
            *why = std::string("cannot be written: ") + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return ok;
    }
    std::vector<std::string> gone = host_remove_stale_temps(host_dir_of(target));
    if (removed)
        *removed = gone;
    std::string temp = host_temp_path(target);
    unlink(temp.c_str()); // a dump is written whole in one call: one of this number is stale
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = std::string("cannot be written: ") + std::strerror(errno);
        return false;
    }
    bool ok = host_write_all(fd, text.data(), text.size());
    int err = errno;
    // Made private; the dump is an ordinary file for whoever reads it.
    fchmod(fd, (mode_t)host_new_file_mode());
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // Over the file itself: a link that led here stays.
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        *why = std::string("cannot be written: ") + std::strerror(err);
    }
    return ok;
}

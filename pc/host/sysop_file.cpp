// The files the machine writes for the sysop outside the DOS drives: the log (PC_LOG) and the
// screen dump (PC_SCREEN_DUMP). They are named by a setting, often in a directory others may
// write, and a door may run as root: what is found there is looked at before it is written.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/host/host.h"

namespace {

#define SYSOP_FILE_LINKS_MAX 8 // a chain of links longer than this is refused as a loop

bool trusted(uid_t uid) { return uid == geteuid() || uid == 0; }

std::string kind_of(mode_t mode) {
    const char *kind = S_ISFIFO(mode)   ? "a FIFO, "
                       : S_ISSOCK(mode) ? "a socket, "
                       : S_ISDIR(mode)  ? "a directory, "
                       : S_ISBLK(mode)  ? "a block device, "
                                        : "";
    return std::string("is ") + kind + "not a regular file or a character device";
}

// Whether the link at path may be followed: anyone who can write its directory, or the link's
// owner, could have made it point anywhere.
bool link_trusted(const std::string &path, const struct stat &link, std::string *why) {
    struct stat dir;
    if (!trusted(link.st_uid)) {
        *why = "is a symbolic link another user owns: not followed";
        return false;
    }
    if (stat(host_dir_of(path).c_str(), &dir) != 0 || !trusted(dir.st_uid)) {
        *why = "is a symbolic link in a directory another user owns: not followed";
        return false;
    }
    if (dir.st_mode & S_IWOTH) {
        *why = "is a symbolic link in a directory others may write: not followed";
        return false;
    }
    return true;
}

} // namespace

bool host_sysop_file(const std::string &path, std::string *target, bool *device, std::string *why) {
    std::string at = path;
    for (int links = 0;; links++) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                *why = std::string("cannot be looked at: ") + std::strerror(errno);
                return false;
            }
            *target = at; // made when first written
            *device = false;
            return true;
        }
        if (S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)) {
            *target = at;
            *device = S_ISCHR(st.st_mode);
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            *why = kind_of(st.st_mode);
            return false;
        }
        if (links == SYSOP_FILE_LINKS_MAX) {
            *why = "is a chain of too many symbolic links";
            return false;
        }
        if (!link_trusted(at, st, why))
            return false;
        char to[PATH_MAX];
        ssize_t n = readlink(at.c_str(), to, sizeof to - 1);
        if (n <= 0) {
            *why = std::string("cannot be looked at: ") + std::strerror(n < 0 ? errno : ENOENT);
            return false;
        }
        std::string next(to, (size_t)n);
        at = next[0] == '/' ? next : host_dir_of(at) + "/" + next;
    }
}

int host_sysop_append(const std::string &path, std::string *why) {
    std::string target;
    bool device;
    if (!host_sysop_file(path, &target, &device, why))
        return -1;
    // Without blocking: a FIFO that took the place of the file meanwhile is refused below, not
    // waited on; and without following a link that appeared meanwhile.
    int fd = open(target.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0640);
    struct stat st;
    if (fd < 0) {
        int err = errno;
        if (err == ELOOP)
            *why = "became a symbolic link: not followed";
        else if (err == ENXIO && lstat(target.c_str(), &st) == 0)
            *why = kind_of(st.st_mode);
        else
            *why = std::string("cannot be opened for appending: ") + std::strerror(err);
        return -1;
    }
    if (fstat(fd, &st) != 0)
        st.st_mode = 0;
    if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
        *why = kind_of(st.st_mode);
        close(fd);
        return -1;
    }
    // A file takes its lines at once; a device that is held (a terminal after XOFF) keeps the
    // non-blocking writes, and drops a line rather than hold the program up.
    if (S_ISREG(st.st_mode))
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Host files for DOS: the POSIX side of its files, paths and standard streams.
#include "pc/host/host_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc/host/host.h"

namespace {

// Maps POSIX calls onto plain descriptors, paths, file types and error numbers. Nothing is kept
// between calls: the caller holds the descriptor or path and passes it to the next function. The
// mode bits from a stat go through one mapping that opening, looking up and target resolution
// share. To replace a file, the real path and mode that host_file_target gives fit the arguments
// of host_file_open_beside, while host_file_write_whole overwrites a descriptor already open.
// Where a cleanup call could change errno, errno is saved before it or set after it.
host_file_type type_of(mode_t mode) {
    if (S_ISREG(mode))
        return HOST_FILE_REGULAR;
    if (S_ISDIR(mode))
        return HOST_FILE_DIRECTORY;
    if (S_ISCHR(mode))
        return HOST_FILE_CHAR_DEVICE;
    if (S_ISBLK(mode))
        return HOST_FILE_BLOCK_DEVICE;
    if (S_ISFIFO(mode))
        return HOST_FILE_FIFO;
    if (S_ISSOCK(mode))
        return HOST_FILE_SOCKET;
    return HOST_FILE_OTHER;
}

int upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

bool same_ignoring_case(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (upper((unsigned char)*a) != upper((unsigned char)*b))
            return false;
    // The loop ends at the first terminator, so this is true only when both strings end together:
    // "ab" against "abc" compares the terminator with 'c' and fails.
    return *a == *b;
}

} // namespace

int host_file_open(const std::string &path, host_file_access how, bool device_ok, host_file_type *refused) {
    *refused = HOST_FILE_NONE;
    int flags = how == HOST_FILE_READ    ? O_RDONLY
                : how == HOST_FILE_WRITE ? O_WRONLY
                                         : O_WRONLY | O_APPEND | O_CREAT;
    struct stat st;
    // O_NOCTTY keeps a terminal opened here from becoming the process's controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of programs it executes.
    int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // The stat below may overwrite errno, and the caller needs the one from open.
        int saved = errno;
        if (saved == ENXIO && stat(path.c_str(), &st) == 0)
            *refused = type_of(st.st_mode); // a socket, or a FIFO nobody reads
        errno = saved;
        return -1;
    }
    if (fstat(fd, &st) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    // A FIFO opened for reading without blocking succeeds even with no writer, so a good
    // descriptor proves nothing about the type. Asking the descriptor, not the path, judges the
    // very file that was opened.
    if (!S_ISREG(st.st_mode) && !(device_ok && S_ISCHR(st.st_mode))) {
        close(fd);
        *refused = type_of(st.st_mode);
        // Set after close, which could change errno itself.
        errno = ENXIO;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

long host_file_read(int fd, void *buf, size_t n) {
    for (;;) {
        ssize_t got = read(fd, buf, n);
        if (got < 0 && errno == EINTR)
            continue;
        return (long)got;
    }
}

// May write fewer than n bytes; the caller must send the rest.
long host_file_write(int fd, const void *buf, size_t n) { return (long)write(fd, buf, n); }

int host_file_sync(int fd) { return fsync(fd) == 0 ? 0 : errno; }

int host_file_close(int fd) { return close(fd) == 0 ? 0 : errno; }

int host_file_rename(const std::string &from, const std::string &to) {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void host_file_remove(const std::string &path) { unlink(path.c_str()); }

host_file_type host_file_stat(const std::string &path, unsigned *mode) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return HOST_FILE_NONE;
    // Drops the type bits: 0100644 becomes 0644. Set-ID and sticky bits stay.
    if (mode)
        *mode = st.st_mode & 07777;
    return type_of(st.st_mode);
}

bool host_file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

int host_file_check_writable(const std::string &path) { return access(path.c_str(), W_OK) == 0 ? 0 : errno; }

bool host_file_real_path(const std::string &path, std::string *real) {
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf))
        return false;
    *real = buf;
    return true;
}

bool host_file_working_dir(std::string *dir) {
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here))
        return false;
    *dir = here;
    return true;
}

int host_file_change_dir(const std::string &dir) { return chdir(dir.c_str()) == 0 ? 0 : errno; }

bool host_file_find_any_case(const std::string &dir, const std::string &name, std::string *found) {
    std::string exact = dir;
    if (exact.empty() || exact.back() != '/')
        exact += '/';
    exact += name;
    struct stat st;
    // lstat accepts a symbolic link even when its target is missing, since the name itself exists.
    if (lstat(exact.c_str(), &st) == 0) {
        *found = name;
        return true;
    }
    DIR *d = opendir(dir.c_str());
    if (!d)
        return false;
    bool any = false;
    while (struct dirent *e = readdir(d)) {
        if (!same_ignoring_case(e->d_name, name.c_str()))
            continue;
        // With "Readme" and "README" both present, README wins because 'E' sorts before 'e'. The
        // any flag keeps the caller's old text in *found out of the comparison.
        if (!any || std::strcmp(e->d_name, found->c_str()) < 0)
            *found = e->d_name;
        any = true;
    }
    closedir(d);
    return any;
}

host_file_type host_file_target(const std::string &path, std::string *real, unsigned *mode) {
    *real = path;
    *mode = host_new_file_mode();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return HOST_FILE_NONE;
    if (S_ISLNK(st.st_mode)) {
        // On failure *real still holds path, so the stat below fails too and the link takes the
        // new-file mode.
        host_file_real_path(path, real);
        if (stat(real->c_str(), &st) != 0)
            st.st_mode = S_IFREG | *mode;
    }
    *mode = st.st_mode & 07777;
    return type_of(st.st_mode);
}

std::vector<std::string> host_file_remove_stale(const std::string &target) {
    return host_remove_stale_temps(host_dir_of(target));
}

int host_file_open_beside(const std::string &target, unsigned mode, bool (*in_use)(const std::string &temp),
                          std::string *temp) {
    *temp = host_temp_path(target);
    int fd = -1;
    // The second try is for the name freed by removing a leftover. If the name is taken again by
    // then, the loop ends with EEXIST.
    for (int tries = 0; tries < 2 && fd < 0; tries++) {
        // O_EXCL refuses an existing name, links included. Mode 0600 keeps other users out until
        // fchmod sets the wanted mode, which the umask does not reduce.
        fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd >= 0)
            break;
        if (errno != EEXIST)
            return -1;
        // Must come before the unlink, or a temporary still being written would lose its name.
        if (in_use(*temp)) {
            errno = EBUSY;
            return -1;
        }
        struct stat st;
        // Only a regular file is removed; a link or directory of that name stays and gives EEXIST.
        if (lstat(temp->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || unlink(temp->c_str()) != 0) {
            errno = EEXIST;
            return -1;
        }
    }
    if (fd < 0) {
        errno = EEXIST;
        return -1;
    }
    if (fchmod(fd, (mode_t)mode) != 0) { /* the default mode of a new file is kept */
    }
    return fd;
}

// posix_fallocate returns the error number itself and does not set errno.
int host_file_reserve(int fd, size_t size) { return posix_fallocate(fd, 0, (off_t)size); }

int host_file_write_whole(int fd, const char *data, size_t size) {
    sigset_t ending, old;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, &old);
    const char *p = data;
    size_t left = size;
    off_t at = 0;
    int err = 0;
    while (left > 0) {
        // Writes at an explicit offset, so the descriptor's own position is neither used nor
        // moved. If 4096 of 10000 bytes are taken, the next pass writes 5904 at offset 4096.
        ssize_t n = pwrite(fd, p, left, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno; reporting a full disk ends a loop that would
            // make no progress.
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        p += n;
        at += n;
        left -= (size_t)n;
    }
    // The cut comes after the data, so a failed write leaves the file's length uncut. A failed
    // ftruncate skips the fsync, so errno belongs to the call that failed.
    if (err == 0 && (ftruncate(fd, (off_t)size) != 0 || fsync(fd) != 0))
        err = errno;
    // Restores the earlier mask instead of unblocking, so signals the caller had blocked stay
    // blocked. One that arrived meanwhile can be delivered now.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return err;
}

bool host_file_is_terminal(int fd) { return isatty(fd) != 0; }

long host_file_read_waiting(int fd, char *buf, size_t size, int timeout_ms) {
    struct pollfd p = {fd, POLLIN, 0};
    int ready = poll(&p, 1, timeout_ms);
    if (ready < 0 && errno != EINTR)
        return -1;
    if (ready <= 0)
        return HOST_FILE_AGAIN;
    // poll also reports a hang-up or error as ready, and this read turns it into 0 or -1.
    ssize_t n = read(fd, buf, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return HOST_FILE_AGAIN;
    return (long)n;
}

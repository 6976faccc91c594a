// The run time's buffered files over host descriptors, and the console's standard streams
// over the console device. A file opened with "w" is written to a new file beside the old
// one and only renamed over it once every byte is safely out, so a failure never leaves a
// half-written file behind. Where no new file may be made beside it (a directory writable
// per file), the whole content is kept in memory and written over the old bytes in one go
// at close, after its space is reserved, so a full disk keeps the old file too.
//
// Only regular files are read (a FIFO, socket or device would block the program or feed it
// for ever); a character device may be written directly (the habit of writing to NUL).
// Every open is non-blocking, so a FIFO in a file's place is refused instead of waited on.
#include "pc/dos/dosfile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/devices/cpu.h"
#include "pc/diag.h"
#include "pc/dos/console.h"
#include "pc/dos/dospath.h"
#include "pc/host/host.h"

#define CTRL_Z        0x1A
#define DFILE_BUFSIZE 4096

enum dfile_kind { DF_HOST, DF_CON_IN, DF_CON_OUT };

struct DFILE {
    dfile_kind kind = DF_HOST;
    int fd = -1;
    bool readable = false, writable = false, text = true;
    bool eof = false;   // the end-of-file indicator (cleared by ungetc)
    bool ended = false; // the data itself has ended (end of file or Ctrl-Z in text)
    bool error = false;
    int write_errno = 0;   // why the first write failed
    bool reported = false; // the sysop has been told why the file was not written
    unsigned char rbuf[DFILE_BUFSIZE];
    size_t rpos = 0, rlen = 0;
    int pushback[4];
    int npushback = 0;
    unsigned char wbuf[DFILE_BUFSIZE];
    size_t wlen = 0;
    std::string host_path;             // the file as opened
    std::string temp_path, final_path; // replace on close
    bool in_place = false;             // written over the old bytes at close ...
    std::string content;               // ... from this whole content
    DFILE *next = nullptr;
    DFILE *prev = nullptr;
};

namespace {

DFILE con_in_stream = [] {
    DFILE f;
    f.kind = DF_CON_IN;
    f.readable = true;
    return f;
}();
DFILE con_out_stream = [] {
    DFILE f;
    f.kind = DF_CON_OUT;
    f.writable = true;
    return f;
}();

DFILE *open_files = nullptr;
long fault_after = -1; // tests: host writes beyond this many bytes fail as on a full disk
bool deny_new_files;   // tests: no new file may be made, as in a directory writable per file

mode_t new_file_mode() {
    static mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return (mode_t)(0666 & ~mask);
    }();
    return mode;
}

ssize_t host_write(int fd, const unsigned char *p, size_t n) {
    if (fault_after >= 0) {
        if ((long)n > fault_after) {
            if (fault_after == 0) {
                errno = ENOSPC;
                return -1;
            }
            n = (size_t)fault_after;
        }
        fault_after -= (long)n;
    }
    return write(fd, p, n);
}

bool flush_writes(DFILE *f) {
    if (f->wlen == 0)
        return !f->error;
    if (f->kind == DF_CON_OUT) {
        console_write((const char *)f->wbuf, f->wlen);
        f->wlen = 0;
        return true;
    }
    if (f->in_place) {
        f->content.append((const char *)f->wbuf, f->wlen);
        f->wlen = 0;
        return !f->error;
    }
    size_t done = 0;
    while (done < f->wlen) {
        ssize_t n = host_write(f->fd, f->wbuf + done, f->wlen - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            f->error = true;
            if (!f->write_errno)
                f->write_errno = n < 0 ? errno : ENOSPC;
            break;
        }
        done += (size_t)n;
    }
    f->wlen = 0;
    return !f->error;
}

bool put_raw(DFILE *f, unsigned char c) {
    if (f->wlen == DFILE_BUFSIZE && !flush_writes(f))
        return false;
    f->wbuf[f->wlen++] = c;
    return true;
}

// One byte of output through text mode.
bool put_byte(DFILE *f, unsigned char c) {
    if (!f || !f->writable || f->error)
        return false;
    if (f->text && c == '\n' && !put_raw(f, '\r'))
        return false;
    return put_raw(f, c);
}

// The console shows output as it is written.
void end_write(DFILE *f) {
    if (f && f->kind == DF_CON_OUT)
        flush_writes(f);
}

bool fill(DFILE *f) {
    if (f->ended)
        return false;
    for (;;) {
        long n;
        if (f->kind == DF_CON_IN) {
            n = console_read((char *)f->rbuf, sizeof f->rbuf);
        } else {
            n = (long)read(f->fd, f->rbuf, sizeof f->rbuf);
            if (n < 0 && errno == EINTR)
                continue;
        }
        if (n < 0) {
            f->error = true;
            f->ended = true;
            return false;
        }
        if (n == 0) {
            f->ended = true;
            return false;
        }
        f->rpos = 0;
        f->rlen = (size_t)n;
        return true;
    }
}

// The next byte through text mode (every CR dropped, Ctrl-Z ends the data), or EOF.
int get_byte(DFILE *f) {
    if (!f || !f->readable)
        return EOF;
    if (f->npushback)
        return f->pushback[--f->npushback];
    for (;;) {
        if (f->rpos == f->rlen && !fill(f)) {
            f->eof = true;
            return EOF;
        }
        unsigned char c = f->rbuf[f->rpos++];
        if (!f->text)
            return c;
        if (c == '\r')
            continue;
        if (c == CTRL_Z) {
            f->ended = true;
            f->rpos = f->rlen = 0;
            f->eof = true;
            return EOF;
        }
        return c;
    }
}

void link_file(DFILE *f) {
    f->next = open_files;
    if (open_files)
        open_files->prev = f;
    open_files = f;
}

void unlink_file(DFILE *f) {
    if (f->prev)
        f->prev->next = f->next;
    else if (open_files == f)
        open_files = f->next;
    if (f->next)
        f->next->prev = f->prev;
    f->next = f->prev = nullptr;
}

std::string dir_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

const char *kind_of(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "not a regular file";
}

// A directory in a file's place is refused quietly, as DOS refuses one.
void refuse(const std::string &path, mode_t mode) {
    if (S_ISDIR(mode)) {
        errno = EISDIR;
        return;
    }
    pc_diagnostic("%s is %s: not opened", path.c_str(), kind_of(mode));
    errno = ENXIO;
}

// Opens without blocking (a FIFO in the file's place would wait for a writer or a reader
// for ever) and takes only a regular file, or a character device when device_ok; anything
// else is refused as a file that can't be opened.
int open_checked(const std::string &path, int flags, bool device_ok) {
    struct stat st;
    int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        int saved = errno;
        if (saved == ENXIO && stat(path.c_str(), &st) == 0)
            refuse(path, st.st_mode); // a socket, or a FIFO nobody reads
        else
            errno = saved;
        return -1;
    }
    if (fstat(fd, &st) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    if (!S_ISREG(st.st_mode) && !(device_ok && S_ISCHR(st.st_mode))) {
        close(fd);
        refuse(path, st.st_mode);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The temporary of a replacing write, made new. One of this process's number that the
// program has not open is an earlier process's, killed: it is taken over.
int open_temp(const std::string &temp) {
    for (int tries = 0; tries < 2; tries++) {
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        for (DFILE *g = open_files; g; g = g->next)
            if (g->temp_path == temp) {
                errno = EBUSY; // the same file replaced twice at once: the first one stands
                return -1;
            }
        struct stat st;
        if (lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || unlink(temp.c_str()) != 0) {
            errno = EEXIST;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Opens the new file for a replacing write beside target.
int open_replacement(DFILE *f, const std::string &target) {
    std::string final_path = target;
    struct stat st;
    mode_t mode = new_file_mode();
    if (lstat(final_path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // Replace the file the link points at, keeping the link.
            char real[PATH_MAX];
            if (realpath(final_path.c_str(), real))
                final_path = real;
            if (stat(final_path.c_str(), &st) != 0)
                st.st_mode = S_IFREG | mode;
        }
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        if (S_ISCHR(st.st_mode)) {
            // A character device (NUL) takes the bytes directly.
            return open_checked(final_path, O_WRONLY, true);
        }
        if (!S_ISREG(st.st_mode)) {
            refuse(final_path, st.st_mode);
            return -1;
        }
        if (access(final_path.c_str(), W_OK) != 0)
            return -1; // a read-only file stays so
        mode = st.st_mode & 07777;
    }
    // What killed programs left here goes first: their temporaries are known by name.
    for (const std::string &gone : host_remove_stale_temps(dir_of(final_path)))
        pc_diagnostic("%s: left by a program that was killed; removed", gone.c_str());
    std::string buf = host_temp_path(final_path);
    int fd = -1;
    if (deny_new_files)
        errno = EACCES;
    else
        fd = open_temp(buf);
    int why = errno;
    if (fd < 0 && (why == EACCES || why == EPERM) && access(final_path.c_str(), W_OK) == 0) {
        // A writable file in a directory the program may not add to: written over in place
        // at close, as the only way left.
        fd = open_checked(final_path, O_WRONLY, false);
        if (fd >= 0) {
            f->in_place = true;
            f->final_path = final_path;
        }
        return fd;
    }
    if (fd < 0) {
        errno = why; // the directory's refusal, not the missing file's
        return -1;
    }
    if (fchmod(fd, mode) != 0) { /* the default mode of a new file is kept */
    }
    f->temp_path = buf;
    f->final_path = final_path;
    return fd;
}

// The whole content over the old bytes: its space is reserved first, so a full disk fails
// before any old byte is touched; then one write and the new length, with the ending
// signals held off so that they can't cut the write short. They are held off for this
// thread, which is the only one that takes them (the back-end threads block every signal).
// Only a kill or a power loss in that moment can still leave the file torn.
bool write_in_place(DFILE *f) {
    off_t size = (off_t)f->content.size();
    if (size > 0) {
        // The tests' full disk fails here, where a real one does.
        int r = fault_after >= 0 && fault_after < (long)size ? ENOSPC : posix_fallocate(f->fd, 0, size);
        if (r != 0) {
            pc_diagnostic("%s: no room for the new content (%s); the old file is kept", f->final_path.c_str(),
                          std::strerror(r));
            f->reported = true;
            return false;
        }
    }
    sigset_t ending, old;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, &old);
    const char *p = f->content.data();
    size_t left = f->content.size();
    off_t at = 0;
    bool ok = true;
    while (left > 0) {
        ssize_t n = pwrite(f->fd, p, left, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            f->write_errno = n < 0 ? errno : ENOSPC;
            break;
        }
        p += n;
        at += n;
        left -= (size_t)n;
    }
    if (ok && (ftruncate(f->fd, size) != 0 || fsync(f->fd) != 0)) {
        ok = false;
        f->write_errno = errno;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

bool parse_mode(const char *mode, char *op, bool *text) {
    if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a'))
        return false;
    *op = mode[0];
    *text = true;
    if (mode[1] == 0)
        return true;
    if ((mode[1] == 't' || mode[1] == 'b') && mode[2] == 0) {
        *text = mode[1] == 't';
        return true;
    }
    return false;
}

} // namespace

DFILE *dos_stdin = &con_in_stream;
DFILE *dos_stdout = &con_out_stream;

DFILE *dos_fopen(const char *path, const char *mode) {
    pc_service();
    char op;
    bool text;
    if (!path || !*path || !parse_mode(mode, &op, &text)) {
        errno = EINVAL;
        return nullptr;
    }
    dos_resolved r;
    if (!dos_resolve(path, &r)) {
        errno = ENOENT;
        return nullptr;
    }
    DFILE *f = new DFILE;
    f->text = text;
    int fd = -1;
    if (op == 'r') {
        fd = open_checked(r.host, O_RDONLY, false);
        f->readable = true;
    } else if (op == 'w') {
        fd = open_replacement(f, r.host);
        f->writable = true;
    } else {
        fd = open_checked(r.host, O_WRONLY | O_APPEND | O_CREAT, true);
        f->writable = true;
    }
    if (fd < 0) {
        int saved = errno;
        // A FIFO or socket in the file's place has been reported as such already.
        if (op != 'r' && saved != ENXIO)
            pc_diagnostic("%s: cannot be written (%s)", r.host.c_str(), std::strerror(saved));
        delete f;
        errno = saved;
        return nullptr;
    }
    f->fd = fd;
    f->host_path = r.host;
    link_file(f);
    return f;
}

int dos_fclose(DFILE *f) {
    pc_service();
    if (!f)
        return EOF;
    if (f->kind != DF_HOST) {
        flush_writes(f);
        return 0;
    }
    bool ok = flush_writes(f) && !f->error;
    if (f->in_place && ok)
        ok = write_in_place(f);
    auto failed = [f, &ok](int err) {
        if (ok && !f->write_errno)
            f->write_errno = err;
        ok = false;
    };
    if (!f->temp_path.empty() && ok && fsync(f->fd) != 0)
        failed(errno);
    if (close(f->fd) != 0)
        failed(errno);
    if (!f->temp_path.empty()) {
        if (ok && rename(f->temp_path.c_str(), f->final_path.c_str()) != 0)
            failed(errno);
        if (!ok)
            unlink(f->temp_path.c_str());
    }
    if (!ok && f->writable && !f->reported) {
        // Written beside it, the old file, if any, is whole.
        const std::string &path = f->final_path.empty() ? f->host_path : f->final_path;
        struct stat st;
        bool kept = !f->temp_path.empty() && stat(path.c_str(), &st) == 0;
        pc_diagnostic("%s: could not be written (%s)%s", path.c_str(),
                      std::strerror(f->write_errno ? f->write_errno : EIO),
                      kept ? "; the old file is kept" : "");
    }
    unlink_file(f);
    delete f;
    return ok ? 0 : EOF;
}

int dos_fgetc(DFILE *f) {
    pc_service();
    return get_byte(f);
}

int dos_ungetc(int c, DFILE *f) {
    pc_service();
    if (!f || !f->readable || c == EOF || f->npushback == 4)
        return EOF;
    f->pushback[f->npushback++] = (unsigned char)c;
    f->eof = false;
    return (unsigned char)c;
}

char *dos_fgets(char *buf, int size, DFILE *f) {
    pc_service();
    if (!buf || size <= 0 || !f)
        return nullptr;
    int n = 0;
    while (n < size - 1) {
        int c = get_byte(f);
        if (c == EOF)
            break;
        buf[n++] = (char)c;
        if (c == '\n')
            break;
    }
    buf[n] = 0;
    return n == 0 && size > 1 ? nullptr : buf;
}

size_t dos_fread(void *buf, size_t size, size_t count, DFILE *f) {
    pc_service();
    if (!f || size == 0 || count == 0)
        return 0;
    unsigned char *out = (unsigned char *)buf;
    size_t items = 0;
    for (; items < count; ++items) {
        for (size_t i = 0; i < size; ++i) {
            int c = get_byte(f);
            if (c == EOF)
                return items;
            *out++ = (unsigned char)c;
        }
    }
    return items;
}

size_t dos_fwrite(const void *buf, size_t size, size_t count, DFILE *f) {
    pc_service();
    if (!f || size == 0 || count == 0)
        return 0;
    const unsigned char *in = (const unsigned char *)buf;
    size_t items = 0;
    for (; items < count; ++items) {
        size_t i = 0;
        for (; i < size && put_byte(f, *in); ++i)
            ++in;
        if (i < size)
            break;
    }
    end_write(f);
    return items;
}

int dos_fputc(int c, DFILE *f) {
    pc_service();
    if (!put_byte(f, (unsigned char)c))
        return EOF;
    end_write(f);
    return (unsigned char)c;
}

int dos_fputs(const char *s, DFILE *f) {
    pc_service();
    for (; *s; ++s)
        if (!put_byte(f, (unsigned char)*s))
            return EOF;
    end_write(f);
    return 0;
}

int dos_vfprintf(DFILE *f, const char *format, va_list args) {
    pc_service();
    char small[512];
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return -1;
    char *text = small;
    if ((size_t)n >= sizeof small) {
        text = (char *)malloc((size_t)n + 1);
        if (!text)
            return -1;
        vsnprintf(text, (size_t)n + 1, format, args);
    }
    int result = n;
    for (int i = 0; i < n; ++i)
        if (!put_byte(f, (unsigned char)text[i])) {
            result = -1;
            break;
        }
    end_write(f);
    if (text != small)
        free(text);
    return result;
}

int dos_fprintf(DFILE *f, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = dos_vfprintf(f, format, args);
    va_end(args);
    return n;
}

int dos_feof(DFILE *f) { return f && f->eof ? 1 : 0; }

int dos_fflush(DFILE *f) {
    pc_service();
    if (!f) {
        int result = 0;
        if (!flush_writes(dos_stdout))
            result = EOF;
        for (DFILE *g = open_files; g; g = g->next)
            if (!flush_writes(g))
                result = EOF;
        return result;
    }
    return flush_writes(f) ? 0 : EOF;
}

int dos_access(const char *path) {
    pc_service();
    dos_resolved r;
    if (!path || !*path || !dos_resolve(path, &r) || !r.exists)
        return -1;
    return access(r.host.c_str(), F_OK) == 0 ? 0 : -1;
}

void dosfile_fail_writes_after(long bytes) { fault_after = bytes; }
void dosfile_deny_new_files(bool deny) { deny_new_files = deny; }

void dosfile_close_all(void) {
    flush_writes(dos_stdout);
    while (open_files) {
        DFILE *f = open_files;
        if (f->temp_path.empty() && !f->in_place) {
            dos_fclose(f);
            continue;
        }
        // A replacing write still open at the end was cut short (the end came in
        // pc_service, in the middle of it): the old file stays as it was, whether the new
        // one was being written beside it or kept to be written over it.
        unlink_file(f);
        close(f->fd);
        unlink(f->temp_path.c_str());
        delete f;
    }
}

void dosfile_reset(void) {
    // Files a previous test machine left open are forgotten, not written.
    while (open_files) {
        DFILE *f = open_files;
        unlink_file(f);
        close(f->fd);
        if (!f->temp_path.empty())
            unlink(f->temp_path.c_str());
        delete f;
    }
    for (DFILE *f : {dos_stdin, dos_stdout}) {
        f->eof = f->ended = f->error = false;
        f->rpos = f->rlen = f->wlen = 0;
        f->npushback = 0;
    }
    fault_after = -1;
    deny_new_files = false;
}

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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/base/diag.h"
#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"
#include "pc/dos/con.h"
#include "pc/dos/dospath.h"
#include "pc/host/host_file.h"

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

long counted_write(int fd, const unsigned char *p, size_t n) {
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
    return host_file_write(fd, p, n);
}

bool flush_writes(DFILE *f) {
    if (f->wlen == 0)
        return !f->error;
    if (f->kind == DF_CON_OUT) {
        con_write((const char *)f->wbuf, f->wlen);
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
        long n = counted_write(f->fd, f->wbuf + done, f->wlen - done);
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

// Out of line: get_byte, which runs for every byte read, then needs no registers saved.
[[gnu::noinline]] bool fill(DFILE *f) {
    if (f->ended)
        return false;
    for (;;) {
        long n;
        if (f->kind == DF_CON_IN) {
            dos_fflush(dos_stdout); // standard output is on the screen before a key is waited for
            n = con_read((char *)f->rbuf, sizeof f->rbuf);
        } else {
            n = host_file_read(f->fd, f->rbuf, sizeof f->rbuf);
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
        if (c > CTRL_Z || !f->text) // above both CR and Ctrl-Z: as it is, in either mode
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

const char *kind_of(host_file_type type) {
    switch (type) {
    case HOST_FILE_FIFO: return "a FIFO";
    case HOST_FILE_SOCKET: return "a socket";
    case HOST_FILE_DIRECTORY: return "a directory";
    case HOST_FILE_CHAR_DEVICE: return "a character device";
    case HOST_FILE_BLOCK_DEVICE: return "a block device";
    default: return "not a regular file";
    }
}

// A directory in a file's place is refused quietly, as DOS refuses one.
void refuse(const std::string &path, host_file_type type) {
    if (type == HOST_FILE_DIRECTORY) {
        errno = EISDIR;
        return;
    }
    pc_diagnostic("%s is %s: not opened", path.c_str(), kind_of(type));
    errno = ENXIO;
}

// Takes only a regular file, or a character device when device_ok; anything else is refused
// as a file that can't be opened.
int open_checked(const std::string &path, host_file_access how, bool device_ok) {
    host_file_type refused;
    int fd = host_file_open(path, how, device_ok, &refused);
    if (fd < 0 && refused != HOST_FILE_NONE)
        refuse(path, refused);
    return fd;
}

// A temporary that a replacing write of this program has open.
bool temp_in_use(const std::string &temp) {
    for (DFILE *g = open_files; g; g = g->next)
        if (g->temp_path == temp)
            return true;
    return false;
}

// Opens the new file for a replacing write beside target.
int open_replacement(DFILE *f, const std::string &target) {
    std::string final_path;
    unsigned mode;
    host_file_type type = host_file_target(target, &final_path, &mode);
    if (type != HOST_FILE_NONE) {
        if (type == HOST_FILE_DIRECTORY) {
            errno = EISDIR;
            return -1;
        }
        if (type == HOST_FILE_CHAR_DEVICE) {
            // A character device (NUL) takes the bytes directly.
            return open_checked(final_path, HOST_FILE_WRITE, true);
        }
        if (type != HOST_FILE_REGULAR) {
            refuse(final_path, type);
            return -1;
        }
        if (int err = host_file_check_writable(final_path)) {
            errno = err;
            return -1; // a read-only file stays so
        }
    }
    // What killed programs left here goes first: their temporaries are known by name.
    for (const std::string &gone : host_file_remove_stale(final_path))
        pc_diagnostic("%s: left by a program that was killed; removed", gone.c_str());
    std::string temp;
    int fd = -1;
    if (deny_new_files)
        errno = EACCES;
    else
        fd = host_file_open_beside(final_path, mode, temp_in_use, &temp);
    int why = errno;
    if (fd < 0 && (why == EACCES || why == EPERM) && host_file_check_writable(final_path) == 0) {
        // A writable file in a directory the program may not add to: written over in place
        // at close, as the only way left.
        fd = open_checked(final_path, HOST_FILE_WRITE, false);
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
    f->temp_path = temp;
    f->final_path = final_path;
    return fd;
}

// The whole content over the old bytes: its space is reserved first, so a full disk fails
// before any old byte is touched; then one write and the new length, with the ending
// signals held off so that they can't cut the write short. Only a kill or a power loss in
// that moment can still leave the file torn.
bool write_in_place(DFILE *f) {
    size_t size = f->content.size();
    if (size > 0) {
        // The tests' full disk fails here, where a real one does.
        int r = fault_after >= 0 && fault_after < (long)size ? ENOSPC : host_file_reserve(f->fd, size);
        if (r != 0) {
            pc_diagnostic("%s: no room for the new content (%s); the old file is kept", f->final_path.c_str(),
                          std::strerror(r));
            f->reported = true;
            return false;
        }
    }
    int err = host_file_write_whole(f->fd, f->content.data(), size);
    if (err != 0)
        f->write_errno = err;
    return err == 0;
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
    pc_catch_up();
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
        fd = open_checked(r.host, HOST_FILE_READ, false);
        f->readable = true;
    } else if (op == 'w') {
        fd = open_replacement(f, r.host);
        f->writable = true;
    } else {
        fd = open_checked(r.host, HOST_FILE_APPEND, true);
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
    pc_catch_up();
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
    if (!f->temp_path.empty() && ok)
        if (int err = host_file_sync(f->fd))
            failed(err);
    if (int err = host_file_close(f->fd))
        failed(err);
    if (!f->temp_path.empty()) {
        if (ok)
            if (int err = host_file_rename(f->temp_path, f->final_path))
                failed(err);
        if (!ok)
            host_file_remove(f->temp_path);
    }
    if (!ok && f->writable && !f->reported) {
        // Written beside it, the old file, if any, is whole.
        const std::string &path = f->final_path.empty() ? f->host_path : f->final_path;
        bool kept = !f->temp_path.empty() && host_file_stat(path) != HOST_FILE_NONE;
        pc_diagnostic("%s: could not be written (%s)%s", path.c_str(),
                      std::strerror(f->write_errno ? f->write_errno : EIO),
                      kept ? "; the old file is kept" : "");
    }
    unlink_file(f);
    delete f;
    return ok ? 0 : EOF;
}

int dos_fgetc(DFILE *f) {
    pc_catch_up();
    return get_byte(f);
}

int dos_ungetc(int c, DFILE *f) {
    pc_catch_up();
    if (!f || !f->readable || c == EOF || f->npushback == 4)
        return EOF;
    f->pushback[f->npushback++] = (unsigned char)c;
    f->eof = false;
    return (unsigned char)c;
}

char *dos_fgets(char *buf, int size, DFILE *f) {
    pc_catch_up();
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
    pc_catch_up();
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
    pc_catch_up();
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
    pc_catch_up();
    if (!put_byte(f, (unsigned char)c))
        return EOF;
    end_write(f);
    return (unsigned char)c;
}

int dos_fputs(const char *s, DFILE *f) {
    pc_catch_up();
    for (; *s; ++s)
        if (!put_byte(f, (unsigned char)*s))
            return EOF;
    end_write(f);
    return 0;
}

int dos_vfprintf(DFILE *f, const char *format, va_list args) {
    pc_catch_up();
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
    pc_catch_up();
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
    pc_catch_up();
    dos_resolved r;
    if (!path || !*path || !dos_resolve(path, &r) || !r.exists)
        return -1;
    return host_file_exists(r.host) ? 0 : -1;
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
        // pc_catch_up, in the middle of it): the old file stays as it was, whether the new
        // one was being written beside it or kept to be written over it.
        unlink_file(f);
        host_file_close(f->fd);
        host_file_remove(f->temp_path);
        delete f;
    }
}

void dosfile_reset(void) {
    // Files a previous test machine left open are forgotten, not written.
    while (open_files) {
        DFILE *f = open_files;
        unlink_file(f);
        host_file_close(f->fd);
        if (!f->temp_path.empty())
            host_file_remove(f->temp_path);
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

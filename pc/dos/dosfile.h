// The run time's files, with DOS paths and DOS text mode.
//
// A path is a DOS path: a drive letter maps to a host directory (C: is / unless PC_DRIVE_C
// says otherwise), '\' and '/' both separate and runs of them count as one, and each
// component is found without regard to case. A new file is created with its name as written.
// A file opened for writing ("w") is written beside the old one and renamed over it when it
// is closed, replacing the entry that exists under any case; a failed write or close leaves
// the old file whole, removes the new one and makes dos_fclose return EOF. Where no new file
// may be made (a directory writable per file), the content is kept whole in memory and
// written over the old file at close, after its room is reserved; a full disk then keeps the
// old file too, and an end of the program before the close leaves it untouched.
// Only regular files are read, and written besides a character device (NUL); a FIFO, socket
// or other device in a file's place is refused as a file that can't be opened (one line in
// the sysop's diagnostics), never waited on.
// Text mode ("r"/"w", or "rt"/"wt"): on reading every CR is dropped and a Ctrl-Z ends the
// file; on writing every LF is stored as CR LF. "rb"/"wb" pass bytes unchanged.
#ifndef PC_DOS_DOSFILE_H
#define PC_DOS_DOSFILE_H

#include <cstdarg>
#include <cstddef>

#ifndef EOF
#define EOF (-1)
#endif

struct DFILE;

DFILE *dos_fopen(const char *path, const char *mode); // "r", "rt", "rb", "w", "wt", "wb", "a", "at", "ab"
int dos_fclose(DFILE *f);                             // 0, or EOF when the file could not be written
int dos_fgetc(DFILE *f);                              // next byte, or EOF
int dos_ungetc(int c, DFILE *f);
char *dos_fgets(char *buf, int size, DFILE *f); // as fgets: keeps the LF, null at end
size_t dos_fread(void *buf, size_t size, size_t count, DFILE *f);
size_t dos_fwrite(const void *buf, size_t size, size_t count, DFILE *f);
int dos_fputc(int c, DFILE *f);
int dos_fputs(const char *s, DFILE *f);
int dos_fprintf(DFILE *f, const char *format, ...) __attribute__((format(printf, 2, 3)));
int dos_vfprintf(DFILE *f, const char *format, va_list args);
int dos_feof(DFILE *f);
int dos_fflush(DFILE *f);

// The console's standard streams (text mode); see console.h.
extern DFILE *dos_stdin;
extern DFILE *dos_stdout;

// Existence test (the run time's access(name, 0)): 0 when the file exists, -1 otherwise.
int dos_access(const char *path);

// Machine side: the program's end closes every open file, except that a replacing write
// still open is dropped (the old file stays whole); a new machine forgets the files a
// previous one left open.
void dosfile_close_all(void);
void dosfile_reset(void);

// ---- Test hooks (unit tests only; they set this module's own state) ----

// Host file writes beyond this many more bytes fail as on a full disk (-1: never).
void dosfile_fail_writes_after(long bytes);
// No new file can be made beside an old one, as in a directory the program may not add to
// (the tests may run as root, whom a directory's modes do not stop).
void dosfile_deny_new_files(bool deny);

#endif

// DOS paths: drives and directories as the run time gives them to a program, and, on the
// machine side, how a DOS name becomes a host name (the run time's files and services).
#ifndef PC_DOS_DOSPATH_H
#define PC_DOS_DOSPATH_H

#include <cstddef>
#include <string>

// Drives and directories (the run time's getdisk/setdisk/getcurdir/chdir). Drive 0 is A:.
int dos_getdisk(void);
void dos_setdisk(int drive);
// The current directory of a drive (1 = A:, 0 = the current one) without drive letter and
// leading backslash, as DOS function 47h gives it. Returns 0, or -1 when it can't be told.
int dos_getcurdir(int drive, char *dir, int size);
int dos_chdir(const char *path); // 0 on success, -1 on failure
// The attributes of a file or directory (the run time's _dos_getfileattr, DOS function 43h):
// 0 with *attrib set, or -1 when there is no such entry. Only FA_DIREC is reported.
#define FA_DIREC 0x10
int dos_getfileattr(const char *path, unsigned *attrib);

// The host path of a DOS path, resolved component by component without regard to case; a
// component that does not exist is kept as written. Returns false when the path can't be
// mapped (a drive with no host directory, or a result that would not fit in size).
bool dos_host_path(const char *dos_path, char *host, size_t size);

// ---- Machine side ----

struct dos_resolved {
    int drive;        // 0 = A:
    std::string host; // the host path, found component by component without regard to case
    bool exists;      // every component was found (the last one may be a file or a directory)
};

// False when the path names a drive without a host directory.
bool dos_resolve(const char *dos_path, dos_resolved *out);
// The host directory of a drive (0 = A:), or empty when it has none.
std::string dos_drive_root(int drive);
// The current drive and directories from the host's working directory (at boot).
void dos_paths_reset(void);

#endif

// Machine side of DOS paths: how a DOS name becomes a host name. Programs use dos.h and
// dosfile.h; the run time's files and services use this.
#ifndef PC_DOS_DOSPATH_H
#define PC_DOS_DOSPATH_H

#include <string>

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

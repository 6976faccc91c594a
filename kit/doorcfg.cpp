// The door configuration file: BBS type, drop-file directory, BBS name, sysop name and
// locked speed, one a line; then the local logon or the drop-file reader of the type.
#include "kit/doorcfg.h"

#include "kit/callrec.h"
#include "kit/dropfile.h"
#include "kit/readers.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/dospath.h"
#include "pc/dos/dosstdio.h"
#include "pc/dos/rtlib.h"

#include <cstring>

struct bbs_type {
    const char *word;
    void (*reader)(void);
};

// Compared in this order; the first match wins.
static const bbs_type bbs_types[] = {
    {"GAP", TDReadDoorSys}, {"PCB", TDReadPCBoard},   {"SF", TDReadSFDoors}, {"RBBS", TDReadDorinfo},
    {"WC", TDReadCallinfo}, {"TRIBBS", TDReadTriBBS}, {"WWIV", TDReadChain}, {"DOOR32", TDReadDoor32},
};

// The readers build their file names by appending to the directory, so it always ends in a
// backslash; when an 80-character path leaves no room, the backslash takes its last place.
static void end_in_backslash(char *path, size_t size) {
    size_t len = std::strlen(path);
    if (len > 0 && path[len - 1] == '\\')
        return;
    if (len + 1 >= size)
        len = size - 2;
    path[len] = '\\';
    path[len + 1] = '\0';
}

// Line 2 may name the drop file itself rather than its directory, for a BBS that names the
// file by node (C:\BBS\NODE2\DORINFO2.DEF).
static bool names_a_file(const char *path) {
    unsigned attrib;
    return dos_getfileattr(path, &attrib) == 0 && !(attrib & FA_DIREC);
}

// Moves the last component of path into name; path keeps the directory with its separator
// (or the drive, or nothing for the current directory), ready for the readers to append to.
static void split_file_name(char *path, char *name, int size) {
    char *start = path;
    for (char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || (*p == ':' && p == path + 1))
            start = p + 1;
    td_copy(name, start, size);
    *start = '\0';
}

void TDReadConfig(void) {
    if (td_argc < 2)
        td_fatal("\376 ERROR: Config file name not specified on command line!\a\a\n");
    rt_strupr(td_argv[1]);
    td_copy(gfilename, td_argv[1], sizeof gfilename);
    gfile = dos_fopen(td_argv[1], "r");
    if (!gfile)
        td_fatal("\376 ERROR: Unable to open file: %s!\a\a\n", td_argv[1]);

    char type[TD_LINE];
    td_copy(type, TDNextLine(), sizeof type);
    td_copy(doorfilepath, TDNextLine(), sizeof doorfilepath);
    td_copy(TDBBSName, TDNextLine(), sizeof TDBBSName);
    td_copy(TDSysopName, TDNextLine(), sizeof TDSysopName);
    TDLockedBaudRate = rt_atol(TDNextLine());
    dos_fclose(gfile);
    gfile = nullptr;

    if (td_argc > 2) {
        rt_strupr(td_argv[2]);
        if (std::strcmp(td_argv[2], "LOCAL") == 0) {
            TDLocalLogon();
            return;
        }
    }

    doorfilename[0] = '\0';
    rt_strupr(doorfilepath);
    if (names_a_file(doorfilepath))
        split_file_name(doorfilepath, doorfilename, sizeof doorfilename);
    else
        end_in_backslash(doorfilepath, sizeof doorfilepath);
    rt_strupr(type);
    for (const bbs_type &t : bbs_types)
        if (std::strcmp(type, t.word) == 0) {
            t.reader();
            return;
        }
    td_fatal("\376 Invalid BBS type %s!\a\a\n", type);
}

void TDLocalLogon(void) {
    dos_printf("\376 Local Logon\n");
    do {
        dos_printf("\376 Please enter your name: ");
        // Nobody at the console can answer once the input has ended: asking again would
        // spin for ever.
        if (!dos_read_line(TDUserName, sizeof TDUserName))
            td_fatal("\n\376 ERROR: No name given, the input has ended!\a\a\n");
    } while (TDUserName[0] == '\0');
    td_copy(TDAlias, TDUserName, sizeof TDAlias);
}

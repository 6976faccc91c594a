// The sysop's drop to DOS: the caller is told, the sysop works in COMMAND.COM on a blank
// local screen, and both screens come back as they were.
#include "kit/sysop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/callrec.h"
#include "kit/output.h"
#include "kit/textui.h"
#include "kit/video.h"
#include "pc/dos/dos.h"
#include "pc/dos/dospath.h"
#include "pc/dos/dosstdio.h"

#define DIR_FIRST_TRY 256
#define DIR_LIMIT     (1 << 20)

// The whole current directory of the current drive, however deep the sysop has gone; null
// when it can't be told. The caller frees it.
static char *current_directory(void) {
    for (int size = DIR_FIRST_TRY; size <= DIR_LIMIT; size *= 2) {
        char *dir = (char *)malloc((size_t)size);
        if (!dir)
            return nullptr;
        if (dos_getcurdir(0, dir, size) == 0)
            return dir;
        free(dir);
    }
    return nullptr;
}

static void return_to(int drive, const char *dir) {
    dos_setdisk(drive);
    // A directory that could not be read is left alone rather than guessed at.
    if (!dir)
        return;
    size_t size = strlen(dir) + 4;
    char *path = (char *)malloc(size);
    if (!path)
        return;
    snprintf(path, size, "%c:\\%s", 'A' + drive, dir);
    dos_chdir(path);
    free(path);
}

void TDShell(void) {
    int16_t fore = UIFore, back = UIBack;
    int16_t col = UICursorColumn(), row = UICursorRow();
    UISave(1, 1, 25, 80, videobuffer);

    TDSetColor(14, 0);
    TDPrintf("\nYour sysop has dropped to DOS.....\n");

    int drive = dos_getdisk();
    char *dir = current_directory();

    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);
    dos_cputs("Type EXIT to return to the door.....\n");

    // Nothing watches the line or the clock meanwhile; a COMMAND.COM that can't be started
    // is not reported, the door simply goes on.
    if (TDDropToDOS)
        TDDropToDOS();
    else
        dos_spawn_command();

    return_to(drive, dir);
    free(dir);

    UIRestore(1, 1, 25, 80, videobuffer);
    UICursorMove(row, col);
    TDClrScr();
    TDRepaint(videobuffer);
    TDSetColor(fore, back);
    TDPrintf(" \b");
    TDGotoXY(col, row);
}

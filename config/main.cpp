// LUMRSET: the sysop's set-up program for the door. Loads door.cfg and lumrick.dat from the
// current directory, lets the sysop edit them through a menu, and writes both back on quitting;
// the exit code is 1 when either could not be written whole.
#include "config/files.h"
#include "config/input.h"
#include "config/lumrset.h"
#include "pc/dos/dos.h"

int dos_main(int, char **) {
    load_files();
    pause_for_enter();
    menu_loop();
    clear_screen();
    // A save that did not write both files whole must not look like success to a script.
    return save_files() ? 0 : 1;
}

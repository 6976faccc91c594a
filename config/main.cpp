// LUMRSET: the sysop's set-up program for the door. Loads door.cfg and lumrick.dat from the
// current directory, lets the sysop edit them through a menu, and writes both back on quitting;
// the exit code is 1 when either could not be written whole.
#include "config/files.h"
#include "config/input.h"
#include "config/lumrset.h"
#include "pc/cli.h"
#include "pc/dos/dos.h"

const pc_program_info pc_program = {
    "lumrset",
    "the sysop's set-up program for the Lumrick door",
    "  lumrset                 edit door.cfg and lumrick.dat in the current directory\n",
    "Run it in the door's directory; choosing 0 in its menu saves both files.\n",
};

int dos_main(int, char **) {
    load_files();
    pause_for_enter();
    menu_loop();
    clear_screen();
    // A save that did not write both files whole must not look like success to a script.
    return save_files() ? 0 : 1;
}

// LUMGATE: the shared quote door.
#include "door/menu.h"
#include "door/publish.h"
#include "door/quote.h"
#include "door/settings.h"
#include "door/view.h"
#include "kit/tdoor.h"
#include "pc/cli.h"
#include "pc/dos/dos.h"
#include "pc/dos/dosstdio.h"
#include "pc/dos/rtlib.h"
#include "pc/dos/rttime.h"

#include <cstdint>

// Runs one caller's visit: loads the settings, starts the door kit, then repeats the menu until
// the caller quits. Quotes confirmed on the way are only counted here; the display file is written
// once, after the loop, from the last confirmed quote.
const pc_program_info pc_program = {
    "lumgate",
    "the shared quote door, started by a BBS for one caller",
    "  lumgate CONFIG          a remote call: the caller described by the BBS's drop file\n"
    "  lumgate CONFIG LOCAL    a local call at the sysop's console (asks for a name)\n"
    "  lumgate CONFIG IRQ      a remote call on a port jumpered to interrupt line IRQ (1-15)\n",
    "CONFIG is the node's door configuration file (door.cfg); run it in the door's directory,\n"
    "which holds lumrick.dat (written by lumrset).\n",
    true,
};

static void farewell(void) {
    TDSetColor(9, 0);
    TDClrScr();
    TDPrintf("Now returning to ");
    TDSetColor(13, 0);
    // The name is passed as an argument, so a percent sign in it is printed as it stands.
    TDPrintf("%s.", TDBBSName);
    TDSetColor(9, 0);
    TDPrintf("\n\nLumrick! v1.5, the shared quote door.");
    TDPrintf("\nThank you for calling.");
    delay(1000);
}

int dos_main(int argc, char **argv) {
    // Checked before TDInitialize, so the message goes out through DOS and not through the door
    // kit.
    if (!load_settings("lumrick.dat")) {
        dos_cputs("Please run LUMRSET.EXE");
        return 1;
    }
    TDInitialize(argc, argv);
    rt_strlcpy(TDDoorName, "Lumrick! v1.5", sizeof TDDoorName);

    int16_t changed = 0;
    int16_t program_status = 1;
    while (program_status > 0) {
        program_status = menu();
        switch (program_status) {
        case MENU_QUIT: break;
        case MENU_CREATE:
            TDClrScr();
            // Only zero or not zero matters later; the limit keeps the count from overflowing. An
            // abandoned entry returns 0 and leaves an earlier confirmed quote due for publishing.
            if (create_quote() && changed < INT16_MAX)
                ++changed;
            menu_pause();
            break;
        case MENU_VIEW:
            TDClrScr();
            view_quote();
            menu_pause();
            break;
        // MENU_INVALID is above zero, so the loop goes on.
        default:
            TDSetColor(2, 0);
            TDPrintf("\n\nSorry, %s, that was not a valid option.", TDUserFirstName);
            menu_pause();
            break;
        }
    }
    if (changed)
        publish_quote();
    farewell();
    return 0;
}

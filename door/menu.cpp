/*
 * Draws the door's main menu and reads the caller's choice as a single key. menu tries a screen
 * file chosen by colour support, falls back to builtin_menu, and passes the key to menu_choice.
 * menu_pause holds a result on screen before the menu clears it.
 */
#include "door/menu.h"

#include "kit/tdoor.h"
#include "pc/dos/dosfile.h"

// The file is opened only to learn whether it can be, then closed before TDDisplayFile gets its
// name.
static bool show_file(const char *name) {
    DFILE *file = dos_fopen(name, "r");
    if (!file)
        return false;
    dos_fclose(file);
    TDDisplayFile(name);
    return true;
}

static void builtin_menu(bool colour) {
    if (colour)
        TDSetColor(14, 0);
    TDPrintf("\n\n\n\n\t\t\t\tLumrick!\n");
    if (colour)
        TDSetColor(12, 0);
    TDPrintf("\n\t\t\t(C)reate a Quote");
    TDPrintf("\n\t\t\t(V)iew the Current Quote");
    TDPrintf("\n\t\t\t(Q)uit\n");
}

int16_t menu_choice(int16_t key) {
    // Only the low byte decides, so a key value of 0x0143 counts as 'C' (0x43).
    switch ((int8_t)(key & 0xFF)) {
    case 'C':
    case 'c': return MENU_CREATE;
    case 'V':
    case 'v': return MENU_VIEW;
    case 'Q':
    case 'q': return MENU_QUIT;
    default: return MENU_INVALID;
    }
}

int16_t menu(void) {
    TDClrScr();
    bool colour = TDAnsiColor != 0;
    if (!show_file(colour ? "menu.scr" : "menu.txt"))
        builtin_menu(colour);
    TDSetColor(9, 0);
    // The minutes really left: the allotment itself never shrinks during the call.
    TDPrintf("\n\n(%d minutes left) Your Choice: ", TDTimeLeft());
    return menu_choice(TDGetch());
}

void menu_pause(void) {
    TDSetColor(13, 0);
    TDPrintf("\n\nPress enter to continue.");
    TDGetch();
}

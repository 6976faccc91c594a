// The local screen and keyboard as the BIOS keeps them, handed to the host's consoles: the
// machine reads screen memory and the cursor, and puts the keys the consoles give back into
// the BIOS keyboard buffer.
#ifndef PC_FIRMWARE_SCREEN_FEED_H
#define PC_FIRMWARE_SCREEN_FEED_H

#include "pc/host/host.h"

// Page 0 of the adapter's screen memory and the BIOS cursor, as the console shows them.
host_screen local_screen(void);
// Hands the screen to the console; lets the console take the terminal once the program has
// touched the screen or the keyboard.
void screen_feed_refresh(host_refresh why);
// Lets the console take the terminal now if the program has touched the screen: DOS standard
// output and input ask before each write and line read, which neither refresh nor poll keys.
void screen_feed_take(void);
// Moves the keys the console has into the BIOS keyboard buffer, as far as it has room.
void screen_feed_keys(void);
// The console shows the screen as it is now, then gives the terminal back for good; the
// viewers on the console's socket get the last screen and word that the call is over.
void screen_feed_release(void);
// Writes the screen to the screen dump file.
void local_screen_dump(const char *path);

#endif

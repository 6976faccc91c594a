// LUMRSET's menu and the sysop's choices.
#ifndef CONFIG_LUMRSET_H
#define CONFIG_LUMRSET_H

#include <cstdint>

#define MENU_AGAIN 99 // a choice that selects nothing: the menu is shown again

// Clears the screen, shows the menu with the current values and returns the choice typed;
// 0 (quit and save) when the input has ended.
int16_t menu(void);
// Runs the menu until the sysop quits.
void menu_loop(void);
// Writes the pause prompt and throws one line away.
void pause_for_enter(void);

#endif

// The main menu and the pause after each choice.
#ifndef DOOR_MENU_H
#define DOOR_MENU_H

#include <cstdint>

#define MENU_QUIT    0
#define MENU_CREATE  1
#define MENU_VIEW    2
#define MENU_INVALID 1000

// Shows the menu (menu.scr for an ANSI caller, menu.txt for the others, the built-in one
// when the file is missing) and reads one keystroke.
int16_t menu(void);
// The choice of a keystroke: its low 8 bits, C, V or Q in either case.
int16_t menu_choice(int16_t key);
void menu_pause(void);

#endif

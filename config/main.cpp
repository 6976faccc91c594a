#include "pc/dos.h"

// Placeholder until the program lands.
int dos_main(int, char **) { return 0; }

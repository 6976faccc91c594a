// The start-up and end of a call.
#ifndef KIT_STARTUP_H
#define KIT_STARTUP_H

// Reads the configuration and the drop file into the call record, opens the port, registers
// TDExitHandler with the program's exit routines and shows the status line.
void TDInitialize(int argc, char **argv);
void TDExitHandler(void);

#endif

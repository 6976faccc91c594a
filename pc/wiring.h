// The machine's wiring of its serial ports: each COM port connected to the line its PC_COMn
// setting names, and what the lines' events mean to the machine.
#ifndef PC_WIRING_H
#define PC_WIRING_H

#include <string>

// Connects the lines of the PC_COMn settings (pc_config.com) to the UARTs. False, with one
// line in error, when a line can't be had (a device that does not open, a port that can't
// be listened on); the machine then refuses to start. *on_hangup: what SIGHUP is to do, when
// a line has the terminal (its carrier drops); nullptr when none has it.
bool serial_boot(std::string *error, void (**on_hangup)(void));

#endif

// The machine as a whole: building it from the settings, the test machine, and the idle
// wait that keeps a polling program from busying the host's processor.
#ifndef PC_MACHINE_H
#define PC_MACHINE_H

#include <cstdint>

#include "pc/devices/machine_hooks.h"

// Builds the machine from the PC_* settings (the arguments taken, then the environment) and
// starts the program in PC_CWD. On an unusable value reports one clear line where the sysop
// looks (see diag.h) and ends the process with code 1. Called by the machine's own main
// before dos_main; program names the program in the system log. has_callers: the program
// talks to a caller on its ports (the door; not its utilities), so with no console and a port
// on standard input and output its messages stay off both standard streams (see diag.h).
void pc_boot(const char *program = nullptr, bool has_callers = false);

// Every device back to its power-on state, as pc_config says (video adapter, multitasker,
// FOSSIL driver, the clock's start); the clock itself has been set up already. No serial
// line is attached and the console is not started.
void pc_build(void);

// An empty keyboard poll (pc_empty_poll(PC_POLL_INPUT)).
void pc_idle(void);
// What SIGHUP does (the serial lines drop the carrier of a line on standard input and output).
void pc_set_hangup_handler(void (*on_hangup)(void));

// Counters for the idle benchmark and tests: idle waits begun, and those ended early by a
// key, a received byte, a wake-up or a signal rather than by the time passing.
extern uint32_t pc_idle_waits, pc_idle_wakeups;

#endif

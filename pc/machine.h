// The machine as a whole: building it from the settings, the test machine, and the idle
// wait that keeps a polling program from busying the host's processor.
#ifndef PC_MACHINE_H
#define PC_MACHINE_H

#include <cstdint>

// Builds the machine from the environment's PC_* settings. On an unusable value prints one
// clear line on standard error and ends the process with code 1. Called by the machine's
// own main before dos_main.
void pc_boot(void);

// Every device back to its power-on state, as pc_config says (video adapter, multitasker,
// FOSSIL driver, the clock's start); the clock itself has been set up already. No serial
// line is attached and the console is not started.
void pc_build(void);

// Activity: anything that changes what the program or the host sees (a service call other
// than a poll, a port write, a delivered interrupt, a key or byte from the host). The idle
// wait blocks only when nothing happened since the previous empty poll.
void pc_activity(void);
uint32_t pc_activity_count(void);

// An empty keyboard poll: on the host clock, when nothing happened since the previous one,
// waits until a key, a received byte, a signal or about a fifth of a second passes; under
// the virtual clock it moves the clock on instead.
void pc_idle(void);

// Host back-ends wake the machine from their own threads (thread-safe).
void pc_wake(void);

// Host back-ends that hand bytes or events over register a routine that pc_service runs
// (on the program's thread) to take them into their devices.
void pc_register_poller(void (*poll)(void));
// What SIGHUP does (the serial lines drop the carrier of a line on standard input and output).
void pc_set_hangup_handler(void (*on_hangup)(void));

// Counters for the idle benchmark and tests: idle waits begun, and those ended early by a
// key, a received byte, a wake-up or a signal rather than by the time passing.
extern uint32_t pc_idle_waits, pc_idle_wakeups;

#endif

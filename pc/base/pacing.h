// The machine's timing rules in one place: when a polling program counts as idle and how
// long its wait lasts, how fast received bytes reach it, and how long a line's thread and
// the machine wait for each other around a key and its answer. The machine, the UARTs, the
// FOSSIL driver and the lines' threads take their figures from here.
#ifndef PC_BASE_PACING_H
#define PC_BASE_PACING_H

// ---- The idle wait (the program's thread)

// Empty polls in a row, with nothing else between them, before the program counts as idle.
// More than a program makes between taking a key from a ring of its own and acting on it
// (the kit's key loop looks at the keyboard and the line once a pass), so a key taken in is
// never left waiting out a sleep; few enough that a loop that only waits reaches them in
// microseconds, so a waiting program costs the host almost nothing.
#define PC_IDLE_RUN 16
// A program handed bytes may hold them in a ring of its own and take one each pass of its
// polling loop, a few empty polls apiece: it counts as idle only after that many more.
#define PC_IDLE_RUN_PER_BYTE 8
// The bytes counted so at most: as many as a line's receive ring holds, four times the
// kit's own ring, so a flood that the program can't hold anyway keeps it awake no longer.
#define PC_IDLE_RECEIVED_MAX 4096
// Something is pending but the program does not take it (a port it does not read): after
// this many empty polls more it idles anyway, until the next tick at the latest. Far more
// than a loop about to take what waits makes first, and a few milliseconds of polls at most.
#define PC_IDLE_PENDING_RUN_MAX 4096
// How long the machine, woken by a line's descriptor, waits for the line's thread to hand
// over the input that woke them both. The thread reads and queues it in microseconds; the
// rest is room for a busy host's scheduling, and what a wake-up that brings nothing costs.
#define PC_IDLE_HANDOVER_SPIN_US 200

// ---- Received bytes (the UARTs and the FOSSIL driver)

// Received bytes enter a port no faster than its line would bring them: at the speed the
// program set, never slower than this, so a paste can't overrun what a real line would
// not. A caller's connection is faster than the speed an old door sets (a locked 2400 bps),
// and a caller should not wait for that; a program written for a serial line keeps up
// with 38400 bps. The first bytes of a quiet line come at once.
#define SERIAL_PACE_MIN_RATE 38400
// After a quiet spell, as much as a driver's buffer would have taken in from its UART
// meanwhile comes at once (a UART: its FIFO's worth, UART_FIFO_SIZE).
#define FOSSIL_RX_BURST 128

// ---- A line's thread

// How long the thread waits for more after a write before it asks to be woken: a program
// sending on writes its next byte well within this, so a stream goes out in large writes
// and costs the program no wake-up per write.
#define LINE_LINGER_NS 50000L
// After a read of at most LINE_ANSWERED_READ bytes (a few keys typed: an arrow or function
// key is a sequence of up to seven) the thread looks for the program's answer (its echo) for
// up to LINE_ANSWER_SPIN_US, so the answer goes out without the program waking the thread; a
// paste or a flood is not answered key by key, and is not waited on.
#define LINE_ANSWERED_READ  8
#define LINE_ANSWER_SPIN_US 500
// An answer that has begun is taken whole once no byte has joined it for
// LINE_ANSWER_QUIET_US, and at the latest LINE_ANSWER_SETTLE_US after it began: the program
// writes it a byte at a time, each within a microsecond or so of the last (the echo of a
// Backspace is three), and an answer that keeps growing (a screen redrawn) goes out in parts.
#define LINE_ANSWER_QUIET_US  3
#define LINE_ANSWER_SETTLE_US 30
// A terminal asked whether it speaks UTF-8 and that answers at all answers within
// LINE_PROBE_ANSWER_MS (a round trip or two); a late answer is still taken out of the input
// for LINE_PROBE_LATE_MS longer, so that it never reaches the program as keys.
#define LINE_PROBE_ANSWER_MS 500
#define LINE_PROBE_LATE_MS   3000

#endif

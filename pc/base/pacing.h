// The machine's timing rules in one place: when a polling program counts as idle and how
// long its wait lasts, how fast received bytes reach it, and how long a line's thread and
// the machine wait for each other around a key and its answer. The rules are decisions over
// the figures their callers hand in (counts, rates, machine times): no clock is read and
// nothing waits here. The machine, the UARTs, the FOSSIL driver and the lines' threads call
// them.
#ifndef PC_BASE_PACING_H
#define PC_BASE_PACING_H

#include <cstddef>
#include <cstdint>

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

// The run of empty polls the program is in.
struct pc_idle_run {
    uint32_t activity_at_start = 0; // the activity count when the run began
    uint32_t empty = 0;             // empty polls since then
    bool waits_for_input = false;   // the run includes a wait for input, not only a port's status
    uint32_t received = 0;          // bytes handed to the program since it last slept
};
// Bytes from a line handed to the program.
inline void pc_idle_received(pc_idle_run *run, size_t count) {
    run->received =
        run->received + count > PC_IDLE_RECEIVED_MAX ? PC_IDLE_RECEIVED_MAX : run->received + (uint32_t)count;
}
// The empty polls the program makes before it counts as idle.
inline uint32_t pc_idle_run_needed(const pc_idle_run &run) {
    return PC_IDLE_RUN + PC_IDLE_RUN_PER_BYTE * run.received;
}
// An empty poll, at activity count activity (activity since the last one starts the run
// anew); input: of the keyboard or DOS input, not of a port's status. True when the program
// has now shown that it is idle. Inline: a waiting loop makes one at every pass.
inline bool pc_idle_poll(pc_idle_run *run, uint32_t activity, bool input) {
    if (activity != run->activity_at_start) {
        run->activity_at_start = activity;
        run->empty = 0;
        run->waits_for_input = false;
    }
    run->empty++;
    if (input)
        run->waits_for_input = true;
    return run->empty >= pc_idle_run_needed(*run);
}
// What the machine finds once the program has shown that it is idle (machine times).
struct pc_idle_view {
    bool pending = false;       // a key, an interrupt it can take, a byte a port can hand it
    int64_t due_us = INT64_MAX; // when a paced line has its next byte (INT64_MAX: none)
    int64_t next_tick_us = 0;   // the BIOS tick count's next change
    int64_t next_second_us = 0; // the DOS clock's next whole second
};
// Whether the program sleeps now, and until when. A wait for input sleeps until the next
// whole second of the DOS clock, the finest unit a program's limits read; a loop on a port's
// status until the next timer tick, so a wait that counts ticks stays punctual. With
// something pending, only after PC_IDLE_PENDING_RUN_MAX polls more, and until the next tick
// at the latest. A paced line's next byte ends the sleep sooner.
bool pc_idle_sleep(const pc_idle_run &run, const pc_idle_view &view, int64_t *until_us);
// The program has slept: a run begins anew.
void pc_idle_slept(pc_idle_run *run, uint32_t activity);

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

// The pace of one port's received bytes, ten bits a character.
class serial_pace {
public:
    // How many of room bytes may have come by now_us at rate bits a second, after a quiet
    // spell at most burst; then took() what came.
    size_t allowed(uint32_t rate, size_t burst, size_t room, int64_t now_us);
    void took(size_t count);
    // The machine time at which the next byte may come.
    int64_t next_due_us(uint32_t rate) const;

private:
    int64_t busy_until_ns_ = INT64_MIN / 2; // the line is busy bringing bytes until then
    int64_t byte_ns_ = 0;
};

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
inline bool line_answer_awaited(size_t keys) { return keys > 0 && keys <= LINE_ANSWERED_READ; }
// An answer that has begun is taken whole once no byte has joined it for
// LINE_ANSWER_QUIET_US, and at the latest LINE_ANSWER_SETTLE_US after it began: the program
// writes it a byte at a time, each within a microsecond or so of the last (the echo of a
// Backspace is three), and an answer that keeps growing (a screen redrawn) goes out in parts.
#define LINE_ANSWER_QUIET_US  3
#define LINE_ANSWER_SETTLE_US 30
// While the machine idles its thread waits on the caller's descriptor and reads what wakes
// it; the line's thread then leaves the descriptor alone, so a key wakes one thread, not two
// that contend for a processor. Once the program has been at work this long without
// waiting again, the line's thread reads for it once more (a key typed during a long
// display reaches the program's buffers within this time).
#define LINE_HAND_BACK_US 1000
// A terminal asked whether it speaks UTF-8 and that answers at all answers within
// LINE_PROBE_ANSWER_MS (a round trip or two); a late answer is still taken out of the input
// for LINE_PROBE_LATE_MS longer, so that it never reaches the program as keys.
#define LINE_PROBE_ANSWER_MS 500
#define LINE_PROBE_LATE_MS   3000

#endif

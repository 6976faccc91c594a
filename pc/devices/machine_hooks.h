// What the devices and the firmware ask of the machine they sit in: its service at every
// entry (pc_catch_up), activity and empty polls for the idle wait, a wake-up from another
// thread, and pollers. The machine provides them; the devices include only this.
#ifndef PC_DEVICES_MACHINE_HOOKS_H
#define PC_DEVICES_MACHINE_HOOKS_H

#include <atomic>
#include <cstddef>
#include <cstdint>

// The interrupt half of pc_catch_up alone (after a port write that may have unmasked an IRQ
// or ended an interrupt, as a CPU takes it after the OUT).
void pc_take_interrupts(void);
// The machine catches up at every entry into pc/: it takes in what the host back-ends
// handed over, acts on noted signals, and, while the interrupt flag is set, runs the handler
// of each pending, unmasked IRQ whose priority is not in service, with the flag cleared
// until the handler returns.
// An entry with nothing due costs a count and a look at one word: the host's side runs when
// a back-end has news or when the entries counted down to its next look run out (every entry
// under the virtual clock); otherwise the interrupts are looked at only while the
// controllers have one to give.
extern uint32_t pc_entries_until_due; // the program's thread's own
// What an entry must look at: news from a back-end (set from any thread by pc_wake) and an
// IRQ the controllers would give now if the interrupt flag is set (kept by the PIC on the
// program's thread whenever its requests, masks or in-service bits change). Changed only
// by atomic read-modify-writes, so neither side loses the other's bit.
enum { PC_ATTENTION_NEWS = 1, PC_ATTENTION_IRQ = 2 };
extern std::atomic<uint32_t> pc_attention;
inline bool pc_news_waiting(std::memory_order order = std::memory_order_seq_cst) {
    return pc_attention.load(order) & PC_ATTENTION_NEWS;
}
// The slow part of an entry: the host's side when its look is due or a back-end has news,
// otherwise the interrupts.
void pc_catch_up_host(void);
// Always inline: at every entry, also where a link-time optimiser would weigh it otherwise.
[[gnu::always_inline]] inline void pc_catch_up(void) {
    if (--pc_entries_until_due == 0 || pc_attention.load(std::memory_order_relaxed))
        pc_catch_up_host();
}

// The host clock moved on (the program slept, or the machine waited): the next entry makes
// the host's look (the pollers, the BIOS tick count, the local screen) whatever the count says.
inline void pc_look_at_next_entry(void) { pc_entries_until_due = 1; }

// Activity: anything that changes what the program or the host sees (a service call other
// than a poll, a port write, a delivered interrupt, a key or byte from the host). The idle
// wait blocks only after a run of empty polls with no activity between them.
// Counted inline: port accesses and service calls note it on every entry.
extern uint32_t pc_activity_counter;
inline void pc_activity(void) { pc_activity_counter++; }
inline uint32_t pc_activity_count(void) { return pc_activity_counter; }
// Bytes from a line handed to the program: activity, and the program may hold them in a
// buffer of its own a while, taking one for each of its polls, before it is idle.
void pc_received(size_t count);

// A poll that found nothing: the keyboard, or a port's status (a loop waiting for a line).
// Under the virtual clock it moves the clock on. On the host clock, once the program has
// shown it is idle and nothing is pending for it, it blocks until something arrives, or the
// next whole second of the DOS clock (a wait for input) or the next timer tick (a wait on
// a port's status).
enum pc_poll_kind { PC_POLL_INPUT, PC_POLL_PORT };
void pc_empty_poll(pc_poll_kind kind);

// Host back-ends wake the machine from their own threads (thread-safe; no system call when
// the machine is not blocked).
void pc_wake(void);

// Host back-ends that hand bytes or events over register a routine that pc_catch_up runs
// (on the program's thread) to take them into their devices.
void pc_register_poller(void (*poll)(void));

// Ends the program with code through the run time's exit at the next pass of pc_catch_up,
// where exit routines may run (a device can't end it from inside a port access).
void pc_end_program(int code);

#endif

// The idle wait's rules and the pace of received bytes.
#include "pc/base/pacing.h"

bool pc_idle_sleep(const pc_idle_run &run, const pc_idle_view &view, int64_t *until_us) {
    int64_t deadline = run.waits_for_input ? view.next_second_us : view.next_tick_us;
    if (view.pending) {
        // With 10 bytes received the run needed is 16 + 80 = 96, so something pending holds off
        // the sleep until 4192 empty polls.
        if (run.empty < pc_idle_run_needed(run) + PC_IDLE_PENDING_RUN_MAX)
            return false;
        deadline = view.next_tick_us < deadline ? view.next_tick_us : deadline;
    }
    if (view.due_us < deadline)
        deadline = view.due_us;
    *until_us = deadline;
    return true;
}

void pc_idle_slept(pc_idle_run *run, uint32_t activity) {
    run->empty = 0;
    run->waits_for_input = false;
    run->received = 0;
    run->activity_at_start = activity;
}

size_t serial_pace::allowed(uint32_t rate, size_t burst, size_t room, int64_t now_us) {
    if (rate < SERIAL_PACE_MIN_RATE)
        rate = SERIAL_PACE_MIN_RATE;
    byte_ns_ = 10000000000LL / rate; // ten bits a character
    int64_t now_ns = now_us * 1000;
    int64_t earliest = now_ns - (int64_t)burst * byte_ns_;
    // The starting value lies far in the past; raising it here also keeps the subtraction below
    // from overflowing.
    if (busy_until_ns_ < earliest)
        busy_until_ns_ = earliest; // a quiet line: a burst's worth may come at once
    int64_t ready = now_ns - busy_until_ns_;
    size_t n = ready <= 0 ? 0 : (size_t)(ready / byte_ns_);
    return n < room ? n : room;
}

// Charges the byte time that the last allowed() stored, so allowed() must come first; until then
// byte_ns_ is 0 and nothing is charged.
void serial_pace::took(size_t count) { busy_until_ns_ += (int64_t)count * byte_ns_; }

int64_t serial_pace::next_due_us(uint32_t rate) const {
    if (rate < SERIAL_PACE_MIN_RATE)
        rate = SERIAL_PACE_MIN_RATE;
    int64_t byte_ns = 10000000000LL / rate;
    // Rounded up, so that allowed() has a whole byte to grant by then: at 38400 a byte takes
    // 260416 ns, which gives 261 us, not 260.
    return (busy_until_ns_ + byte_ns + 999) / 1000;
}

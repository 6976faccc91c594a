// What the back-ends' own threads have for the sysop (a viewer let go, keys dropped): a
// small queue the machine empties into its diagnostics on its own thread.
#include "pc/host/host.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace {

const size_t NOTES_MAX = 32; // a storm of them is told as one line of how many were left out

std::mutex notes_lock;
std::deque<std::string> &notes = *new std::deque<std::string>(); // lives until the process ends
size_t left_out = 0;

} // namespace

// Whether anything is queued: the machine looks at it at every service and takes the lock
// only when it is set. Changed under the lock.
std::atomic<bool> host_notes_queued{false};

void host_note(const std::string &text) {
    std::lock_guard<std::mutex> held(notes_lock);
    if (notes.size() < NOTES_MAX)
        notes.push_back(text);
    else
        left_out++;
    host_notes_queued.store(true, std::memory_order_release);
}

bool host_note_take(std::string *text) {
    if (!host_notes_queued.load(std::memory_order_acquire))
        return false; // one set just now is taken at the next service
    std::lock_guard<std::mutex> held(notes_lock);
    if (notes.empty() && left_out == 0) {
        host_notes_queued.store(false, std::memory_order_relaxed);
        return false;
    }
    if (notes.empty()) {
        *text = std::to_string(left_out) + " more notes of the back-ends were left out";
        left_out = 0;
        return true;
    }
    *text = notes.front();
    notes.pop_front();
    return true;
}

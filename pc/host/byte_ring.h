// A bounded ring of bytes between exactly one producing and one consuming thread, without a
// lock: each side moves only its own index. room() and push() belong to the producer,
// pop() to the consumer; size() and empty() may be asked by either. It also keeps its
// high-water mark, so a test can show that nothing a caller sends grows it past its bound.
#ifndef PC_HOST_BYTE_RING_H
#define PC_HOST_BYTE_RING_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class byte_ring {
public:
    // capacity: a power of two.
    explicit byte_ring(size_t capacity) : bytes_(capacity), mask_(capacity - 1), room_end_(mask_) {}

    size_t capacity() const { return mask_ + 1; }
    size_t size() const {
        return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire);
    }
    bool empty() const { return size() == 0; }
    size_t high_water() const { return high_.load(std::memory_order_relaxed); }

    // Producer: the room there is now (at least; the consumer may be making more).
    size_t room() {
        size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_seen_ == capacity())
            see_head();
        return capacity() - (tail - head_seen_);
    }

    // Producer: appends one byte when, as this side last saw the consumer, there is room for
    // it and more, so that it leaves the ring with room; returns false, having appended
    // nothing, otherwise (push then looks again). A polled sender's byte costs a store and
    // the index.
    bool push_one_leaving_room(uint8_t byte) {
        size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail >= room_end_)
            return false;
        bytes_[tail & mask_] = byte;
        tail_.store(tail + 1, std::memory_order_release);
        if (tail >= high_tail_)
            raise_high(tail + 1);
        return true;
    }

    // Producer: appends as many of the bytes as there is room for; returns how many.
    size_t push(const uint8_t *in, size_t count) {
        size_t tail = tail_.load(std::memory_order_relaxed);
        if (capacity() - (tail - head_seen_) < count)
            see_head();
        size_t used = tail - head_seen_;
        size_t n = count < capacity() - used ? count : capacity() - used;
        copy_in(tail, in, n);
        tail_.store(tail + n, std::memory_order_release);
        if (tail + n > high_tail_)
            raise_high(tail + n);
        return n;
    }

    // Consumer: takes at most room bytes; returns how many.
    size_t pop(uint8_t *out, size_t room) {
        size_t head = head_.load(std::memory_order_relaxed);
        if (tail_seen_ - head < room)
            tail_seen_ = tail_.load(std::memory_order_acquire);
        size_t avail = tail_seen_ - head;
        size_t n = room < avail ? room : avail;
        copy_out(head, out, n);
        head_.store(head + n, std::memory_order_release);
        return n;
    }

private:
    void see_head() {
        head_seen_ = head_.load(std::memory_order_acquire);
        room_end_ = head_seen_ + mask_;
        high_tail_ = head_seen_ + high_.load(std::memory_order_relaxed);
    }
    // The ring holds more than ever before, up to tail.
    void raise_high(size_t tail) {
        high_.store(tail - head_seen_, std::memory_order_relaxed);
        high_tail_ = tail;
    }
    void copy_in(size_t at, const uint8_t *in, size_t n) {
        if (n == 1) { // a polled sender's byte at a time
            bytes_[at & mask_] = *in;
            return;
        }
        size_t off = at & mask_, first = n < capacity() - off ? n : capacity() - off;
        std::memcpy(&bytes_[off], in, first);
        std::memcpy(&bytes_[0], in + first, n - first);
    }
    void copy_out(size_t at, uint8_t *out, size_t n) const {
        size_t off = at & mask_, first = n < capacity() - off ? n : capacity() - off;
        std::memcpy(out, &bytes_[off], first);
        std::memcpy(out + first, &bytes_[0], n - first);
    }

    std::vector<uint8_t> bytes_;
    size_t mask_;
    // Each side's index on a cache line of its own, with its copy of the other's as last
    // seen, so the two threads share a line only when one must look again.
    alignas(64) std::atomic<size_t> tail_{0};
    size_t head_seen_ = 0;
    size_t room_end_;      // the tail at which one more byte would leave no room: head_seen_ + mask_
    size_t high_tail_ = 0; // the tail at the high-water mark: head_seen_ + high_
    std::atomic<size_t> high_{0};
    alignas(64) std::atomic<size_t> head_{0};
    size_t tail_seen_ = 0;
};

#endif

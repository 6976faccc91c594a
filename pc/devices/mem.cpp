// The real-mode address space. Addresses wrap as on a 286 with A20 on: FFFF:FFFF is
// 64 KiB past 1 MiB, so the mapping carries that slack and no far pointer leaves it.
//
// The memory is an anonymous mapping of zero pages: only the pages the program and the
// firmware write become the process's own, so a door that uses a few kilobytes of its
// megabyte costs the host a few kilobytes. A reset gives the pages back (they read as zero
// again) instead of writing zeros over them.
#include "pc/devices/mem.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const size_t MAPPED = PC_MEM_SIZE + PC_MEM_SLACK;

uint8_t *map_memory() {
    void *p =
        mmap(nullptr, MAPPED, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        std::perror("pc: the 1 MiB of emulated memory cannot be mapped");
        std::abort();
    }
    return (uint8_t *)p;
}

} // namespace

uint8_t *const pc_memory = map_memory();

void mem_reset(void) {
    // A private anonymous page given back reads as zero when it is next touched.
    if (madvise(pc_memory, MAPPED, MADV_DONTNEED) != 0) {
        std::memset(pc_memory, 0, MAPPED);
    }
}

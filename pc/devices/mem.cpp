// The real-mode address space. Addresses wrap as on a 286 with A20 on: FFFF:FFFF is
// 64 KiB past 1 MiB, so the array carries that slack and no far pointer leaves it.
#include "pc/devices/mem.h"

#include <cstring>

namespace {

uint8_t memory[PC_MEM_SIZE + PC_MEM_SLACK];

} // namespace

uint32_t pc_linear(uint16_t seg, uint16_t off) { return ((uint32_t)seg << 4) + off; }

uint8_t *MK_FP(uint16_t seg, uint16_t off) { return memory + pc_linear(seg, off); }

uint8_t *pc_farptr(farptr_t fp) { return MK_FP(FP_SEG(fp), FP_OFF(fp)); }

uint8_t peekb(uint16_t seg, uint16_t off) { return memory[pc_linear(seg, off)]; }

// The highest address, FFFF:FFFF, is 10FFEFh, so a word there still lies in the array.
uint16_t peek(uint16_t seg, uint16_t off) {
    uint32_t a = pc_linear(seg, off);
    return (uint16_t)(memory[a] | memory[a + 1] << 8);
}

void pokeb(uint16_t seg, uint16_t off, uint8_t value) { memory[pc_linear(seg, off)] = value; }

void poke(uint16_t seg, uint16_t off, uint16_t value) {
    uint32_t a = pc_linear(seg, off);
    memory[a] = (uint8_t)value;
    memory[a + 1] = (uint8_t)(value >> 8);
}

void mem_reset(void) { std::memset(memory, 0, sizeof memory); }

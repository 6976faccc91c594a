// The real-mode address space. Addresses wrap as on a 286 with A20 on: FFFF:FFFF is
// 64 KiB past 1 MiB, so the array carries that slack and no far pointer leaves it.
#include "pc/devices/mem.h"

#include <cstring>

uint8_t pc_memory[PC_MEM_SIZE + PC_MEM_SLACK];

void mem_reset(void) { std::memset(pc_memory, 0, sizeof pc_memory); }

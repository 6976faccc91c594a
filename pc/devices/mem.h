// The PC's real-mode address space: 1 MiB of memory addressed by segment:offset.
#ifndef PC_DEVICES_MEM_H
#define PC_DEVICES_MEM_H

#include <cstdint>
#include <cstring>

// Constants
#define PC_MEM_SIZE  0x100000u // 1 MiB of real-mode memory
#define PC_MEM_SLACK 0x10000u  // FFFF:FFFF reaches 64 KiB past 1 MiB, as on a 286 with A20 on

#define BDA_SEG          0x0040 // BIOS data area
#define BDA_CRT_MODE_SET 0x0065 // copy of the CGA mode control register (29h in 80x25 colour text)
#define VIDEO_SEG_COLOR  0xB800 // colour text screen memory
#define VIDEO_SEG_MONO   0xB000 // monochrome (mode 7) screen memory
#define ROM_SEG          0xF000 // where the machine's service entry points live

// A far pointer as the PC keeps it: segment in the high word, offset in the low word.
typedef uint32_t farptr_t;

#define MK_FARPTR(seg, off) ((farptr_t)(((uint32_t)(uint16_t)(seg) << 16) | (uint16_t)(off)))
#define FP_SEG(fp)          ((uint16_t)((farptr_t)(fp) >> 16))
#define FP_OFF(fp)          ((uint16_t)((farptr_t)(fp)&0xFFFFu))

// The host address of segment:offset. Pointer arithmetic from it stays inside the address
// space for at least 64 KiB, so text written past row 25 lands in memory off the screen.
// The accessors are inline: the service routines reach the vector table and the BIOS data
// area on every call. The memory is mapped when the process starts, PC_MEM_SIZE +
// PC_MEM_SLACK bytes; a page becomes resident only when it is first written.
extern uint8_t *const pc_memory;

inline uint32_t pc_linear(uint16_t seg, uint16_t off) { return ((uint32_t)seg << 4) + off; }
inline uint8_t *MK_FP(uint16_t seg, uint16_t off) { return pc_memory + pc_linear(seg, off); }
inline uint8_t *pc_farptr(farptr_t fp) { return MK_FP(FP_SEG(fp), FP_OFF(fp)); }

inline uint8_t peekb(uint16_t seg, uint16_t off) { return pc_memory[pc_linear(seg, off)]; }
// A little-endian word. The highest address, FFFF:FFFF, is 10FFEFh, so a word there still
// lies in the array.
inline uint16_t peek(uint16_t seg, uint16_t off) {
    uint32_t a = pc_linear(seg, off);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint16_t value; // one load: the host keeps words as the PC does
    std::memcpy(&value, pc_memory + a, sizeof value);
    return value;
#else
    return (uint16_t)(pc_memory[a] | pc_memory[a + 1] << 8);
#endif
}
inline void pokeb(uint16_t seg, uint16_t off, uint8_t value) { pc_memory[pc_linear(seg, off)] = value; }
inline void poke(uint16_t seg, uint16_t off, uint16_t value) {
    uint32_t a = pc_linear(seg, off);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(pc_memory + a, &value, sizeof value);
#else
    pc_memory[a] = (uint8_t)value;
    pc_memory[a + 1] = (uint8_t)(value >> 8);
#endif
}

// Machine side: all memory zero again (called when the machine is built), without writing
// to it: pages already written are given back.
void mem_reset(void);

#endif

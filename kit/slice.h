// Multitasker detection and giving up the time slice.
#ifndef KIT_SLICE_H
#define KIT_SLICE_H

#include <cstdint>

// 0 none, 1 DESQview, 2 Windows enhanced mode, 3 OS/2 2.0, 4 OS/2 2.1 or later
extern int16_t multitasker;

int16_t detect_multitasker(void);
void timeslice(void);

#endif

// Multitasker detection and giving up the time slice while the kit waits for a key.
#include "kit/slice.h"

#include "pc/devices/cpu.h"

int16_t multitasker = 0;

#define INT_DOS       0x21
#define INT_MULTIPLEX 0x2F
#define INT_SYSTEM    0x15

static int16_t test_desqview(void) {
    union REGS r;
    r.x.ax = 0x2B01; // a set-date call with an impossible date that DESQview answers
    r.x.cx = 0x4445;
    r.x.dx = 0x5351;
    int86(INT_DOS, &r, &r);
    return r.h.al != 0xFF;
}

static int16_t test_windows(void) {
    union REGS r;
    r.x.ax = 0x1600;
    int86(INT_MULTIPLEX, &r, &r);
    // 00h and 80h: no Windows; 01h and FFh: Windows/386 2.x; 02h: not enhanced mode
    return r.h.al >= 3 && r.h.al != 0x80 && r.h.al != 0xFF;
}

static void dos_version(uint8_t *major, uint8_t *minor) {
    union REGS r;
    r.h.ah = 0x30;
    r.h.al = 0;
    int86(INT_DOS, &r, &r);
    *major = r.h.al;
    *minor = r.h.ah;
}

// OS/2's DOS boxes report DOS 20.x: 20.00 for 2.0, 20.10 and up for 2.1 and later.
static int16_t test_os2_20(void) {
    uint8_t major, minor;
    dos_version(&major, &minor);
    return major >= 20 && minor < 10;
}

static int16_t test_os2_21(void) {
    uint8_t major, minor;
    dos_version(&major, &minor);
    return major >= 20 && minor >= 10;
}

static void slice_none(void) {}

static void slice_desqview(void) {
    union REGS r;
    r.x.ax = 0x101A;
    int86(INT_SYSTEM, &r, &r);
    r.x.ax = 0x1000;
    int86(INT_SYSTEM, &r, &r);
    r.x.ax = 0x1025;
    int86(INT_SYSTEM, &r, &r);
}

static void slice_release(void) {
    union REGS r;
    r.x.ax = 0x1680;
    int86(INT_MULTIPLEX, &r, &r);
}

// OS/2 2.1's idle call for DOS programs (DX 0, AX 1, STI, HLT, then 35h CAh); the run time
// carries the register set-up and the instruction bytes in its primitive.
static void slice_os2_idle(void) {
    enable();
    pc_os2_idle();
}

#define ENVIRONMENTS 5

static int16_t (*const tests[ENVIRONMENTS])(void) = {
    nullptr, test_desqview, test_windows, test_os2_20, test_os2_21,
};

static void (*const slices[ENVIRONMENTS])(void) = {
    slice_none, slice_desqview, slice_release, slice_release, slice_os2_idle,
};

int16_t detect_multitasker(void) {
    for (int16_t n = 1; n < ENVIRONMENTS; n++) {
        if (tests[n]()) {
            multitasker = n;
            return n;
        }
    }
    return 0;
}

void timeslice(void) {
    if (multitasker >= 0 && multitasker < ENVIRONMENTS)
        slices[multitasker]();
}

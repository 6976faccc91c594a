// The answers of the multitasking environments. Only the calls a DOS program makes to find
// them and to give up its slice are modelled; each slice given up is counted for tests.
#include "pc/devices/multitasker.h"

#include "pc/devices/cpu.h"

uint32_t mt_int15_calls, mt_int2f_1680_calls;

namespace {

pc_multitasker kind = MT_NONE;
int script_win_al = -1, script_dv_al = -1, script_dos_major = -1, script_dos_minor = -1;

bool releases_slices(void) { return kind == MT_WINDOWS || kind == MT_OS2_20 || kind == MT_OS2_21; }

} // namespace

pc_multitasker mt_kind(void) { return kind; }

void mt_dos_version(uint8_t *major, uint8_t *minor) {
    uint8_t ma = 6, mi = 22;
    if (kind == MT_OS2_20)
        ma = 20, mi = 0;
    if (kind == MT_OS2_21)
        ma = 20, mi = 10;
    if (script_dos_major >= 0)
        ma = (uint8_t)script_dos_major;
    if (script_dos_minor >= 0)
        mi = (uint8_t)script_dos_minor;
    *major = ma;
    *minor = mi;
}

// DESQview 2.26 answers its probe with AH 2, AL 26 (1Ah).
uint8_t mt_desqview_al(void) {
    if (script_dv_al >= 0)
        return (uint8_t)script_dv_al;
    return kind == MT_DESQVIEW ? 0x1A : 0xFF;
}

uint8_t mt_desqview_ah(void) { return 0x02; }

void mt_script(int win_al, int dv_al, int dos_major, int dos_minor) {
    script_win_al = win_al;
    script_dv_al = dv_al;
    script_dos_major = dos_major;
    script_dos_minor = dos_minor;
}

// Interrupt 15h. DESQview's slice calls (101Ah switch to DESQview's stack, 1000h give up the
// processor, 1025h switch back) are counted whatever runs; the AT BIOS of plain DOS knows no
// function 10h and says so with carry and AH 86h, as it does for everything else here.
void mt_int15(union REGS *regs) {
    uint16_t ax = regs->x.ax;
    bool dv_call = ax == 0x101A || ax == 0x1000 || ax == 0x1025;
    if (dv_call)
        mt_int15_calls++;
    if (dv_call && kind == MT_DESQVIEW)
        return;
    regs->h.ah = 0x86;
    regs->x.flags |= FLAG_CARRY;
}

// Interrupt 2Fh, the multiplex interrupt. Windows 3.1 in enhanced mode answers 1600h with
// its version (AL 3, AH 0Ah); without it AL stays 00h. 1680h releases the slice where an
// environment supports it (AL 00h) and is left unanswered (AL 80h) on plain DOS.
void mt_int2f(union REGS *regs) {
    if (regs->x.ax == 0x1600) {
        if (script_win_al >= 0)
            regs->h.al = (uint8_t)script_win_al;
        else if (kind == MT_WINDOWS)
            regs->x.ax = 0x0A03;
    } else if (regs->x.ax == 0x1680) {
        mt_int2f_1680_calls++;
        if (releases_slices())
            regs->h.al = 0x00;
    }
}

void mt_reset(pc_multitasker k) {
    kind = k;
    mt_int15_calls = mt_int2f_1680_calls = 0;
    script_win_al = script_dv_al = script_dos_major = script_dos_minor = -1;
}

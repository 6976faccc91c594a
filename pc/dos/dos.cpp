// DOS's interrupt 21h services, running COMMAND.COM, and the program's end.
#include "pc/dos/dos.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/base/settings.h"
#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"
#include "pc/devices/mem.h"
#include "pc/devices/multitasker.h"
#include "pc/dos/con.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/dospath.h"
#include "pc/dos/dosstdio.h"
#include "pc/dos/dostime.h"
#include "pc/firmware/screen_feed.h"
#include "pc/host/host.h"

#define DOS_MAX_EXIT_ROUTINES 32
#define DOS_CURDIR_SIZE       64 // function 47h's buffer

#define DOS_ERR_INVALID_FUNCTION 0x01
#define DOS_ERR_PATH_NOT_FOUND   0x03
#define DOS_ERR_INVALID_DRIVE    0x0F

uint16_t dos_ds = DOS_DATA_SEG;
uint16_t dos_es = DOS_DATA_SEG;

namespace {

void (*exit_routines[DOS_MAX_EXIT_ROUTINES])(void);
int exit_routine_count = 0;
bool exiting = false;
int exit_code = 0;
dos_exit_hook_fn exit_hook = nullptr;

void set_carry(union REGS *regs, bool carry) {
    regs->x.cflag = carry ? 1 : 0;
    if (carry)
        regs->x.flags |= FLAG_CARRY;
    else
        regs->x.flags &= (uint16_t)~FLAG_CARRY;
}

void fail(union REGS *regs, uint16_t error) {
    regs->x.ax = error;
    set_carry(regs, true);
}

// A string in the machine's memory at seg:off, up to a terminator, bounded by max.
std::string read_memory_string(uint16_t seg, uint16_t off, char end, size_t max) {
    std::string s;
    for (size_t i = 0; i < max; ++i) {
        char c = (char)peekb(seg, (uint16_t)(off + i));
        if (c == end)
            break;
        s += c;
    }
    return s;
}

// Buffered input (0Ah): DS:DX holds the size, then receives the count and the line with CR.
void buffered_input(uint16_t seg, uint16_t off) {
    int size = peekb(seg, off);
    if (size == 0)
        return;
    char line[256];
    if (!dos_read_line(line, size))
        line[0] = 0;
    int n = (int)std::strlen(line);
    pokeb(seg, (uint16_t)(off + 1), (uint8_t)n);
    for (int i = 0; i < n; ++i)
        pokeb(seg, (uint16_t)(off + 2 + i), (uint8_t)line[i]);
    pokeb(seg, (uint16_t)(off + 2 + n), '\r');
}

// The rest of the program's end, from wherever a first or a nested exit left it.
[[noreturn]] void finish_exit() {
    while (exit_routine_count > 0) {
        void (*routine)(void) = exit_routines[--exit_routine_count];
        routine();
    }
    dosfile_close_all();
    fflush(stdout);
    fflush(stderr);
    screen_feed_release();
    if (exit_hook) {
        int code = exit_code;
        exiting = false; // the test's machine lives on
        exit_hook(code);
        abort(); // a hook must not return
    }
    std::exit(exit_code);
}

} // namespace

void dos_exit(int code) {
    if (exiting) {
        // A nested exit (an exit routine that ends the program again) adds nothing: the
        // routines not yet run still run, and the first exit's code stands.
        finish_exit();
    }
    exiting = true;
    exit_code = code;
    if (!pc_config.screen_dump.empty())
        local_screen_dump(pc_config.screen_dump.c_str());
    finish_exit();
}

bool dos_exiting(void) { return exiting; }

int dos_atexit(void (*routine)(void)) {
    pc_catch_up();
    if (!routine || exit_routine_count == DOS_MAX_EXIT_ROUTINES)
        return -1;
    exit_routines[exit_routine_count++] = routine;
    return 0;
}

void dos_set_exit_hook(dos_exit_hook_fn hook) { exit_hook = hook; }

int dos_spawn_command(void) {
    pc_catch_up();
    dos_fflush(nullptr);
    // With the console on a socket the program's terminal is the caller's: a shell there
    // would hand the caller the host. There is no COMMAND.COM then, whatever PC_SHELL says.
    if (pc_config.shell.empty() || !pc_config.console_socket.empty())
        return -1;
    // The terminal is handed over showing the screen as it is now.
    screen_feed_refresh(HOST_REFRESH_NOW);
    return host_run_shell(pc_config.shell.c_str());
}

void dos_int21(union REGS *regs) {
    set_carry(regs, false);
    switch (regs->h.ah) {
    case 0x02: { /* character out */
        char c = (char)regs->h.dl;
        dos_fflush(dos_stdout);
        con_write(&c, 1);
        regs->h.al = regs->h.dl;
        break;
    }
    case 0x09: { /* string out, '$' ended */
        std::string s = read_memory_string(dos_ds, regs->x.dx, '$', 0x10000);
        dos_fflush(dos_stdout);
        con_write(s.data(), s.size());
        regs->h.al = '$';
        break;
    }
    case 0x0A: /* buffered line input */ buffered_input(dos_ds, regs->x.dx); break;
    case 0x0E: /* select drive */
        dos_setdisk(regs->h.dl);
        regs->h.al = 26;
        break;
    case 0x19: /* current drive */ regs->h.al = (uint8_t)dos_getdisk(); break;
    case 0x25: /* set vector */ setvect(regs->h.al, MK_FARPTR(dos_ds, regs->x.dx)); break;
    case 0x2A: { /* get date */
        struct dosdate_t d;
        dos_getdate(&d);
        regs->x.cx = d.year;
        regs->h.dh = d.month;
        regs->h.dl = d.day;
        regs->h.al = d.dayofweek;
        break;
    }
    case 0x2B: /* set date: refused, but a multitasker may answer its own probe */
        if (regs->x.ax == 0x2B01 && regs->x.cx == 0x4445 && regs->x.dx == 0x5351) {
            regs->h.al = mt_desqview_al();
            if (regs->h.al != 0xFF)
                regs->h.ah = mt_desqview_ah();
        } else
            regs->h.al = 0xFF;
        break;
    case 0x2C: { /* get time */
        struct dostime_t t;
        dos_gettime(&t);
        regs->h.ch = t.hour;
        regs->h.cl = t.minute;
        regs->h.dh = t.second;
        regs->h.dl = t.hsecond;
        break;
    }
    case 0x30: { /* DOS version */
        uint8_t major = 0, minor = 0;
        mt_dos_version(&major, &minor);
        regs->h.al = major;
        regs->h.ah = minor;
        regs->x.bx = 0;
        regs->x.cx = 0;
        break;
    }
    case 0x35: /* get vector */ {
        farptr_t v = getvect(regs->h.al);
        dos_es = FP_SEG(v);
        regs->x.bx = FP_OFF(v);
        break;
    }
    case 0x3B: { /* change directory */
        std::string path = read_memory_string(dos_ds, regs->x.dx, 0, 128);
        if (dos_chdir(path.c_str()) != 0)
            fail(regs, DOS_ERR_PATH_NOT_FOUND);
        break;
    }
    case 0x47: { /* current directory */
        char dir[DOS_CURDIR_SIZE];
        if (dos_getcurdir(regs->h.dl, dir, sizeof dir) != 0) {
            fail(regs, DOS_ERR_INVALID_DRIVE);
            break;
        }
        for (size_t i = 0; i <= std::strlen(dir); ++i)
            pokeb(dos_ds, (uint16_t)(regs->x.si + i), (uint8_t)dir[i]);
        regs->x.ax = 0x0100;
        break;
    }
    case 0x4C: /* exit */ dos_exit(regs->h.al);
    default: fail(regs, DOS_ERR_INVALID_FUNCTION); break;
    }
}

void dos_reset(void) {
    exit_routine_count = 0;
    exiting = false;
    exit_code = 0;
    dos_ds = dos_es = DOS_DATA_SEG;
    dosfile_reset();
    con_reset();
    dos_paths_reset();
    dos_time_reset();
}

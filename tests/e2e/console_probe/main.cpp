// A tiny program for the console test: a line of plain text, then cells written straight
// into screen memory, then three keys read through the BIOS, each shown with its codes.
// With the argument "shell" it first runs COMMAND.COM and shows what it returned; with
// "burst" it lets 40 typed keys pile up before it reads them, and shows them.
#include <cstdio>
#include <cstring>

#include "pc/cli.h"
#include "pc/devices/cpu.h"
#include "pc/devices/mem.h"
#include "pc/dos/dos.h"
#include "pc/dos/dosstdio.h"
#include "pc/dos/rttime.h"
#include "pc/firmware/bios.h"
#include "pc/machine.h"

const pc_program_info pc_program = {"console_probe", "a test program for the local console",
                                    "  console_probe [shell | burst]\n", ""};

namespace {

void put(int row, int col, const char *s, uint8_t attr) {
    uint8_t *cell = MK_FP(bios_video_segment(), (uint16_t)((row * 80 + col) * 2));
    for (; *s; s++, cell += 2) {
        cell[0] = (uint8_t)*s;
        cell[1] = attr;
    }
}

} // namespace

int dos_main(int argc, char **argv) {
    // A test that gives up closes the terminal: the probe must not wait on for keys.
    pc_set_hangup_handler([] { dos_exit(2); });
    dos_printf("probe starting\n");
    put(0, 0, "Lumrick probe", 0x1E);
    put(1, 0, "\xC9\xCD\xCD\xBB bright", 0x0C);
    put(1, 20, "BLINK", 0x8F);
    put(1, 30, "\x03 heart", 0x07); // a glyph no terminal line set has
    if (argc > 1 && std::strcmp(argv[1], "burst") == 0) {
        union REGS r = {};
        r.h.ah = 0x01;
        int86(INT_KEYBOARD, &r, &r);
        put(3, 0, "type now", 0x07);
        delay(1500);
        char typed[41] = {0};
        for (int i = 0; i < 40; i++) {
            r.h.ah = 0x00;
            int86(INT_KEYBOARD, &r, &r);
            typed[i] = (char)r.h.al;
        }
        put(4, 0, "burst:", 0x07);
        put(4, 7, typed, 0x07);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "shell") == 0) {
        union REGS r = {};
        r.h.ah = 0x01; // the console takes the terminal at the first keyboard read
        int86(INT_KEYBOARD, &r, &r);
        char line[40];
        std::snprintf(line, sizeof line, "shell rc=%d", dos_spawn_command());
        put(3, 0, line, 0x07);
    }
    put(2, 0, "press keys", 0x07);
    for (int i = 0; i < 3; i++) {
        union REGS r = {};
        r.h.ah = 0x00;
        int86(INT_KEYBOARD, &r, &r);
        char line[40];
        std::snprintf(line, sizeof line, "key %d: ch=%02X scan=%02X", i + 1, r.h.al, r.h.ah);
        put(4 + i, 0, line, 0x0A);
    }
    put(8, 0, "done", 0x07);
    return 0;
}

// Arbitrary bytes into the local ANSI interpreter on a fresh machine: the cursor never
// leaves the caller's area (rows 1-23, columns 1-80) and the status rows are never written,
// except by the guard that restores them when other code left the cursor there.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kit/ansi.h"
#include "kit/callrec.h"
#include "kit/textui.h"
#include "kit/video.h"
#include "pc/devices/mem.h"
#include "tests/support/pc/test_machine.h"

#define STATUS_BYTES 320 // rows 24-25: 160 cells of character and attribute

static void status_rows(uint8_t *copy) {
    for (uint16_t i = 0; i < STATUS_BYTES; i++)
        copy[i] = peekb(UIDisplaySeg, (uint16_t)(23 * 160 + i));
}

static void check(bool ok) {
    if (!ok)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    pc_boot_test();
    UIInitialize();
    bufferlen = 0;
    UIFore = 7;
    UIBack = 0;
    crow = ccol = 1;
    statusline = 0; // the guard leaves the bar blank: easy to tell
    UIFill(24, 1, 25, 80, 'S', 0x5A);
    UICursorMove(1, 1);

    uint8_t expected[STATUS_BYTES], now[STATUS_BYTES];
    size_t i = 0;
    bool guard_due = false;
    if (size > 0 && (data[0] & 1)) {
        // The cursor left on a status row, as a direct screen write may leave it.
        UICursorMove((int16_t)(24 + ((data[0] >> 1) & 1)), (int16_t)(1 + (data[0] >> 2) % 80));
        guard_due = true;
        i = 1;
    }
    status_rows(expected);

    for (; i < size; i++) {
        TDAnsiEmulate(data[i]);
        status_rows(now);
        if (guard_due) {
            for (int k = 0; k < STATUS_BYTES; k += 2)
                check(now[k] == ' ' && now[k + 1] == 0x70);
            memcpy(expected, now, sizeof expected);
            guard_due = false;
        }
        check(memcmp(now, expected, sizeof now) == 0);
        int16_t row = UICursorRow(), col = UICursorColumn();
        check(row >= 1 && row <= 23 && col >= 1 && col <= 80);
        check(bufferlen >= 0 && bufferlen < ANSI_BUFFER);
    }
    return 0;
}

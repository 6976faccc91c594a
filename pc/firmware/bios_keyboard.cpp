// The keyboard BIOS (interrupt 16h): a buffer of 32 keys that the console and tests fill.
// An empty poll is where a polling program idles, so both functions wait through pc_empty_poll.
#include "pc/firmware/bios.h"

#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"
#include "pc/devices/mem.h"
#include "pc/firmware/screen_feed.h"

namespace {

#define KEY_BUFFER BIOS_KEY_BUFFER

uint16_t keys[KEY_BUFFER]; // scan code high byte, character low byte
int head, count;

bool take_in_keys(void) {
    if (count == 0)
        screen_feed_keys();
    return count > 0;
}

} // namespace

void bios_key_push(uint8_t ch, uint8_t scan) {
    if (count == KEY_BUFFER)
        return;
    keys[(head + count) % KEY_BUFFER] = (uint16_t)(scan << 8 | ch);
    count++;
    pc_activity();
}

bool bios_key_waiting(void) { return count > 0; }
int bios_keys_waiting(void) { return count; }

void bios_int16(union REGS *r) {
    switch (r->h.ah) {
    case 0x00: // read a key, waiting for one
    case 0x10:
        bios_note_keyboard_read();
        while (!take_in_keys()) {
            pc_empty_poll(PC_POLL_INPUT);
            pc_catch_up();
        }
        r->x.ax = keys[head];
        head = (head + 1) % KEY_BUFFER;
        count--;
        break;
    case 0x01: // is a key waiting: ZF clear and the key in AX, or ZF set
    case 0x11:
        bios_note_keyboard_read();
        if (take_in_keys()) {
            r->x.ax = keys[head];
            r->x.flags &= (uint16_t)~FLAG_ZERO;
        } else {
            r->x.flags |= FLAG_ZERO;
            pc_empty_poll(PC_POLL_INPUT);
        }
        break;
    case 0x02: // shift flags
    case 0x12: r->h.al = peekb(BDA_SEG, BDA_SHIFT_FLAGS); break;
    default: break;
    }
}

void bios_keyboard_reset(void) { head = count = 0; }

// Arbitrary caller bytes through the receive path: the test line, the UART and its FIFO,
// the interrupt routine and the ring, with the program reading at points the input chooses.
// Every character arrives once, in order, except XON and XOFF and what a full ring drops.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/callrec.h"
#include "kit/comm.h"
#include "kit/serial.h"
#include "pc/base/serial_line.h"
#include "pc/devices/clock.h"
#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"
#include "pc/devices/ports.h"
#include "pc/devices/uart.h"
#include "tests/support/pc/test_line.h"
#include "tests/support/pc/test_machine.h"

static void check(bool ok) {
    if (!ok)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    // A fresh line each input; the line keeps atomics, so it is made anew, not assigned.
    static test_line *line = nullptr;
    pc_boot_test();
    delete line;
    line = new test_line();
    serial_attach(1, line);
    port_open = 0;
    TDFOSSIL = 0;
    TDBaudRate = 38400;
    TDSerialPort = 1;
    TDNonStandardIRQ = 0;
    TDCommOpen(1);
    TDCommSetPort(38400, 8, 0, 1);
    TDCommSetFIFO(data[0] % 16); // the levels and the FIFO switched off alike

    std::string expected, got;
    for (size_t i = 1; i < size;) {
        size_t chunk = 1 + data[i] % 64;
        bool read_now = data[i] & 0x80;
        i++;
        std::string bytes((const char *)data + i, chunk < size - i ? chunk : size - i);
        i += bytes.size();
        line->feed(bytes);
        // A backlog enters the UART at the line's speed: give each pass a millisecond of line
        // time, four bytes at 38400 bps.
        for (int n = 0; n < 100 && (line->has_input() || (inportb(base + 5) & 1)); n++) {
            clock_advance_us(1000);
            pc_catch_up();
        }
        check(!line->has_input());
        for (char c : bytes) {
            if (c != 0x11 && c != 0x13)
                expected.push_back(c);
        }
        // A full ring keeps the oldest unread characters.
        size_t unread = (uint16_t)(eibuff - sibuff) % INBUFF_SIZE;
        check(unread < INBUFF_SIZE);
        if (expected.size() > got.size() + unread)
            expected.erase(got.size() + unread);
        if (read_now) {
            for (int c; (c = TDCommGetch8250()) >= 0;)
                got.push_back((char)c);
            check(got == expected);
        }
    }
    TDCommClose();
    return 0;
}

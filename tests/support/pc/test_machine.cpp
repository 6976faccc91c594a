/*
 * Resets the machine's settings to their defaults, lays the test's choices over them, and only
 * then starts the clock and builds the machine. Serial lines are attached afterwards, one new line
 * object per call.
 */
#include "tests/support/pc/test_machine.h"

#include <vector>

#include "pc/devices/clock.h"
#include "pc/host/host.h"
#include "pc/machine.h"
#include "pc/settings.h"
#include "tests/support/pc/test_line.h"

void pc_boot_test(const pc_test_config &config) {
    pc_config = pc_settings();
    pc_config.video = config.video;
    pc_config.multitasker = config.multitasker;
    pc_config.fossil = config.fossil;
    pc_config.console = false;
    pc_config.drive[2] = config.drive_c ? config.drive_c : "/";
    pc_config.clock_start = config.clock_start ? config.clock_start : "";
    clock_virtual(config.clock_start);
    pc_build();
    host_console_init(false);
}

test_line *serial_test_line(int com) {
    // Kept for the whole process, since a test may hold on to it past another boot.
    static std::vector<test_line *> *made = new std::vector<test_line *>();
    test_line *line = new test_line();
    made->push_back(line);
    serial_attach(com, line);
    return line;
}

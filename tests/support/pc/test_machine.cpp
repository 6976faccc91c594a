/*
 * Boots a headless machine for unit tests and turns a program's exit into a C++ exception. The
 * settings go into the global pc_config before pc_build runs, and the failing exit hook is
 * installed last, so a test that expects an exit sets its own hook after booting.
 */
#include "tests/support/pc/test_machine.h"

#include <string>
#include <vector>

#include "pc/base/settings.h"
#include "pc/devices/clock.h"
#include "pc/dos/dos.h"
#include "pc/host/host.h"
#include "pc/machine.h"
#include "tests/support/pc/test_line.h"

pc_unexpected_exit::pc_unexpected_exit(int exit_code)
    : std::runtime_error("the program ended with exit code " + std::to_string(exit_code) +
                         " where the test expects no end"),
      code(exit_code) {}

static void unexpected_exit(int code) { throw pc_unexpected_exit(code); }

void pc_test_expect_no_exit(void) { dos_set_exit_hook(unexpected_exit); }

void pc_boot_test(const pc_test_config &config) {
    // Starting from default settings keeps one boot's choices out of the next.
    pc_config = pc_settings();
    pc_config.video = config.video;
    pc_config.multitasker = config.multitasker;
    pc_config.fossil = config.fossil;
    pc_config.console = false;
    pc_config.drive[2] = config.drive_c ? config.drive_c : "/";
    pc_config.clock_start = config.clock_start ? config.clock_start : "";
    clock_virtual(config.clock_start);
    pc_build();
    host_terminal_init(false);
    pc_test_expect_no_exit();
}

test_line *serial_test_line(int com) {
    // Kept for the whole process, since a test may hold on to it past another boot.
    static std::vector<test_line *> *made = new std::vector<test_line *>();
    // Each call makes another line, even for the same port.
    test_line *line = new test_line();
    made->push_back(line);
    serial_attach(com, line);
    return line;
}

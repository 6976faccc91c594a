// The test machine: a fresh machine for unit tests and fuzz targets.
#ifndef TESTS_SUPPORT_PC_TEST_MACHINE_H
#define TESTS_SUPPORT_PC_TEST_MACHINE_H

#include <stdexcept>

// All devices reset, the virtual clock started at clock_start, headless (no console), the
// settings below applied, no environment read. A program's end on it throws
// pc_unexpected_exit, which fails the test, until the test installs an exit hook of its own
// (dos_set_exit_hook) to expect the end and check its code; pc_test_expect_no_exit puts the
// failing hook back. Nothing on the test machine ends the test's process.
struct pc_test_config {
    const char *clock_start = "1996-12-31T21:05:00";
    int video = 0;       // pc_adapter
    int multitasker = 0; // pc_multitasker
    bool fossil = false;
    const char *drive_c = nullptr; // host directory of C:, default "/"
};
void pc_boot_test(const pc_test_config &config = pc_test_config());

struct pc_unexpected_exit : std::runtime_error {
    int code;
    explicit pc_unexpected_exit(int code);
};
void pc_test_expect_no_exit(void);

#endif

// The test machine: a fresh machine for unit tests and fuzz targets.
#ifndef TESTS_SUPPORT_PC_TEST_MACHINE_H
#define TESTS_SUPPORT_PC_TEST_MACHINE_H

// All devices reset, the virtual clock started at clock_start, headless (no console), the
// settings below applied, no environment read.
struct pc_test_config {
    const char *clock_start = "1996-12-31T21:05:00";
    int video = 0;       // pc_adapter
    int multitasker = 0; // pc_multitasker
    bool fossil = false;
    const char *drive_c = nullptr; // host directory of C:, default "/"
};
void pc_boot_test(const pc_test_config &config = pc_test_config());

#endif

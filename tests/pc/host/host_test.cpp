// The host services that need no terminal: the idle wait, signals, the shell, the dump file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <string>

#include "pc/devices/mem.h"
#include "pc/firmware/bios.h"
#include "pc/firmware/screen_feed.h"
#include "pc/host/host.h"
#include "tests/support/pc/test_machine.h"
#include "tests/support/run.h"

namespace {

// Checks the host layer by its real effects: time passed, signals raised, the exit status of a
// shell and a file on disk. The wait and the signals are tested together where they meet, since a
// noted signal has to end host_wait early. Noted signals belong to the process and outlast a test,
// and host_signals_take clears them as it reads them.
int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
        .count();
}

TEST(HostWait, TimesOutOrWakesAtOnce) {
    auto t = std::chrono::steady_clock::now();
    EXPECT_FALSE(host_wait(50));
    // The bound sits 5 ms under the 50 asked for because elapsed_ms cuts to whole milliseconds.
    EXPECT_GE(elapsed_ms(t), 45);

    uint64_t one = 1;
    ASSERT_EQ(write(host_wake_fd(), &one, sizeof one), (ssize_t)sizeof one);
    ASSERT_EQ(write(host_wake_fd(), &one, sizeof one), (ssize_t)sizeof one);
    t = std::chrono::steady_clock::now();
    // Nothing but a wake-up can bring this back within the second allowed below; the timeout is
    // five.
    EXPECT_TRUE(host_wait(5000));
    EXPECT_LT(elapsed_ms(t), 1000);
    EXPECT_FALSE(host_wait(10)) << "one wait drains every wake-up";
}

TEST(HostSignals, AreNotedOnceAndWakeTheWait) {
    // The handlers must stand before the first raise, as the default action of either signal ends
    // the process.
    host_signals_install();
    EXPECT_EQ(host_signals_take(), 0u);
    raise(SIGUSR1);
    raise(SIGTERM);
    auto t = std::chrono::steady_clock::now();
    EXPECT_TRUE(host_wait(5000));
    EXPECT_LT(elapsed_ms(t), 1000);
    // Each signal sets the bit of its own number: on Linux 10 and 15 give 0x8400.
    EXPECT_EQ(host_signals_take(), (1u << SIGUSR1) | (1u << SIGTERM));
    EXPECT_EQ(host_signals_take(), 0u);
    raise(SIGPIPE); // ignored: the process lives on
    EXPECT_EQ(host_signals_take(), 0u);
}

TEST(HostShell, ReturnsTheCommandsStatus) {
    EXPECT_EQ(host_run_shell("exit 3"), 3);
    EXPECT_EQ(host_run_shell("true"), 0);
    // $$ is the shell's own process, so it dies of signal 15 and the result is 143.
    EXPECT_EQ(host_run_shell("kill -TERM $$"), 128 + SIGTERM) << "the shell gets default signals";
    EXPECT_EQ(host_run_shell(""), -1);
    EXPECT_EQ(host_run_shell(nullptr), -1);
}

TEST(HostShell, TheProgramIgnoresInterruptsWhileTheShellRuns) {
    host_signals_install();
    // $PPID is this test process; status 4 shows that the shell got past both kills.
    EXPECT_EQ(host_run_shell("kill -INT $PPID; kill -QUIT $PPID; exit 4"), 4);
    EXPECT_EQ(host_signals_take() & (1u << SIGINT), 0u);
    raise(SIGINT); // afterwards the program's own handler is back
    EXPECT_NE(host_signals_take() & (1u << SIGINT), 0u);
}

TEST(HostScreenDump, WritesTheScreenWhole) {
    pc_boot_test();
    uint8_t *screen = MK_FP(bios_video_segment(), 0);
    // 2000 cells are 80 by 25, the character in the even byte and its attribute in the odd one.
    for (int i = 0; i < 2000; i++) {
        screen[i * 2] = (uint8_t)('A' + i % 26);
        screen[i * 2 + 1] = (uint8_t)i;
    }
    screen[0] = 0xB3; // a CP437 line
    std::string dir = make_temp_dir("dump");
    std::string path = dir + "/screen.txt";
    // An older file is there first, so the dump has to replace its content.
    write_file(path, "old");
    local_screen_dump(path.c_str());
    EXPECT_EQ(read_file(path), host_screen_text(screen));
    // The line glyph is U+2502, three bytes in UTF-8.
    EXPECT_EQ(read_file(path).substr(0, 3), "\u2502");
    int entries = 0;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = readdir(d))
        entries += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(entries, 1) << "no temporary file left beside it";

    local_screen_dump((dir + "/missing/screen.txt").c_str()); // fails quietly
    EXPECT_FALSE(file_exists(dir + "/missing/screen.txt"));
    remove_tree(dir);
}

} // namespace

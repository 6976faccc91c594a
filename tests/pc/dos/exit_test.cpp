// The program's end: exit routines in reverse order, once, and the hook of the tests.
#include <gtest/gtest.h>

#include <string>

#include "pc/base/settings.h"
#include "pc/devices/cpu.h"
#include "pc/dos/dos.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/dosstdio.h"
#include "tests/support/pc/test_machine.h"
#include "tests/support/run.h"

namespace {

// Carries the exit code out of dos_exit as an exception, so that a test can go on after the
// program's end.
struct ended {
    int code;
};

std::string order;

void hook(int code) { throw ended{code}; }

// Returns the code that the body ended with, or -1 if it came back without ending; the tests
// expect codes of 0 and up, so the two can't be confused.
int exit_code_of(void (*body)()) {
    try {
        body();
    } catch (const ended &e) {
        return e.code;
    }
    return -1;
}

class Exit : public ::testing::Test {
protected:
    void SetUp() override {
        pc_boot_test();
        dos_set_exit_hook(hook);
        order.clear();
    }
};

TEST_F(Exit, RoutinesRunInReverseOrderOnce) {
    dos_atexit([] { order += "1"; });
    dos_atexit([] { order += "2"; });
    // Lambdas without captures convert to plain function pointers, which is why the record they
    // write to is a global.
    dos_atexit([] {
        order += "3";
        EXPECT_TRUE(dos_exiting());
    });
    EXPECT_EQ(7, exit_code_of([] { dos_exit(7); }));
    EXPECT_EQ("321", order);
    // The second end still reports its own code, 0, but finds no routines left to run.
    EXPECT_EQ(0, exit_code_of([] { dos_exit(0); }));
    EXPECT_EQ("321", order) << "the routines ran already";
}

TEST_F(Exit, NestedExitFinishesTheFirstOne) {
    dos_atexit([] { order += "1"; });
    dos_atexit([] {
        order += "2";
        // A routine that ends the program itself does not get control back. The nested call runs
        // the one routine left, "1", and the program ends with the first code, 4, not 9.
        dos_exit(9);
        order += "never";
    });
    dos_atexit([] { order += "3"; });
    EXPECT_EQ(4, exit_code_of([] { dos_exit(4); }));
    EXPECT_EQ("321", order);
}

TEST_F(Exit, ThirtyTwoRoutinesAtMost) {
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(0, dos_atexit([] { order += "."; }));
    // The 33rd is refused with -1, and its "!" must not show up in the order below.
    EXPECT_EQ(-1, dos_atexit([] { order += "!"; }));
    EXPECT_EQ(2, exit_code_of([] {
                  union REGS r = {};
                  // Service 4Ch ends the program with the code in AL, and runs the exit routines
                  // just as dos_exit does.
                  r.x.ax = 0x4C02;
                  int86(0x21, &r, &r);
              }));
    EXPECT_EQ(std::string(32, '.'), order);
}

TEST_F(Exit, TheScreenDumpComesFirstAndFilesAreClosed) {
    std::string dir = make_temp_dir("exit");
    // Static, because the exit routine below is a lambda without captures and could not reach a
    // local.
    static std::string dump;
    dump = dir + "/screen.txt";
    pc_config.screen_dump = dump;
    write_file(dir + "/quote.dat", "old");
    DFILE *log = dos_fopen((dir + "/LOG.TXT").c_str(), "a");
    // Neither file is closed by the test. The end keeps what was appended to the log, but drops
    // the unfinished replacement.
    DFILE *quote = dos_fopen((dir + "/QUOTE.DAT").c_str(), "w");
    ASSERT_NE(nullptr, log);
    ASSERT_NE(nullptr, quote);
    dos_fputs("kept\n", log);
    dos_fputs("cut sho", quote);
    // Looks for the dump from inside a routine, which shows that it was written before the
    // routines ran.
    dos_atexit([] { order += file_exists(dump) ? "dump" : "nodump"; });
    EXPECT_EQ(0, exit_code_of([] { dos_exit(0); }));
    EXPECT_EQ("dump", order);
    EXPECT_EQ("kept\r\n", read_file(dir + "/LOG.TXT"));
    EXPECT_EQ("old", read_file(dir + "/quote.dat")) << "a write the end cut short replaces nothing";
    remove_tree(dir);
}

// Outside the fixture, since its hook would throw in place of ending the process. EXPECT_EXIT runs
// the block in a child process, so the test program itself survives.
TEST(ExitProcess, EndsTheProcessWithTheCode) {
    EXPECT_EXIT(
        {
            pc_boot_test();
            dos_set_exit_hook(nullptr); // the real end of the process, as a program has it
            dos_atexit([] { dos_printf("bye"); });
            dos_exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace

// TDInitialize and TDExitHandler: the first name, the interrupt argument, the FOSSIL test,
// the time-on and the local screen at the start and the end of a call.
#include "callsetup.h"

#include "kit/comm.h"
#include "kit/startup.h"
#include "kit/textui.h"
#include "kit/video.h"
#include "pc/devices/clock.h"
#include "pc/devices/cpu.h"
#include "pc/devices/mem.h"
#include "pc/dos/rttime.h"
#include "tests/support/pc/test_machine.h"

namespace {

// Each test lays out a node with node(), then calls initialize(), which hands the arguments to
// TDInitialize through run(). An outcome code of -1 means the call returned; other codes are the
// exit status of a program that ended.
class Initialize : public CallSetup {
protected:
    // A GAP node in C:\NODE with the fixture DOOR.SYS, line 10 (the name) replaced.
    void node(const std::string &name = "JANE DOE") {
        // The second line must name the directory that receives DOOR.SYS below, since C:\NODE is
        // the test's NODE directory.
        write("door.cfg", "GAP\r\nC:\\NODE\r\nSAMPLE BBS\r\nPAT SYSOP\r\n0");
        std::vector<std::string> l = fixture_lines("gap/DOOR.SYS");
        // Index 9 is the tenth line. at() throws if the fixture is shorter, so a wrong fixture
        // can't pass unnoticed.
        l.at(9) = name;
        write("NODE/DOOR.SYS", lines(l));
    }
    outcome initialize(const std::vector<std::string> &a) {
        args(a);
        return run([this] { TDInitialize(argc(), argv()); });
    }
    // A driver of our own on interrupt 14h, with the word sig at offset 6 of its entry.
    static void install_int14(uint16_t sig) {
        // The vector points to 2000:0000, so the word has to lie at 2000:0006 for the test to find
        // it.
        poke(0x2000, 6, sig);
        setvect(0x14, MK_FARPTR(0x2000, 0));
    }
    // Row and column count from 1 and a cell takes two bytes: row 23, column 80 gives (22 * 80 +
    // 79) * 2 = 3678, with its attribute at 3679.
    static uint8_t cell_char(int row, int col) {
        return peekb(UIDisplaySeg, (uint16_t)(UIDisplayOff + ((row - 1) * 80 + col - 1) * 2));
    }
    static uint8_t cell_attr(int row, int col) {
        return peekb(UIDisplaySeg, (uint16_t)(UIDisplayOff + ((row - 1) * 80 + col - 1) * 2 + 1));
    }
};

TEST_F(Initialize, DetectFossilLooksForTheSignature) {
    EXPECT_EQ(TDDetectFOSSIL(), 0);
    EXPECT_EQ(TDFOSSIL, 0);
    install_int14(0x1954);
    EXPECT_EQ(TDDetectFOSSIL(), 1);
    EXPECT_EQ(TDFOSSIL, 1);
    // One bit away from the right word, and after a success: both the result and TDFOSSIL must
    // fall back to 0.
    install_int14(0x1955);
    EXPECT_EQ(TDDetectFOSSIL(), 0);
    EXPECT_EQ(TDFOSSIL, 0);

    pc_test_config with_fossil;
    with_fossil.fossil = true;
    pc_boot_test(with_fossil);
    EXPECT_EQ(TDDetectFOSSIL(), 1);
}

// Without a FOSSIL, 0 to 15 pass and text counts as its leading digits, or 0 if it has none. 65551
// is 65536 + 15, so it passes as 15. With a FOSSIL, the values refused before are accepted and
// stored as 0.
TEST_F(Initialize, InterruptArgument) {
    const struct {
        const char *arg;
        bool fossil;
        int code; // -1: TDInitialize returned
        int16_t irq;
    } cases[] = {
        {"15", false, -1, 15},  {"0", false, -1, 0},      {"5x", false, -1, 5},
        {"none", false, -1, 0}, {"65551", false, -1, 15}, // the low 16 bits
        {"16", false, 1, 0},    {"-1", false, 1, 0},      {"16", true, -1, 0},
        {"-1", true, -1, 0},    {"LOCAL", false, -1, 0},  {"local", true, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.arg) + (c.fossil ? " with a FOSSIL" : ""));
        stdin_from("Sysop Local\n");
        node();
        // The global outlives a row, so a number left by the row before could hide one that was
        // not stored.
        TDNonStandardIRQ = 0;
        if (c.fossil)
            install_int14(0x1954);
        outcome o = initialize({"door.cfg", c.arg});
        EXPECT_EQ(o.code, c.code) << o.out;
        if (c.code == 1) {
            EXPECT_EQ(o.out, "\xfe ERROR: Invalid Nonstandard IRQ!\a\a\r\n");
        } else {
            EXPECT_EQ(TDNonStandardIRQ, c.irq);
            EXPECT_EQ(TDFOSSIL, c.fossil ? 1 : 0);
        }
    }
}

// The first name ends at the first blank, so a leading blank gives an empty one, and a tab does
// not separate. The full name stays as it was read.
TEST_F(Initialize, FirstName) {
    const struct {
        const char *name, *first;
    } cases[] = {
        {"JANE DOE", "JANE"},
        {"CHER", "CHER"},
        {" LEADING BLANK", ""},
        {"MARY  ANN SMITH", "MARY"},
        {"TAB\tSEPARATED", "TAB\tSEPARATED"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boot();
        node(c.name);
        outcome o = initialize({"door.cfg"});
        ASSERT_EQ(o.code, -1) << o.out;
        EXPECT_STREQ(TDUserName, c.name);
        EXPECT_STREQ(TDUserFirstName, c.first);
    }
}

TEST_F(Initialize, TimeOnScreenAndTheExitRoutine) {
    // Set before the start because the time-on is taken during TDInitialize. Hour, minute and
    // second all differ, so swapped fields would show.
    clock_set_local("1996-12-31T23:59:58");
    node();
    ASSERT_EQ(initialize({"door.cfg"}).code, -1);
    EXPECT_EQ(timeonh, 23);
    EXPECT_EQ(timeonm, 59);
    EXPECT_EQ(timeons, 58);
    EXPECT_EQ(UICursorRow(), 1);
    EXPECT_EQ(UICursorColumn(), 1);
    EXPECT_EQ(cell_char(1, 1), ' ');
    EXPECT_EQ(cell_attr(23, 80), 7);
    EXPECT_EQ(cell_attr(24, 1), 0x70) << "the status bar is drawn after the clearing";

    // A stray character and a moved cursor make the clearing at the exit visible.
    pokeb(UIDisplaySeg, UIDisplayOff, 'X');
    UICursorMove(10, 10);
    uint32_t before = rt_millis();
    // The exit routine runs from dos_exit only because TDInitialize has run before. It must also
    // hold the program for at least a second.
    outcome o = run([] { dos_exit(0); });
    EXPECT_EQ(o.code, 0);
    EXPECT_GE(rt_millis() - before, 1000u);
    // All 25 rows are checked: unlike the start, the exit leaves no status bar on row 24.
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            ASSERT_TRUE(cell_char(row, col) == ' ' && cell_attr(row, col) == 7) << row << "," << col;
    EXPECT_EQ(UICursorRow(), 1);
    EXPECT_EQ(UICursorColumn(), 1);
}

} // namespace

// DOS standard input and output on a headless machine (the host's own streams), and the
// interrupt 21h services over them.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "pc/base/settings.h"
#include "pc/devices/cpu.h"
#include "pc/devices/mem.h"
#include "pc/devices/multitasker.h"
#include "pc/dos/dos.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/dospath.h"
#include "pc/dos/dosstdio.h"
#include "tests/pc/dos/fixture.h"
#include "tests/support/pc/test_machine.h"

namespace {

// Puts a host descriptor on a file or a pipe for the test's body.
class Redirect {
public:
    // The saved copy is taken in the initialiser list, before dup2 in the body overwrites the
    // descriptor. The caller still owns the descriptor it passed in and closes it itself.
    Redirect(int fd, int to) : fd_(fd), saved_(dup(fd)) { dup2(to, fd); }
    ~Redirect() {
        dup2(saved_, fd_);
        close(saved_);
    }

private:
    int fd_, saved_;
};

// Standard input from bytes, then its end.
int input_of(const std::string &bytes) {
    int p[2];
    if (pipe(p) != 0)
        return -1;
    // Everything is written before anyone reads, so the bytes must fit in the pipe's buffer; a
    // longer input would block here.
    if (write(p[1], bytes.data(), bytes.size()) != (ssize_t)bytes.size())
        return -1;
    // With the write end closed, the reader meets the end of input after the last byte. Left open,
    // it would wait for more.
    close(p[1]);
    return p[0];
}

// Gives each test a host file to put in place of standard output; the test reads it back through
// out_path, apart from the open descriptor.
class Console : public DosDisk {
protected:
    std::string out_path;
    int out_fd = -1;
    void SetUp() override {
        DosDisk::SetUp();
        out_path = host("out");
        out_fd = open(out_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    }
    void TearDown() override {
        close(out_fd);
        DosDisk::TearDown();
    }
};

TEST_F(Console, LineInputTellsEndedInputFromAnEmptyLine) {
    // Four lines in one input: an empty one, an ordinary one, one longer than the field, and one
    // without a line end.
    int in = input_of("\r\nTom Ferd\r\n" + std::string(100, 'x') + "\nlast");
    Redirect r(0, in);
    char line[81];
    EXPECT_EQ(1, dos_read_line(line, sizeof line));
    EXPECT_STREQ("", line);
    EXPECT_EQ(1, dos_read_line(line, sizeof line));
    EXPECT_STREQ("Tom Ferd", line);
    EXPECT_EQ(1, dos_read_line(line, sizeof line));
    // The 81-byte field holds 80 characters and the terminator. The other 20 x's and the line end
    // are dropped, which is why the next call returns "last" and not the remainder.
    EXPECT_EQ(std::string(80, 'x'), line) << "cut to the field, the rest of the line consumed";
    EXPECT_EQ(1, dos_read_line(line, sizeof line));
    EXPECT_STREQ("last", line) << "a last line without its end is a line";
    // At the end the result is 0 and the buffer is emptied, so text from the previous line can't
    // be taken for input. Asking again gives 0 again.
    EXPECT_EQ(0, dos_read_line(line, sizeof line));
    EXPECT_STREQ("", line);
    EXPECT_EQ(0, dos_read_line(line, sizeof line));
    close(in);
}

// Standard input is waited on in slices of a second; a line that comes later than one is
// still the next line, not the end of the input.
TEST_F(Console, ALineTypedAfterASecondIsWaitedFor) {
    int p[2];
    ASSERT_EQ(0, pipe(p));
    Redirect r(0, p[0]);
    std::thread typist([&] {
        // 1200 ms is longer than one slice, so at least one wait runs out before the line comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        EXPECT_EQ(5, write(p[1], "late\n", 5));
        close(p[1]);
    });
    char line[10];
    // The checks up to the join are EXPECTs: an ASSERT would return with the thread still
    // joinable, and its destructor would end the whole test program.
    EXPECT_EQ(1, dos_read_line(line, sizeof line));
    EXPECT_STREQ("late", line);
    typist.join();
    close(p[0]);
}

TEST_F(Console, CtrlZEndsStandardInput) {
    // The literal is split because a hex escape takes every hex digit that follows: "\x1A34" would
    // be read as one escape.
    int in = input_of("12\n\x1A"
                      "34\n");
    Redirect r(0, in);
    EXPECT_EQ('1', dos_getchar());
    EXPECT_EQ('2', dos_getchar());
    EXPECT_EQ('\n', dos_getchar());
    EXPECT_EQ(EOF, dos_getchar());
    char line[10];
    // The "34" is still in the pipe, but the end that dos_getchar met holds for line input as
    // well.
    EXPECT_EQ(0, dos_read_line(line, sizeof line));
    close(in);
}

TEST_F(Console, OutputToAFileIsTextModeThenUnchanged) {
    {
        // The inner block puts standard output back before the file is compared.
        Redirect r(1, out_fd);
        dos_printf("\xFE Local Logon\n");
        dos_putchar('\t');
        dos_cputs("a\n");
        // DOS's own character and string output know no text mode.
        union REGS regs = {};
        // Service 02h writes the character in DL, here a bare line feed that must stay one byte.
        regs.h.ah = 0x02;
        regs.h.dl = '\n';
        int86(0x21, &regs, &regs);
        const char *text = "str$ing";
        for (int i = 0; text[i]; ++i)
            pokeb(dos_ds, (uint16_t)(0x100 + i), (uint8_t)text[i]);
        // Service 09h writes from DS:DX up to the dollar sign, so "str" comes out and "ing" does
        // not. The string needs no terminating zero, and the loop above stores none.
        regs.h.ah = 0x09;
        regs.x.dx = 0x100;
        int86(0x21, &regs, &regs);
    }
    // The FEh byte reaches a file as it is; only a terminal gets characters translated.
    EXPECT_EQ("\xFE Local Logon\r\n\ta\r\n\nstr", read_file(out_path));
}

TEST_F(Console, OutputToATerminalShowsThePcCharacters) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(0, grantpt(master));
    ASSERT_EQ(0, unlockpt(master));
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    struct termios tio;
    tcgetattr(slave, &tio);
    // Raw mode turns off the terminal driver's own output processing, so the carriage return seen
    // at the master must come from the code under test.
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    {
        Redirect r(1, slave);
        // C9h, CDh, BBh and 01h become UTF-8 box-drawing and smiley characters, while the escape
        // sequence passes through untouched.
        dos_printf("\xC9\xCD\xBB \x01 \x1B[2J\n");
    }
    char buf[64];
    // The test's own slave descriptor is still open here, so the master doesn't see a hang-up. The
    // expected text is 20 bytes, well within the buffer.
    ssize_t n = read(master, buf, sizeof buf);
    ASSERT_GT(n, 0);
    EXPECT_EQ("╔═╗ ☺ \x1B[2J\r\n", std::string(buf, (size_t)n));
    close(slave);
    close(master);
}

TEST_F(Console, AfterASerialLineTookStdioOutputGoesToStandardError) {
    std::string err_path = host("err");
    int err_fd = open(err_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    int in = input_of("caller bytes\n");
    {
        Redirect r1(1, out_fd), r2(2, err_fd), r0(0, in);
        dos_printf("before\n");
        // From this call on, standard output belongs to the line: later text goes to descriptor 2,
        // and input reports its end although bytes are waiting in the pipe.
        dos_line_took_stdio();
        dos_printf("after\n");
        char line[20];
        EXPECT_EQ(0, dos_read_line(line, sizeof line)) << "the caller's bytes are the line's";
    }
    EXPECT_EQ("before\r\n", read_file(out_path));
    EXPECT_EQ("after\r\n", read_file(err_path));
    close(err_fd);
    close(in);
}

TEST_F(Console, BufferedInputService) {
    int in = input_of("hello world\n");
    Redirect r(0, in);
    // The first byte of the buffer is its size, counting the carriage return: 6 leaves room for 5
    // characters, so "hello world" is cut to "hello".
    pokeb(dos_ds, 0x200, 6);
    union REGS regs = {};
    regs.h.ah = 0x0A;
    regs.x.dx = 0x200;
    int86(0x21, &regs, &regs);
    // The second byte receives the count without the carriage return, which is stored after the
    // text all the same.
    EXPECT_EQ(5, peekb(dos_ds, 0x201));
    std::string got;
    for (int i = 0; i < 6; ++i)
        got += (char)peekb(dos_ds, (uint16_t)(0x202 + i));
    EXPECT_EQ("hello\r", got);
    close(in);
}

TEST_F(Console, SystemServices) {
    union REGS r = {};
    r.h.ah = 0x30;
    int86(0x21, &r, &r);
    // The major version is in AL and the minor in AH: DOS 6.22.
    EXPECT_EQ(6, r.h.al);
    EXPECT_EQ(22, r.h.ah);

    r = {};
    r.x.ax = 0x2B01;
    // The registers spell "DESQ", DESQview's probe. Read as a date it is impossible, which is what
    // makes the refusal the right answer without it.
    r.x.cx = 0x4445;
    r.x.dx = 0x5351;
    int86(0x21, &r, &r);
    EXPECT_EQ(0xFF, r.h.al) << "plain DOS refuses the date";
    r = {};
    r.x.ax = 0x2B00;
    // DX stays zero, so this asks for month 0, day 0. AL starts as 00h, so the FFh can only come
    // from the service.
    r.x.cx = 1997;
    int86(0x21, &r, &r);
    EXPECT_EQ(0xFF, r.h.al);

    r = {};
    r.h.ah = 0x25;
    r.h.al = 0x60;
    // Service 25h takes the handler's address from DS:DX. DS has to be put back below, since the
    // later calls pass their strings through it.
    dos_ds = 0x1234;
    r.x.dx = 0x5678;
    int86(0x21, &r, &r);
    EXPECT_EQ(MK_FARPTR(0x1234, 0x5678), getvect(0x60));
    r = {};
    r.h.ah = 0x35;
    r.h.al = 0x60;
    // Cleared first, so that 1234h can only have come from service 35h, which returns the vector
    // in ES:BX.
    dos_es = 0;
    int86(0x21, &r, &r);
    EXPECT_EQ(0x1234, dos_es);
    EXPECT_EQ(0x5678, r.x.bx);
    dos_ds = DOS_DATA_SEG;

    ASSERT_EQ(0, dos_chdir("C:\\"));
    mkdir_p("bbs");
    r = {};
    r.h.ah = 0x19;
    int86(0x21, &r, &r);
    // Service 19h counts drives from 0, so 2 is C:. Service 47h below counts from 1 and takes 0 as
    // the current drive, so there 4 is D:.
    EXPECT_EQ(2, r.h.al);
    const char *path = "\\BBS";
    // Five bytes for four characters: the terminating zero is copied too.
    for (int i = 0; i <= 4; ++i)
        pokeb(dos_ds, (uint16_t)(0x300 + i), (uint8_t)path[i]);
    r = {};
    r.h.ah = 0x3B;
    r.x.dx = 0x300;
    int86(0x21, &r, &r);
    EXPECT_EQ(0, r.x.cflag);
    r = {};
    r.h.ah = 0x47;
    r.h.dl = 0;
    r.x.si = 0x400;
    int86(0x21, &r, &r);
    EXPECT_EQ(0, r.x.cflag);
    // The path comes back without drive or leading backslash, in the case of the host's directory
    // and not as the change request spelled it: "bbs" and its zero at 403h.
    EXPECT_EQ('b', peekb(dos_ds, 0x400));
    EXPECT_EQ(0, peekb(dos_ds, 0x403));
    r = {};
    r.h.ah = 0x47;
    r.h.dl = 4; // D: has no directory
    int86(0x21, &r, &r);
    EXPECT_EQ(1, r.x.cflag);
    EXPECT_EQ(0x0F, r.x.ax);
}

TEST_F(Console, DesqviewAnswersItsProbe) {
    pc_test_config config;
    config.multitasker = MT_DESQVIEW;
    // The machine is booted again with DESQview present, on the same disk directory.
    config.drive_c = root.c_str();
    pc_boot_test(config);
    union REGS r = {};
    r.x.ax = 0x2B01;
    r.x.cx = 0x4445;
    r.x.dx = 0x5351;
    int86(0x21, &r, &r);
    // The same registers that plain DOS refuses with FFh in SystemServices.
    EXPECT_NE(0xFF, r.h.al);
}

TEST_F(Console, NoCommandComWithoutAShell) {
    // With no shell configured, the spawn reports -1.
    pc_config.shell.clear();
    EXPECT_EQ(-1, dos_spawn_command());
}

} // namespace

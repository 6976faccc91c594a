// The run time's files: text mode both ways, and a write that replaces the old file only
// once it has all safely been written.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <cstring>

#include "pc/dos/dosfile.h"
#include "tests/pc/dos/fixture.h"

namespace {

using DosFiles = DosDisk;

std::string read_all(DFILE *f) {
    std::string s;
    // The result is kept in an int so that the byte FFh is not mistaken for EOF.
    for (int c; (c = dos_fgetc(f)) != EOF;)
        s += (char)c;
    return s;
}

TEST_F(DosFiles, TextModeReading) {
    struct {
        const char *mode;
        std::string bytes, expect;
    } cases[] = {
        {"r", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"rt", "a\rb\r\r\nc", "ab\nc"},
        {"r",
         "data\r\n\x1A"
         "trailing junk",
         "data\n"},
        {"rb",
         "data\r\n\x1A"
         "trail",
         "data\r\n\x1A"
         "trail"},
        {"r", std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    // In text mode carriage returns are dropped wherever they stand, not just before a line feed:
    // "a\rb\r\r\nc" reads as "ab\nc". A 1Ah ends the file, and the bytes after it are not seen;
    // binary mode returns them all. A zero byte is ordinary data, so that row gives its length
    // explicitly.
    for (auto &c : cases) {
        // The host's name is in lower case and the open in upper case, so each row also relies on
        // the lookup ignoring case.
        write_file(host("t.txt"), c.bytes);
        DFILE *f = dos_fopen("C:\\T.TXT", c.mode);
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(c.expect, read_all(f)) << c.mode << " " << c.bytes;
        EXPECT_EQ(1, dos_feof(f));
        EXPECT_EQ(EOF, dos_fgetc(f)) << "the end stays the end";
        EXPECT_EQ(0, dos_fclose(f));
    }
}

TEST_F(DosFiles, LinesAndPushback) {
    write_file(host("lines.txt"), std::string("first\r\n") + std::string(300, 'x') + "\r\nlast");
    DFILE *f = dos_fopen("C:\\LINES.TXT", "r");
    ASSERT_NE(nullptr, f);
    char buf[256];
    ASSERT_NE(nullptr, dos_fgets(buf, sizeof buf, f));
    EXPECT_STREQ("first\n", buf);
    ASSERT_NE(nullptr, dos_fgets(buf, sizeof buf, f));
    // 256 bytes hold 255 characters and the terminator. The line has 300 x's, so the next call
    // returns the other 45 with the line end.
    EXPECT_EQ(255u, strlen(buf)) << "a long line comes in pieces";
    ASSERT_NE(nullptr, dos_fgets(buf, sizeof buf, f));
    EXPECT_EQ(std::string(45, 'x') + "\n", buf);
    ASSERT_NE(nullptr, dos_fgets(buf, sizeof buf, f));
    EXPECT_STREQ("last", buf) << "a last line without its end";
    EXPECT_EQ(nullptr, dos_fgets(buf, sizeof buf, f));
    EXPECT_EQ(1, dos_feof(f));
    // Pushing a character back at the end clears the end flag; once it has been read again, the
    // file is at its end as before.
    EXPECT_EQ('q', dos_ungetc('q', f));
    EXPECT_EQ(0, dos_feof(f));
    EXPECT_EQ('q', dos_fgetc(f));
    EXPECT_EQ(EOF, dos_fgetc(f));
    dos_fclose(f);
}

TEST_F(DosFiles, TextModeWriting) {
    struct {
        const char *mode;
        std::string expect;
    } cases[] = {
        {"w", "GAP\r\nC:\\BBS\\\r\n57600"},
        {"wt", "GAP\r\nC:\\BBS\\\r\n57600"},
        {"wb", "GAP\nC:\\BBS\\\n57600"},
    };
    // The order of the rows matters: "wb" comes last, so the append below starts from a file with
    // bare line feeds.
    for (auto &c : cases) {
        DFILE *f = dos_fopen("C:\\DOOR.CFG", c.mode);
        ASSERT_NE(nullptr, f);
        dos_fprintf(f, "GAP\n%s\n%ld", "C:\\BBS\\", 57600L);
        EXPECT_EQ(0, dos_fclose(f));
        EXPECT_EQ(c.expect, read_file(host("DOOR.CFG"))) << c.mode;
    }
    DFILE *f = dos_fopen("C:\\DOOR.CFG", "a");
    ASSERT_NE(nullptr, f);
    dos_fputs("\nmore", f);
    dos_fputc('\n', f);
    // dos_fwrite translates in text mode as well: 0Ah goes out as 0Dh 0Ah, while FEh and 1Ah are
    // unchanged. The result counts items, so it is 1 although four bytes were written for three.
    unsigned char bin[3] = {0x0A, 0xFE, 0x1A};
    EXPECT_EQ(1u, dos_fwrite(bin, 3, 1, f));
    EXPECT_EQ(0, dos_fclose(f));
    // The old line feeds stay bare, as an append does not rewrite what is there; just the new text
    // has carriage returns.
    EXPECT_EQ("GAP\nC:\\BBS\\\n57600\r\nmore\r\n\r\n\xFE\x1A", read_file(host("DOOR.CFG")));
}

TEST_F(DosFiles, BinaryRecordsRoundTrip) {
    unsigned char record[600];
    // Steps of 7 modulo 256 pass through every byte value, so the record contains 0Ah, 0Dh and
    // 1Ah, the bytes that text mode would change or stop at.
    for (int i = 0; i < 600; ++i)
        record[i] = (unsigned char)(i * 7);
    DFILE *f = dos_fopen("C:\\REC.DAT", "wb");
    ASSERT_NE(nullptr, f);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(1u, dos_fwrite(record, sizeof record, 1, f));
    ASSERT_EQ(0, dos_fclose(f));
    // Forward slashes and a lower-case drive letter name the same file.
    f = dos_fopen("c:/rec.dat", "rb");
    ASSERT_NE(nullptr, f);
    unsigned char back[600];
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(1u, dos_fread(back, sizeof back, 1, f));
        ASSERT_EQ(0, memcmp(record, back, sizeof back));
    }
    EXPECT_EQ(0u, dos_fread(back, 1, 1, f));
    dos_fclose(f);
}

TEST_F(DosFiles, ReplacesTheEntryUnderAnyCaseOnClose) {
    write_file(host("message.dat"), "old quote");
    // Permissions unlike a new file's usual ones, so that the check after the replacement can tell
    // whether they were carried over.
    chmod(host("message.dat").c_str(), 0640);
    DFILE *f = dos_fopen("C:\\MESSAGE.DAT", "wb");
    ASSERT_NE(nullptr, f);
    dos_fputs("new quote", f);
    // Even flushed bytes must not show in the old file; they reach its name at the close.
    dos_fflush(f);
    EXPECT_EQ("old quote", read_file(host("message.dat"))) << "the old file stays until the close";
    EXPECT_EQ(0, dos_fclose(f));
    // One entry, in its old lower-case spelling: the replacement took over the existing name and
    // left no temporary behind.
    EXPECT_EQ(std::vector<std::string>{"message.dat"}, entries(""));
    EXPECT_EQ("new quote", read_file(host("message.dat")));
    struct stat st;
    ASSERT_EQ(0, stat(host("message.dat").c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777) << "the permissions stay";

    // A link stays a link: the file it names is replaced.
    mkdir_p("disp");
    write_file(host("disp/hello4.bbs"), "old screen");
    ASSERT_EQ(0, symlink("disp/hello4.bbs", host("hello.lnk").c_str()));
    f = dos_fopen("C:\\HELLO.LNK", "w");
    ASSERT_NE(nullptr, f);
    dos_fputs("new screen", f);
    EXPECT_EQ(0, dos_fclose(f));
    EXPECT_EQ("new screen", read_file(host("disp/hello4.bbs")));
    struct stat link_st;
    // lstat looks at the link itself, where stat would follow it to the file.
    ASSERT_EQ(0, lstat(host("hello.lnk").c_str(), &link_st));
    EXPECT_TRUE(S_ISLNK(link_st.st_mode));
    EXPECT_EQ(std::vector<std::string>{"hello4.bbs"}, entries("disp"));
    // The link and its directory go, so that the listing below shows just the two files.
    unlink(host("hello.lnk").c_str());
    remove_tree(host("disp"));

    f = dos_fopen("C:\\Fresh.Txt", "w");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0, dos_fclose(f));
    // With no entry to match, a new file gets the spelling that the program gave.
    EXPECT_EQ((std::vector<std::string>{"Fresh.Txt", "message.dat"}), entries(""));
}

TEST_F(DosFiles, FailedWriteKeepsTheOldFile) {
    write_file(host("message.dat"), "old quote");
    // The failure at the close (buffered bytes) and in the middle of a long write.
    for (size_t size : {100u, 20000u}) {
        // 100 bytes with room for 10 stay buffered until the close and fail there; 20000 with room
        // for 5000 fail during the write.
        dosfile_fail_writes_after(size == 100 ? 10 : 5000);
        DFILE *f = dos_fopen("C:\\message.DAT", "w");
        ASSERT_NE(nullptr, f);
        std::string data(size, 'n');
        dos_fwrite(data.data(), 1, data.size(), f);
        // The result of the write above is not looked at, so the close has to report a failure
        // that happened earlier, too.
        EXPECT_EQ(EOF, dos_fclose(f)) << size;
        // -1 lifts the limit again. It is a global setting and would otherwise reach into the next
        // writes.
        dosfile_fail_writes_after(-1);
        EXPECT_EQ("old quote", read_file(host("message.dat"))) << size;
        EXPECT_EQ(std::vector<std::string>{"message.dat"}, entries("")) << "the new file is gone";
    }
    // A failed write into a file that did not exist leaves nothing.
    dosfile_fail_writes_after(0);
    DFILE *f = dos_fopen("\\NEW.DAT", "w");
    ASSERT_NE(nullptr, f);
    dos_fputs("x", f);
    EXPECT_EQ(EOF, dos_fclose(f));
    EXPECT_EQ(std::vector<std::string>{"message.dat"}, entries(""));
}

TEST_F(DosFiles, OpenFailures) {
    EXPECT_EQ(nullptr, dos_fopen("C:\\NONE.TXT", "r"));
    EXPECT_EQ(nullptr, dos_fopen("C:\\NODIR\\NEW.TXT", "w"));
    // "rw" is not a mode, and the open is refused rather than taken as "r".
    EXPECT_EQ(nullptr, dos_fopen("C:\\X.TXT", "rw"));
    write_file(host("ro.txt"), "keep");
    chmod(host("ro.txt").c_str(), 0444);
    // Root is not held back by permission bits, so this check means nothing for it.
    if (geteuid() != 0) {
        EXPECT_EQ(nullptr, dos_fopen("C:\\RO.TXT", "w")) << "a read-only file is not replaced";
    }
    EXPECT_EQ("keep", read_file(host("ro.txt")));

    // The same file replaced twice at once: the second is refused, the first one stands.
    DFILE *first = dos_fopen("C:\\TWICE.TXT", "w");
    ASSERT_NE(nullptr, first);
    // Cleared first, so that EBUSY can only come from the refused open.
    errno = 0;
    EXPECT_EQ(nullptr, dos_fopen("C:\\TWICE.TXT", "w"));
    EXPECT_EQ(EBUSY, errno);
    // The first writer still finishes normally: the refused open did not disturb its unfinished
    // file.
    dos_fputs("first", first);
    EXPECT_EQ(0, dos_fclose(first));
    EXPECT_EQ("first", read_file(host("TWICE.TXT")));
}

// A file that can't be created, replaced or written is the sysop's to mend: one line says
// which and why, the program's own message being the caller's. Never two for one failure.
TEST_F(DosFiles, EveryFailedWriteTellsTheSysopWhy) {
    const struct {
        const char *name, *path, *mode;
        void (*make)(const std::string &root);
        long room; // bytes the disk takes, -1: any
        bool deny_new;
        const char *host, *line; // the file as the line names it, and what follows it
    } rows[] = {
        {"no room at the close", "C:\\MESSAGE.DAT", "w",
         [](const std::string &r) { write_file(r + "/message.dat", "old"); }, 10, false, "message.dat",
         ": could not be written (No space left on device); the old file is kept"},
        {"no room for a new file", "\\NEW.DAT", "w", nullptr, 0, false, "NEW.DAT",
         ": could not be written (No space left on device)"},
        {"no room to append", "\\LOG.TXT", "a", nullptr, 0, false, "LOG.TXT",
         ": could not be written (No space left on device)"},
        {"no such directory", "C:\\NODIR\\NEW.TXT", "w", nullptr, -1, false, "NODIR/NEW.TXT",
         ": cannot be written (No such file or directory)"},
        {"a directory in its place", "C:\\DIR.DAT", "w",
         [](const std::string &r) { mkdir((r + "/dir.dat").c_str(), 0755); }, -1, false, "dir.dat",
         ": cannot be written (Is a directory)"},
        {"a directory that takes no new file", "C:\\HELLO4.BBS", "w", nullptr, -1, true, "HELLO4.BBS",
         ": cannot be written (Permission denied)"},
        {"in place, no room", "C:\\HELLO4.BBS", "w",
         [](const std::string &r) { write_file(r + "/hello4.bbs", "old"); }, 10, true, "hello4.bbs",
         ": no room for the new content (No space left on device); the old file is kept"},
        {"a FIFO in its place", "C:\\FIFO", "w",
         [](const std::string &r) { mkfifo((r + "/fifo").c_str(), 0600); }, -1, false, "fifo",
         " is a FIFO: not opened"},
    };
    for (const auto &r : rows) {
        // Each row needs an empty disk, so the fixture is taken down and set up by hand. The
        // framework's own TearDown then pairs with the last SetUp.
        TearDown();
        SetUp();
        if (r.make)
            r.make(root);
        // Set for each row, true or false, so one row's denial does not carry over; the last row
        // leaves it off.
        dosfile_deny_new_files(r.deny_new);
        // Capturing starts before the open, because several rows fail there and print their line
        // at that point.
        testing::internal::CaptureStderr();
        dosfile_fail_writes_after(r.room);
        DFILE *f = dos_fopen(r.path, r.mode);
        // A null file is the right outcome for the rows refused at the open. The others get 100
        // bytes, more than the 0 or 10 they have room for, and must fail by the close.
        if (f) {
            dos_fputs(std::string(100, 'n').c_str(), f);
            EXPECT_EQ(EOF, dos_fclose(f)) << r.name;
        }
        dosfile_fail_writes_after(-1);
        // The whole captured text is compared, so a second message for the same failure fails the
        // row.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), host(r.host) + r.line + "\n") << r.name;
    }
}

// A replacement's temporary that a killed program left is known by its name, and the next
// replacement in that directory removes it; a live program's stays, and so does anything else.
TEST_F(DosFiles, AKilledProgramsTemporaryGoesAtTheNextReplacement) {
    write_file(host("hello4.bbs"), "old");
    // Finds entries that begin with a dot, the name and another dot; rfind with position 0 matches
    // at the start only.
    auto temps_of = [this](const std::string &name) {
        std::vector<std::string> found;
        for (const std::string &e : entries(""))
            if (e.rfind("." + name + ".", 0) == 0)
                found.push_back(e);
        return found;
    };
    // Writing at the same time, and still running.
    int go[2];
    // Holds the live child in the middle of its write until the parent sends a byte.
    ASSERT_EQ(pipe(go), 0);
    pid_t live = fork();
    if (live == 0) {
        // Without this the child would hold the write end itself, and its read would never see the
        // pipe close if the parent went away.
        close(go[1]);
        DFILE *f = dos_fopen("C:\\message.dat", "w");
        dos_fputs("live", f);
        dos_fflush(f);
        char c;
        // _exit skips the test framework and the fixture's cleanup, which belong to the parent.
        // Status 0 means that the byte came and the close succeeded.
        _exit(read(go[0], &c, 1) == 1 && dos_fclose(f) == 0 ? 0 : 1);
    }
    close(go[0]);
    // A failed ASSERT returns from the test early; this guard then kills and reaps the child,
    // which would otherwise be left behind.
    struct reaped {
        pid_t pid;
        ~reaped() {
            if (pid > 0 && kill(pid, SIGKILL) == 0)
                waitpid(pid, nullptr, 0);
        }
    } live_guard{live};
    // Waits up to a second (500 times 2 ms) for the child's temporary to appear.
    for (int i = 0; i < 500 && temps_of("message.dat").empty(); i++)
        usleep(2000);
    ASSERT_EQ(temps_of("message.dat").size(), 1u);
    // Killed in the middle of its write: the temporary stays behind.
    pid_t dead = fork();
    if (dead == 0) {
        DFILE *f = dos_fopen("C:\\HELLO4.BBS", "w");
        dos_fputs("half", f);
        dos_fflush(f);
        // Leaving without the close or any exit routine has the effect of a kill: the temporary
        // stays.
        _exit(0);
    }
    // Reaping matters as well as waiting, since an unreaped child keeps its process id in use.
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    std::vector<std::string> left = temps_of("hello4.bbs");
    ASSERT_EQ(left.size(), 1u);
    // Of the same shape but not a file, of another host, of an earlier version's shape.
    const std::string other_kind = left[0].substr(0, 1) + "x" + left[0].substr(std::strlen(".hello4.bbs"));
    mkdir(host(other_kind).c_str(), 0755);
    write_file(host(left[0] + "x"), "another host's");
    write_file(host(".hello4.bbs.Ab12Cd"), "an old random one");
    // Taken with the live child's temporary present, so the comparison below also shows that it
    // was left alone.
    std::vector<std::string> before = entries("");

    testing::internal::CaptureStderr();
    DFILE *f = dos_fopen("C:\\HELLO4.BBS", "w");
    ASSERT_NE(nullptr, f);
    dos_fputs("whole", f);
    EXPECT_EQ(0, dos_fclose(f));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              host(left[0]) + ": left by a program that was killed; removed\n");
    EXPECT_EQ("whole", read_file(host("hello4.bbs")));
    std::vector<std::string> after = before;
    after.erase(std::find(after.begin(), after.end(), left[0]));
    EXPECT_EQ(entries(""), after) << "only the killed program's temporary went";

    // Lets the live child go on to its close, after the other replacement has done its clearing.
    ASSERT_EQ(write(go[1], "x", 1), 1);
    close(go[1]);
    int status = 0;
    ASSERT_EQ(waitpid(live, &status, 0), live);
    // The child is already reaped, and its process id could be given to another process, so the
    // guard must no longer signal it.
    live_guard.pid = -1;
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the live program's temporary was still there to rename";
    EXPECT_EQ("live", read_file(host("message.dat")));
    EXPECT_TRUE(temps_of("message.dat").empty());
}

} // namespace

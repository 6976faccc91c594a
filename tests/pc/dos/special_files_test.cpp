// What is not a regular file in a file's place, and the write over in place where no new
// file may be made beside the old one.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <csignal>
#include <cstring>

#include "pc/dos/dosfile.h"
#include "tests/pc/dos/fixture.h"

namespace {

using SpecialFiles = DosDisk;

std::string read_all(DFILE *f) {
    std::string s;
    for (int c; (c = dos_fgetc(f)) != EOF;)
        s += (char)c;
    return s;
}

// A socket bound in the file system, left there for the test.
void make_socket(const std::string &path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof a.sun_path);
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(0, bind(fd, (sockaddr *)&a, sizeof a));
    close(fd);
}

// A FIFO nobody writes or reads, a socket, and a device are refused at once for reading and
// writing alike, never waited on; NUL takes what is written.
TEST_F(SpecialFiles, OnlyRegularFilesAreReadAndADeviceIsWritten) {
    ASSERT_EQ(0, mkfifo(host("fifo").c_str(), 0666));
    make_socket(host("sock"));
    ASSERT_EQ(0, symlink(host("fifo").c_str(), host("tofifo").c_str()));
    ASSERT_EQ(0, symlink("/dev/null", host("nul").c_str()));
    write_file(host("real.txt"), "text\r\n");
    ASSERT_EQ(0, symlink(host("real.txt").c_str(), host("link.txt").c_str()));
    struct {
        const char *path, *mode;
        bool opens;
    } cases[] = {
        {"C:\\FIFO", "r", false},    {"C:\\FIFO", "w", false},   {"C:\\FIFO", "a", false},
        {"C:\\TOFIFO", "r", false},  {"C:\\TOFIFO", "w", false}, {"C:\\SOCK", "r", false},
        {"C:\\SOCK", "w", false},    {"C:\\SOCK", "a", false},   {"C:\\NUL", "r", false},
        {"C:\\NUL", "w", true},      {"C:\\NUL", "a", true},     {"C:\\LINK.TXT", "r", true},
        {"C:\\REAL.TXT", "r", true},
    };
    auto start = std::chrono::steady_clock::now();
    for (const auto &c : cases) {
        DFILE *f = dos_fopen(c.path, c.mode);
        EXPECT_EQ(c.opens, f != nullptr) << c.path << " " << c.mode;
        if (!f)
            continue;
        if (c.mode[0] == 'r') {
            EXPECT_EQ("text\n", read_all(f)) << c.path;
        } else {
            EXPECT_EQ(0, dos_fputs("published\n", f));
        }
        EXPECT_EQ(0, dos_fclose(f)) << c.path << " " << c.mode;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "nothing blocked";
    EXPECT_EQ((std::vector<std::string>{"fifo", "link.txt", "nul", "real.txt", "sock", "tofifo"}),
              entries(""))
        << "no new file was left beside any of them";
}

// Where no new file may be made, the content replaces the old one whole at the close: a
// shorter one cuts the old length, and a disk too full for it keeps the old file.
TEST_F(SpecialFiles, AFileWrittenOverInPlaceIsNeverTorn) {
    dosfile_deny_new_files(true);
    write_file(host("hello4.bbs"), std::string(5000, 'o'));
    DFILE *f = dos_fopen("C:\\HELLO4.BBS", "w");
    ASSERT_NE(nullptr, f);
    std::string fresh(6000, 'n');
    dos_fwrite(fresh.data(), 1, fresh.size(), f);
    EXPECT_EQ(std::string(5000, 'o'), read_file(host("hello4.bbs"))) << "nothing touched before the close";
    EXPECT_EQ(0, dos_fclose(f));
    EXPECT_EQ(fresh, read_file(host("hello4.bbs")));

    f = dos_fopen("C:\\HELLO4.BBS", "w");
    ASSERT_NE(nullptr, f);
    dos_fputs("short\n", f);
    EXPECT_EQ(0, dos_fclose(f));
    EXPECT_EQ("short\r\n", read_file(host("hello4.bbs")));

    dosfile_fail_writes_after(100);
    f = dos_fopen("C:\\HELLO4.BBS", "w");
    ASSERT_NE(nullptr, f);
    dos_fwrite(fresh.data(), 1, fresh.size(), f);
    EXPECT_EQ(EOF, dos_fclose(f));
    EXPECT_EQ("short\r\n", read_file(host("hello4.bbs"))) << "no room: the old file is kept";
    EXPECT_EQ(std::vector<std::string>{"hello4.bbs"}, entries(""));
}

// The program's end while such a file is open writes nothing of it.
TEST_F(SpecialFiles, AnEndBeforeTheCloseLeavesTheFileInPlaceUntouched) {
    dosfile_deny_new_files(true);
    write_file(host("message.dat"), "old quote\r\n");
    DFILE *f = dos_fopen("C:\\MESSAGE.DAT", "w");
    ASSERT_NE(nullptr, f);
    dos_fputs("a new quote that never got its close\n", f);
    dos_fflush(nullptr);
    EXPECT_EQ("old quote\r\n", read_file(host("message.dat"))) << "a flush keeps it in memory";
    dosfile_close_all();
    EXPECT_EQ("old quote\r\n", read_file(host("message.dat")));
}

} // namespace

// DOS names on the host: drive letters, separators, case, relative paths, and the
// current drive and directory.
#include <unistd.h>

#include <climits>
#include <cstring>

#include "pc/base/settings.h"
#include "pc/dos/dos.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/dospath.h"
#include "tests/pc/dos/fixture.h"

namespace {

// Builds a small directory tree with mixed-case names below the fixture's root, which serves as
// C:, and checks how DOS names reach it. Name mapping is tested on its own through resolve(), then
// through opening, access checks, attributes and directory changes. The host's working directory
// and pc_config.drive are state shared by the whole process: a test that changes either directly
// calls dos_reset() before it asks DOS again.
struct path_case {
    const char *rule;
    const char *dos;
    const char *expect; // below the disk's root; nullptr: can't be mapped
};

// Door holds two files whose names differ only in case, so the tree needs a host file system that
// tells case apart.
class DosPaths : public DosDisk {
protected:
    void SetUp() override {
        DosDisk::SetUp();
        mkdir_p("bbs/node1");
        mkdir_p("Door");
        write_file(host("bbs/node1/door.sys"), "x");
        write_file(host("Door/Msg.dat"), "mixed");
        write_file(host("Door/MSG.DAT"), "upper");
    }
    // Gives the host path with the root cut off but its leading slash kept, so C:\BBS becomes /bbs
    // and the root itself becomes /. A path that lands outside the root comes back whole and shows
    // up in the failure message.
    std::string resolve(const char *dos) {
        char out[PATH_MAX];
        if (!dos_host_path(dos, out, sizeof out))
            return "<unmapped>";
        std::string s = out;
        if (s == root)
            return "/";
        // The slash is part of the comparison so that a sibling directory whose name merely begins
        // with the root's name is not cut.
        if (s.compare(0, root.size() + 1, root + "/") == 0)
            s = s.substr(root.size());
        return s;
    }
};

TEST_F(DosPaths, ResolvesByRule) {
    // The relative cases below start from here.
    ASSERT_EQ(0, dos_chdir("C:\\BBS"));
    // Two worked cases: msg.DAT matches neither file exactly, and MSG.DAT wins over Msg.dat
    // because S sorts before s in byte order. From \BBS the first dot-dot reaches the root and the
    // other two stay there, so ..\..\..\BBS is /bbs.
    const path_case cases[] = {
        {"case folding", "C:\\BBS\\NODE1\\DOOR.SYS", "/bbs/node1/door.sys"},
        {"case folding", "c:\\bbs\\Node1\\Door.Sys", "/bbs/node1/door.sys"},
        {"exact name first", "C:\\DOOR\\Msg.dat", "/Door/Msg.dat"},
        {"first match in byte order", "C:\\DOOR\\msg.DAT", "/Door/MSG.DAT"},
        {"slash and backslash", "/BBS/NODE1/\\DOOR.SYS", "/bbs/node1/door.sys"},
        {"runs of separators", "C:\\\\BBS//\\NODE1\\\\\\DOOR.SYS", "/bbs/node1/door.sys"},
        {"trailing separator", "C:\\BBS\\NODE1\\", "/bbs/node1"},
        {"root", "C:\\", "/"},
        {"relative to the current directory", "NODE1\\DOOR.SYS", "/bbs/node1/door.sys"},
        {"relative with the drive", "C:NODE1\\DOOR.SYS", "/bbs/node1/door.sys"},
        {"dot and dot-dot", ".\\NODE1\\..\\NODE1\\.\\DOOR.SYS", "/bbs/node1/door.sys"},
        {"dot-dot stops at the root", "..\\..\\..\\BBS", "/bbs"},
        {"a new name as written", "C:\\BBS\\NewFile.Txt", "/bbs/NewFile.Txt"},
        {"a missing component keeps the rest", "C:\\BBS\\NEW\\NODE1", "/bbs/NEW/NODE1"},
        {"names not cut to 8.3", "C:\\BBS\\ALONGFILENAME.TEXT", "/bbs/ALONGFILENAME.TEXT"},
        {"a drive without a directory", "D:\\BBS", nullptr},
    };
    for (const path_case &c : cases)
        EXPECT_EQ(c.expect ? c.expect : "<unmapped>", resolve(c.dos)) << c.rule << ": " << c.dos;
}

TEST_F(DosPaths, FilesOpenThroughDosNames) {
    DFILE *f = dos_fopen("/BBS/NODE1/\\DOOR.SYS", "r");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ('x', dos_fgetc(f));
    dos_fclose(f);
    EXPECT_EQ(0, dos_access("c:\\bbs\\node1\\DOOR.SYS"));
    EXPECT_EQ(-1, dos_access("C:\\BBS\\NODE2\\DOOR.SYS"));
    EXPECT_EQ(-1, dos_access("D:\\DOOR.SYS"));
    EXPECT_EQ(nullptr, dos_fopen("D:\\NEW.TXT", "w"));
    EXPECT_EQ(nullptr, dos_fopen("C:\\BBS", "r")) << "a directory is no file";
}

TEST_F(DosPaths, CurrentDirectoryFollowsTheHost) {
    // The host's working directory lies under no drive: DOS can't name it, relative names
    // still work from it.
    ASSERT_EQ(0, chdir(host("bbs").c_str()));
    dos_reset();
    char dir[80];
    // Drives count from 0 here, so 2 is C:. dos_getcurdir counts from 1, with 0 for the current
    // drive, so there C: is 3.
    EXPECT_EQ(2, dos_getdisk());
    EXPECT_EQ(0, dos_getcurdir(0, dir, sizeof dir));
    EXPECT_STREQ("bbs", dir);

    ASSERT_EQ(0, chdir("/"));
    // C: is narrowed to bbs while the host stands in /, which leaves the working directory outside
    // it.
    pc_config.drive[2] = root + "/bbs";
    dos_reset();
    EXPECT_EQ(-1, dos_getcurdir(0, dir, sizeof dir));
    pc_config.drive[2] = root;
    ASSERT_EQ(0, chdir(host("bbs/node1").c_str()));
    dos_reset();
    EXPECT_EQ(0, dos_getcurdir(3, dir, sizeof dir));
    EXPECT_STREQ("bbs\\node1", dir);

    EXPECT_EQ(0, dos_chdir("\\DOOR"));
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    EXPECT_EQ(host("Door"), cwd) << "the host follows DOS";
    EXPECT_EQ(0, dos_getcurdir(0, dir, sizeof dir));
    // The name comes back in the host's spelling, not as it was typed.
    EXPECT_STREQ("Door", dir);
    EXPECT_EQ(-1, dos_chdir("\\NOWHERE"));
    EXPECT_EQ(-1, dos_chdir("\\BBS\\NODE1\\DOOR.SYS")) << "a file is no directory";
    // Four letters and the terminating NUL need five bytes.
    EXPECT_EQ(0, dos_getcurdir(0, dir, 5)) << "room for Door";
    EXPECT_EQ(-1, dos_getcurdir(0, dir, 4)) << "no room for Door";
}

TEST_F(DosPaths, DrivesKeepTheirOwnDirectories) {
    mkdir_p("d/sub");
    pc_config.drive[3] = host("d");
    dos_reset();
    EXPECT_EQ(0, dos_chdir("D:\\SUB")) << "another drive's directory, the current drive stays";
    EXPECT_EQ(2, dos_getdisk());
    char dir[80];
    EXPECT_EQ(0, dos_getcurdir(4, dir, sizeof dir));
    EXPECT_STREQ("sub", dir);
    dos_setdisk(3);
    EXPECT_EQ(3, dos_getdisk());
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // The host moves into D:'s remembered directory only now that D: is the current drive.
    EXPECT_EQ(host("d/sub"), cwd);
    dos_setdisk(7); // H: has no directory
    EXPECT_EQ(3, dos_getdisk());
    EXPECT_EQ(-1, dos_getcurdir(8, dir, sizeof dir));
}

TEST_F(DosPaths, FileAttributesTellADirectory) {
    const struct {
        const char *dos;
        int result;
        unsigned attrib;
    } cases[] = {
        {"C:\\BBS\\NODE1\\DOOR.SYS", 0, 0},
        {"c:/bbs/node1", 0, FA_DIREC},
        {"C:\\BBS\\NODE1\\", 0, FA_DIREC},
        {"C:\\", 0, FA_DIREC},
        {"C:\\BBS\\NODE1\\NOSUCH.SYS", -1, 99},
        {"C:\\NOSUCH\\DOOR.SYS", -1, 99},
        {"", -1, 99},
    };
    for (const auto &c : cases) {
        // A value no case expects on success: finding 99 afterwards proves that a failed call left
        // the variable alone.
        unsigned attrib = 99;
        EXPECT_EQ(dos_getfileattr(c.dos, &attrib), c.result) << c.dos;
        EXPECT_EQ(attrib, c.attrib) << c.dos;
    }
}

} // namespace

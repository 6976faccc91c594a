// PCBoard: the PCBOARD.SYS record and the caller's own record of USERS, byte by byte.
#include "callsetup.h"

#include "kit/dropfile.h"
#include "pc/dos/rtlib.h"

namespace {

// Both files are held as strings that a test changes byte by byte before read() writes them out
// and runs TDReadPCBoard. USERS has three records of 400 bytes, and the fixture's caller owns the
// second, hence the offsets of 400 + n in the tests.
class PCBoard : public CallSetup {
protected:
    void SetUp() override {
        CallSetup::SetUp();
        sys = read_file(FIXTURES "pcb/PCBOARD.SYS");
        users = read_file(FIXTURES "pcb/USERS");
        ASSERT_EQ(sys.size(), 128u);
        ASSERT_EQ(users.size(), 1200u);
        // The closing backslash is needed: the file names are put directly behind this path, as
        // the error messages show.
        rt_strlcpy(doorfilepath, "C:\\NODE\\", sizeof doorfilepath);
    }
    outcome read() {
        write("NODE/PCBOARD.SYS", sys);
        write("NODE/USERS", users);
        return run(TDReadPCBoard);
    }
    // Overwrites as many bytes as it is given, so later offsets stay put. The bytes must fit
    // inside the record, or the string would grow.
    void put(std::string &record, size_t offset, const std::string &bytes) {
        record.replace(offset, bytes.size(), bytes);
    }
    // The record number is a 16-bit word at offset 23, low byte first: 2 becomes 02 00 and 65535
    // becomes FF FF.
    void user_number(uint16_t n) { put(sys, 23, std::string{(char)(n & 0xFF), (char)(n >> 8)}); }

    std::string sys, users;
};

TEST_F(PCBoard, FixtureReadsTheCallersOwnRecord) {
    outcome o = read();
    ASSERT_EQ(o.code, -1) << o.out;
    EXPECT_EQ(TDSerialPort, 2);
    EXPECT_EQ(TDBaudRate, 9600);
    EXPECT_STREQ(TDUserName, "MARY SMITH");
    EXPECT_STREQ(TDAlias, "MARY SMITH");
    EXPECT_EQ(TDAnsiColor, 1);
    EXPECT_EQ(TDMinutesLeft, 75);
    EXPECT_EQ(TDNode, 5);
    EXPECT_STREQ(TDCityState, "BOSTON, MA");
    EXPECT_STREQ(TDPhoneNumber, "617-555-0123");
    EXPECT_EQ(TDSecurityLevel, 110);
    EXPECT_EQ(TDErrorCorrecting, 0);
}

// Record n starts at (n - 1) * 400 and must be there in full. Number 3 needs bytes 800 to 1199, so
// a file of 1000 bytes fails although the record starts inside it. Numbers without a whole record,
// 0 included, get the first record and no error.
TEST_F(PCBoard, WhichUsersRecord) {
    const struct {
        const char *name;
        uint16_t number;
        size_t users_size;
        const char *city;
    } cases[] = {
        {"record 1", 1, 1200, "FIRST RECORD"},
        {"record 3, the last", 3, 1200, "THIRD"},
        {"0 falls back to the first", 0, 1200, "FIRST RECORD"},
        {"past the end falls back", 4, 1200, "FIRST RECORD"},
        {"the top number falls back", 65535, 1200, "FIRST RECORD"},
        {"a cut last record falls back", 3, 1000, "FIRST RECORD"},
        {"one record only", 2, 400, "FIRST RECORD"},
    };
    // The cut below replaces users, so each row starts again from the full file.
    const std::string whole = users;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        user_number(c.number);
        users = whole.substr(0, c.users_size);
        outcome o = read();
        ASSERT_EQ(o.code, -1) << o.out;
        EXPECT_STREQ(TDCityState, c.city);
    }
}

// Each row changes one field and reads its variable back through a function, which lets one table
// cover variables of different types. Minutes 2C 01 are 0x012C = 300. The port is its signed byte
// less '0', so 80h gives -128 - 48 = -176. Security C8h stays 200 because that byte is unsigned. A
// lower-case y does not turn colour on.
TEST_F(PCBoard, FieldDecoding) {
    const struct {
        const char *name;
        size_t offset;
        std::string bytes;
        bool in_users;
        long (*field)(void);
        long expected;
    } cases[] = {
        {"speed Local", 18, "Local", false, [] { return (long)TDBaudRate; }, 0},
        {"speed blank-led", 18, " 2400", false, [] { return (long)TDBaudRate; }, 2400},
        {"speed 38400", 18, "38400", false, [] { return (long)TDBaudRate; }, 38400},
        {"ansi N", 11, "N", false, [] { return (long)TDAnsiColor; }, 0},
        {"ansi y", 11, "y", false, [] { return (long)TDAnsiColor; }, 0},
        {"minutes are signed", 109, "\xff\xff", false, [] { return (long)TDMinutesLeft; }, -1},
        {"minutes low byte first", 109, std::string("\x2c\x01"), false, [] { return (long)TDMinutesLeft; },
         300},
        {"node byte is signed", 111, "\xfe", false, [] { return (long)TDNode; }, -2},
        {"node is the byte, not a digit", 111, "7", false, [] { return (long)TDNode; }, '7'},
        {"port digit 1", 125, "1", false, [] { return (long)TDSerialPort; }, 1},
        {"port byte is signed", 125, "\x80", false, [] { return (long)TDSerialPort; }, -128 - '0'},
        {"security is unsigned", 400 + 107, "\xc8", true, [] { return (long)TDSecurityLevel; }, 200},
    };
    const std::string sys0 = sys, users0 = users;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both records are restored first, otherwise the change of one row would still be there in
        // the next.
        sys = sys0;
        users = users0;
        put(c.in_users ? users : sys, c.offset, c.bytes);
        outcome o = read();
        ASSERT_EQ(o.code, -1) << o.out;
        EXPECT_EQ(c.field(), c.expected);
    }
}

TEST_F(PCBoard, TextFieldsAppendEveryByteAndAreTrimmed) {
    // The lengths are given because a plain literal would end at its first zero byte. A zero
    // inside a field adds nothing and does not end it, so MA, 0, RY joins to MARY; the two blanks
    // in the middle survive the trimming. The blanks added here fill the field to its 25 bytes.
    put(sys, 84, std::string("  MA\0RY  SMITH", 14) + std::string(11, ' '));
    put(users, 400 + 25, std::string("\0\0SALEM", 7) + std::string(17, ' '));
    put(users, 400 + 61, std::string(13, ' '));
    outcome o = read();
    ASSERT_EQ(o.code, -1) << o.out;
    EXPECT_STREQ(TDUserName, "MARY  SMITH");
    EXPECT_STREQ(TDCityState, "SALEM");
    EXPECT_STREQ(TDPhoneNumber, "");
}

// Each short file lacks a single byte of the least it needs, 128 for PCBOARD.SYS and one 400-byte
// record for USERS. Too short and missing have different messages, but both end the program with
// code 1.
TEST_F(PCBoard, Errors) {
    const struct {
        const char *name;
        size_t sys_size, users_size;
        bool users_there;
        std::string out;
    } cases[] = {
        {"PCBOARD.SYS short", 127, 1200, true, "\xfe Error reading file: C:\\NODE\\PCBOARD.SYS!\r\n\a\a"},
        {"USERS short", 128, 399, true, "\xfe Error reading file: C:\\NODE\\USERS!\r\n\a\a"},
        {"USERS empty", 128, 0, true, "\xfe Error reading file: C:\\NODE\\USERS!\r\n\a\a"},
        {"USERS missing", 128, 0, false, "\xfe ERROR: C:\\NODE\\USERS not found!\a\a\r\n"},
    };
    const std::string sys0 = sys, users0 = users;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Written here and not through read(), which would create USERS in every row.
        write("NODE/PCBOARD.SYS", sys0.substr(0, c.sys_size));
        // The file of the row before has to go, or the missing case would find it.
        unlink((dir + "/NODE/USERS").c_str());
        if (c.users_there)
            write("NODE/USERS", users0.substr(0, c.users_size));
        outcome o = run(TDReadPCBoard);
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(o.out, c.out);
    }
    // USERS is gone too after the last row, so this message also shows that PCBOARD.SYS is looked
    // for first.
    unlink((dir + "/NODE/PCBOARD.SYS").c_str());
    outcome o = run(TDReadPCBoard);
    EXPECT_EQ(o.out, "\xfe ERROR: C:\\NODE\\PCBOARD.SYS not found!\a\a\r\n");
}

} // namespace

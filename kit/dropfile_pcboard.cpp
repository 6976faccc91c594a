// PCBoard's drop file: the 128-byte PCBOARD.SYS record and the caller's 400-byte record of
// USERS, decoded byte by byte.
#include "kit/dropfile.h"

#include "kit/callrec.h"
#include "kit/lowlevel.h"
#include "kit/readers.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/rtlib.h"

#include <cstring>

// Offsets in PCBOARD.SYS
#define PCB_ANSI        11 // 'Y' for a colour caller
#define PCB_SPEED       18 // 5 characters, "Local" for a local call
#define PCB_SPEED_LEN   5
#define PCB_USER_NUMBER 23 // the caller's record in USERS, little-endian, from 1
#define PCB_NAME        84
#define PCB_NAME_LEN    25
#define PCB_MINUTES     109 // signed, little-endian
#define PCB_NODE        111 // a signed byte
#define PCB_PORT        125 // the port's digit

// Offsets in a USERS record
#define USER_CITY      25
#define USER_CITY_LEN  24
#define USER_PHONE     61
#define USER_PHONE_LEN 13
#define USER_SECURITY  107

// Appends the bytes one at a time: a zero byte adds nothing, the bytes after it still count.
static void append_bytes(char *field, const uint8_t *bytes, int n) {
    field[0] = '\0';
    for (int i = 0; i < n; ++i)
        StrChar(field, bytes[i]);
    TDTrim(field);
}

static void read_sys(uint8_t *sys) {
    DFILE *f = td_open_drop(td_drop_name("PCBOARD.SYS"), "rb");
    size_t got = dos_fread(sys, 1, PCB_SYS_SIZE, f);
    dos_fclose(f);
    if (got < PCB_SYS_SIZE)
        td_fatal("\376 Error reading file: %s!\n\a\a", gfilename);
}

// USERS holds every caller of the BBS; PCBOARD.SYS names the caller's own record. A number
// of 0, or one past the end of the file, falls back to the first record.
static void read_user(uint16_t number, uint8_t *user) {
    DFILE *f = td_open_drop("USERS", "rb");
    size_t got = dos_fread(user, 1, PCB_USER_SIZE, f);
    if (got < PCB_USER_SIZE) {
        dos_fclose(f);
        td_fatal("\376 Error reading file: %s!\n\a\a", gfilename);
    }
    uint8_t record[PCB_USER_SIZE];
    for (long n = 2; n <= number; ++n) {
        if (dos_fread(record, 1, PCB_USER_SIZE, f) < PCB_USER_SIZE)
            break;
        if (n == number)
            std::memcpy(user, record, PCB_USER_SIZE);
    }
    dos_fclose(f);
}

void TDReadPCBoard(void) {
    uint8_t sys[PCB_SYS_SIZE];
    uint8_t user[PCB_USER_SIZE];
    read_sys(sys);
    read_user((uint16_t)(sys[PCB_USER_NUMBER] | sys[PCB_USER_NUMBER + 1] << 8), user);

    TDSerialPort = (int16_t)((int8_t)sys[PCB_PORT] - '0');
    append_bytes(gline, sys + PCB_SPEED, PCB_SPEED_LEN);
    TDBaudRate = rt_atol(gline);
    append_bytes(TDUserName, sys + PCB_NAME, PCB_NAME_LEN);
    append_bytes(TDCityState, user + USER_CITY, USER_CITY_LEN);
    TDAnsiColor = sys[PCB_ANSI] == 'Y' ? 1 : 0;
    TDSecurityLevel = user[USER_SECURITY];
    TDMinutesLeft = (int16_t)(uint16_t)(sys[PCB_MINUTES] | sys[PCB_MINUTES + 1] << 8);
    append_bytes(TDPhoneNumber, user + USER_PHONE, USER_PHONE_LEN);
    TDNode = (int8_t)sys[PCB_NODE];
    td_copy(TDAlias, TDUserName, sizeof TDAlias);
}

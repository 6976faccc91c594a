// The line-oriented drop files. Each named line is stored as soon as it has been read;
// the last line a reader names is the shortest the file may be.
#include "kit/dropfile.h"

#include "kit/callrec.h"
#include "kit/readers.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/rtlib.h"

#include <cstring>

// The length test keeps line + 3 inside the string: "COM" has exactly three characters, so the
// number is read from its terminator, while "CO" would start beyond it.
int16_t td_port_after3(const char *line) {
    if (std::strlen(line) < 3)
        return 0;
    return rt_atoi(line + 3);
}

// Drop files can give more minutes than TDMinutesLeft holds. 40000 is held at 32767 here; a plain
// cast would wrap it to -25536, which the watchdog takes as time used up.
int16_t td_minutes_saturate(int32_t minutes) {
    if (minutes > INT16_MAX)
        return INT16_MAX;
    if (minutes < INT16_MIN)
        return INT16_MIN;
    return (int16_t)minutes;
}

// CALLINFO.BBS writes a code instead of a speed. For a code outside 0 to 5 the caller gets back
// what it passed as unchanged, so TDReadCallinfo keeps the TDBaudRate it had before.
int32_t td_callinfo_speed(int16_t code, int32_t unchanged) {
    switch (code) {
    case 0: return 2400;
    case 1: return 300;
    case 2: return 1200;
    case 3: return 9600;
    case 4: return 19200;
    case 5: return 0; // a local call
    default: return unchanged;
    }
}

int16_t td_door32_port(int16_t comm_type) { return comm_type == 1 || comm_type == 2 ? 1 : 0; }

// Speed 0 means a local call to the rest of the kit, which then skips the comm port and the
// carrier test. So type 0 with 57600 gives 0, and type 2 with 0 gives 38400 rather than passing
// for local.
int32_t td_door32_speed(int16_t comm_type, int32_t speed) {
    if (td_door32_port(comm_type) == 0)
        return 0;
    // Many BBSes write 0 for a telnet caller; the call is remote all the same.
    return speed > 0 ? speed : 38400;
}

int16_t td_door32_ansi(int16_t emulation) {
    return emulation == 1 || emulation == 3 || emulation == 4 ? 1 : 0;
}

// The full path goes into gfilename before either test, so that both messages, and a later read
// error in the PCBoard reader, name the file concerned. The result is never null, because td_fatal
// ends the program.
DFILE *td_open_drop(const char *name, const char *mode) {
    td_copy(gfilename, doorfilepath, sizeof gfilename);
    rt_strlcat(gfilename, name, sizeof gfilename);
    if (!TDFileExists(gfilename))
        td_fatal("\376 ERROR: %s not found!\a\a\n", gfilename);
    DFILE *f = dos_fopen(gfilename, mode);
    if (!f)
        td_fatal("\376 ERROR opening file: %s!\a\a\n", gfilename);
    return f;
}

const char *td_drop_name(const char *usual) { return doorfilename[0] ? doorfilename : usual; }

// Builds the path in its own buffer, so probing for names leaves gfilename alone.
static bool drop_file_exists(const char *name) {
    char path[TD_LINE];
    td_copy(path, doorfilepath, sizeof path);
    rt_strlcat(path, name, sizeof path);
    return TDFileExists(path) != 0;
}

// The result may point into the static found, which outlives the call; the next search can
// overwrite it.
const char *td_dorinfo_name(void) {
    static const char numbers[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static char found[] = "DORINFO?.DEF";
    // With a configured file name the search is pointless: open_text passes this result through
    // td_drop_name, which prefers doorfilename.
    if (doorfilename[0] || drop_file_exists("DORINFO1.DEF"))
        return "DORINFO1.DEF";
    // Names are found without regard to case, so each letter is tried once.
    char name[] = "DORINFO?.DEF";
    int count = 0;
    for (const char *n = numbers; *n; ++n) {
        // Index 7 is the question mark in the pattern.
        name[7] = *n;
        if (drop_file_exists(name)) {
            rt_strlcpy(found, name, sizeof found);
            ++count;
        }
    }
    // With DORINFO2.DEF and DORINFO3.DEF both present the count is 2 and nothing tells which one
    // belongs to this node, so the usual name is returned and td_open_drop ends the program with
    // its not-found message.
    return count == 1 ? found : "DORINFO1.DEF";
}

// Stores the current line, which TDNextLine leaves in gline. The field must have room for TD_TEXT
// bytes, as the size is not taken from the field itself.
static void text(char *field) { td_copy(field, gline, TD_TEXT); }

static int16_t number16(void) { return rt_atoi(gline); }

// The whole line must match, case included: "GR" counts, "gr" or "GR " does not.
static bool word_is(const char *word) { return std::strcmp(gline, word) == 0; }

// Reads the line as a 32-bit number first, so that the clamp sees the true value.
static void minutes(void) { TDMinutesLeft = td_minutes_saturate(rt_atol(gline)); }

// TDNextLine reads from the shared gfile, so this comes before the first line is asked for, and
// close_text after the last.
static void open_text(const char *name) { gfile = td_open_drop(td_drop_name(name), "r"); }

static void close_text(void) {
    dos_fclose(gfile);
    gfile = nullptr;
}

void TDReadDoorSys(void) {
    open_text("DOOR.SYS");
    for (int line = 1; line <= 36; ++line) {
        TDNextLine();
        switch (line) {
        case 1: TDSerialPort = td_port_after3(gline); break;
        // A BBS marks a local call with port 0, whatever speed it writes.
        case 2: TDBaudRate = TDSerialPort != 0 ? rt_atol(gline) : 0; break;
        case 4: TDNode = number16(); break;
        case 10: text(TDUserName); break;
        case 11: text(TDCityState); break;
        case 12: text(TDPhoneNumber); break;
        case 15: TDSecurityLevel = number16(); break;
        case 19: minutes(); break;
        case 20: TDAnsiColor = word_is("GR"); break;
        case 36: text(TDAlias); break;
        }
    }
    close_text();
}

void TDReadDorinfo(void) {
    open_text(td_dorinfo_name());
    for (int line = 1; line <= 12; ++line) {
        TDNextLine();
        switch (line) {
        case 4: TDSerialPort = td_port_after3(gline); break;
        case 5: TDBaudRate = rt_atol(gline); break;
        case 7: text(TDUserName); break;
        case 8:
            rt_strlcat(TDUserName, " ", sizeof TDUserName);
            rt_strlcat(TDUserName, gline, sizeof TDUserName);
            break;
        case 9: text(TDCityState); break;
        case 10: TDAnsiColor = word_is("1"); break;
        case 11: TDSecurityLevel = number16(); break;
        case 12: minutes(); break;
        }
    }
    td_copy(TDAlias, TDUserName, sizeof TDAlias);
    close_text();
}

void TDReadCallinfo(void) {
    open_text("CALLINFO.BBS");
    for (int line = 1; line <= 35; ++line) {
        TDNextLine();
        switch (line) {
        case 1: text(TDUserName); break;
        case 2: TDBaudRate = td_callinfo_speed(number16(), TDBaudRate); break;
        case 3: text(TDCityState); break;
        case 4: TDSecurityLevel = number16(); break;
        case 5: minutes(); break;
        case 6: TDAnsiColor = word_is("COLOR"); break;
        case 17: text(TDPhoneNumber); break;
        case 29: TDSerialPort = td_port_after3(gline); break;
        // The flag is only ever raised here; any other text leaves TDErrorCorrecting as it was.
        // The SFDOORS.DAT and TRIBBS.SYS readers do the same.
        case 33:
            if (word_is("MNP/ARQ Connection"))
                TDErrorCorrecting = 1;
            break;
        case 35: TDNode = number16(); break;
        }
    }
    td_copy(TDAlias, TDUserName, sizeof TDAlias);
    close_text();
}

void TDReadSFDoors(void) {
    open_text("SFDOORS.DAT");
    for (int line = 1; line <= 24; ++line) {
        TDNextLine();
        switch (line) {
        case 2: text(TDUserName); break;
        case 5: TDBaudRate = rt_atol(gline); break;
        case 6: TDSerialPort = number16(); break;
        case 7: minutes(); break;
        case 10: TDAnsiColor = word_is("TRUE"); break;
        case 11: TDSecurityLevel = number16(); break;
        case 21:
            if (word_is("TRUE"))
                TDErrorCorrecting = 1;
            break;
        case 24: TDNode = number16(); break;
        }
    }
    td_copy(TDAlias, TDUserName, sizeof TDAlias);
    close_text();
}

void TDReadChain(void) {
    open_text("CHAIN.TXT");
    for (int line = 1; line <= 21; ++line) {
        TDNextLine();
        switch (line) {
        case 2: text(TDAlias); break;
        case 3: text(TDUserName); break;
        case 11: TDSecurityLevel = number16(); break;
        case 14: TDAnsiColor = word_is("1"); break;
        // Seconds left, as a 32-bit number: a 16-bit one would wrap past 32767 seconds.
        case 16: TDMinutesLeft = td_minutes_saturate(rt_atol(gline) / 60); break;
        case 20: TDBaudRate = rt_atol(gline); break;
        case 21: TDSerialPort = number16(); break;
        }
    }
    close_text();
}

void TDReadTriBBS(void) {
    open_text("TRIBBS.SYS");
    for (int line = 1; line <= 19; ++line) {
        TDNextLine();
        switch (line) {
        case 2: text(TDUserName); break;
        case 4: TDSecurityLevel = number16(); break;
        case 6: TDAnsiColor = word_is("Y"); break;
        case 7: minutes(); break;
        case 8: text(TDPhoneNumber); break;
        case 11: TDNode = number16(); break;
        case 12: TDSerialPort = number16(); break;
        case 13: TDBaudRate = rt_atol(gline); break;
        case 16:
            if (word_is("Y"))
                TDErrorCorrecting = 1;
            break;
        case 19: text(TDAlias); break;
        }
    }
    close_text();
}

// The BBS's software (line 4) and the caller's record number (line 5) are not kept; the
// handle on line 2 is the machine's business (PC_COM1).
void TDReadDoor32(void) {
    open_text("DOOR32.SYS");
    int16_t comm_type = 0;
    for (int line = 1; line <= 11; ++line) {
        TDNextLine();
        switch (line) {
        case 1:
            comm_type = number16();
            TDSerialPort = td_door32_port(comm_type);
            break;
        case 3: TDBaudRate = td_door32_speed(comm_type, rt_atol(gline)); break;
        case 6: text(TDUserName); break;
        case 7: text(TDAlias); break;
        case 8: TDSecurityLevel = number16(); break;
        case 9: minutes(); break;
        case 10: TDAnsiColor = td_door32_ansi(number16()); break;
        case 11: TDNode = number16(); break;
        }
    }
    close_text();
}

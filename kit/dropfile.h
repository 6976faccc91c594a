// The drop-file readers, one for each BBS type of the door configuration.
#ifndef KIT_DROPFILE_H
#define KIT_DROPFILE_H

#include <cstdint>

struct DFILE;

#define PCB_SYS_SIZE  128 // the PCBOARD.SYS record
#define PCB_USER_SIZE 400 // one record of USERS

void TDReadDoorSys(void);
void TDReadPCBoard(void);
void TDReadSFDoors(void);
void TDReadDorinfo(void);
void TDReadCallinfo(void);
void TDReadTriBBS(void);
void TDReadChain(void);
void TDReadDoor32(void);

// Pure conversions of one drop-file line, shared by the readers.
int16_t td_port_after3(const char *line);     // "COM2" gives 2; shorter lines give 0
int16_t td_minutes_saturate(int32_t minutes); // clamps into -32768..32767
int32_t td_callinfo_speed(int16_t code, int32_t unchanged);
// DOOR32.SYS: comm types 1 (serial) and 2 (telnet) are a remote caller on port 1, any other
// a local call (port 0, speed 0); a remote speed that is not positive counts as 38400.
// Emulations 1, 3 and 4 take ANSI.
int16_t td_door32_port(int16_t comm_type);
int32_t td_door32_speed(int16_t comm_type, int32_t speed);
int16_t td_door32_ansi(int16_t emulation);

// Names doorfilepath + name in gfilename and opens it (mode "r" or "rb"); ends the program
// with the not-found or the opening message when it can't.
DFILE *td_open_drop(const char *name, const char *mode);
// The name of the drop file itself: the one line 2 of the configuration named, else usual.
const char *td_drop_name(const char *usual);
// The name of the DORINFO file in doorfilepath: DORINFO1.DEF, or, when that is missing and
// the BBS numbered the one file by its node, the only DORINFOn.DEF (n a digit or letter).
const char *td_dorinfo_name(void);

#endif

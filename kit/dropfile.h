// The drop-file readers of the seven BBS packages.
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

// Pure conversions of one drop-file line, shared by the readers.
int16_t td_port_after3(const char *line);     // "COM2" gives 2; shorter lines give 0
int16_t td_minutes_saturate(int32_t minutes); // clamps into -32768..32767
int32_t td_callinfo_speed(int16_t code, int32_t unchanged);

// Names doorfilepath + name in gfilename and opens it (mode "r" or "rb"); ends the program
// with the not-found or the opening message when it can't.
DFILE *td_open_drop(const char *name, const char *mode);

#endif

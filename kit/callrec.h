// The call record: everything the kit knows about the current call, filled once by
// TDInitialize (startup.h).
#ifndef KIT_CALLREC_H
#define KIT_CALLREC_H

#include <cstdint>

struct DFILE;

#define TD_TEXT 81  // text fields: 80 characters and a terminator
#define TD_LINE 256 // gfilename, gline

// Caller and BBS data
extern char TDUserName[TD_TEXT];
extern char TDUserFirstName[TD_TEXT];
extern char TDDoorName[TD_TEXT];
extern char TDCityState[TD_TEXT];
extern char TDPhoneNumber[TD_TEXT];
extern char TDBBSName[TD_TEXT];
extern char TDSysopName[TD_TEXT];
extern char TDAlias[TD_TEXT];
extern int16_t TDAnsiColor; // 1: the caller's terminal takes ANSI
extern int16_t TDSecurityLevel;
extern int16_t TDMinutesLeft; // minutes allowed, counted from logon
extern int16_t TDNode;
extern int16_t TDErrorCorrecting;

// Connection data
extern int32_t TDBaudRate; // 0: a local call, no serial traffic at all
extern int32_t TDLockedBaudRate;
extern int16_t TDSerialPort;     // 1-4; anything else opens no port
extern int16_t TDNonStandardIRQ; // 0: the port's standard line
extern int16_t TDFOSSIL;
extern int16_t port_open;

// Kit switches and bookkeeping
extern void (*TDDropToDOS)(void); // when set, Alt+D calls it instead of COMMAND.COM
extern int16_t statusline;
extern int16_t help;
extern int16_t chat;
extern int16_t crow, ccol; // cursor saved by ESC[s
extern int16_t timeonh, timeonm, timeons;
extern char doorfilepath[TD_TEXT]; // the drop file's directory, ending in a separator
extern char doorfilename[TD_TEXT]; // the drop file line 2 named, or "": the type's own name
extern char gfilename[TD_LINE];
extern char gline[TD_LINE];
extern DFILE *gfile;

// The kept command line, for the configuration reader
extern int td_argc;
extern char **td_argv;

#endif

// The call record's variables.
#include "kit/callrec.h"

// Until something fills the record, the text fields are empty strings and the numbers keep the
// values given here.
char TDUserName[TD_TEXT];
char TDUserFirstName[TD_TEXT];
char TDDoorName[TD_TEXT];
char TDCityState[TD_TEXT];
char TDPhoneNumber[TD_TEXT];
char TDBBSName[TD_TEXT];
char TDSysopName[TD_TEXT];
char TDAlias[TD_TEXT];
int16_t TDAnsiColor = 1;
int16_t TDSecurityLevel = 0;
int16_t TDMinutesLeft = 60;
int16_t TDNode = 1;
int16_t TDErrorCorrecting = 0;

// With the rate at 0, TDCommOpen opens nothing and TDCommIsCarrier answers 1.
int32_t TDBaudRate = 0;
int32_t TDLockedBaudRate = 0;
int16_t TDSerialPort = 0;
int16_t TDNonStandardIRQ = 0;
int16_t TDFOSSIL = 0;
int16_t port_open = 0;

void (*TDDropToDOS)(void) = nullptr;
int16_t statusline = 1;
int16_t help = 0;
int16_t chat = 0;
// ESC[u before any ESC[s therefore goes to row 1, column 1.
int16_t crow = 1, ccol = 1;
int16_t timeonh = 0, timeonm = 0, timeons = 0;
char doorfilepath[TD_TEXT];
char doorfilename[TD_TEXT];
char gfilename[TD_LINE];
char gline[TD_LINE];
DFILE *gfile = nullptr;

int td_argc = 0;
char **td_argv = nullptr;

// The door configuration file named on the command line, and the local logon.
#ifndef KIT_DOORCFG_H
#define KIT_DOORCFG_H

void TDReadConfig(void);
void TDLocalLogon(void);

#endif

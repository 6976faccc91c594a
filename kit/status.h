// The sysop's status bar on rows 24-25.
#ifndef KIT_STATUS_H
#define KIT_STATUS_H

void TDStatusLine(void);

#endif

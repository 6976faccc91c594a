// Display files: prepared screens sent to both screens, paged every 22 lines.
#ifndef KIT_DISPLAY_H
#define KIT_DISPLAY_H

void TDDisplayFile(const char *name);
void TDDisplayBreakableFile(const char *name);

#endif

// The sysop's status bar on rows 24-25: the call's data, or the list of sysop keys.
#include "kit/status.h"

#include <cstdio>
#include <cstring>

#include "kit/callrec.h"
#include "kit/input.h"
#include "kit/textui.h"
#include "kit/video.h"

#define ATTR_STATUS 0x70 // black on light grey

// Column at which text is centred on col; computed in int so that a long text gives a
// small column rather than a wrapped one.
static int centred(int col, const char *text) { return col - (int)(strlen(text) / 2); }

static void call_data(void) {
    int time_on = TDTimeOn();

    UIOutStr(24, 2, TDUserName);
    UIOutStr(24, (int16_t)centred(40, TDDoorName), TDDoorName);
    snprintf(gline, sizeof gline, "Time On  : %3d", time_on);
    UIOutStr(24, 66, gline);

    snprintf(gline, sizeof gline, "Security Level: %d", TDSecurityLevel);
    UIOutStr(25, 2, gline);
    UIOutStr(25, 33, "[HOME] For Help");
    if (TDBaudRate != 0)
        snprintf(gline, sizeof gline, "(%ld%s)", (long)TDBaudRate, TDFOSSIL ? "F" : "");
    else
        snprintf(gline, sizeof gline, "(LOCAL)");
    UIOutStr(25, (int16_t)centred(55, gline), gline);
    snprintf(gline, sizeof gline, "Time Left: %3d", (int)TDMinutesLeft - time_on);
    UIOutStr(25, 66, gline);
}

static void sysop_keys(void) {
    UIOutStr(24, 2, "[F6] Take 5 Minutes");
    UIOutStr(24, 30, "[ALT]+[D] Drop To DOS");
    UIOutStr(24, 65, "[F9] Quit Door");
    UIOutStr(25, 2, "[F7] Give 5 Minutes");
    UIOutStr(25, 30, "[F10] Chat Mode");
}

void TDStatusLine(void) {
    if (statusline == 0)
        return;
    UICursorOff();
    int16_t row = UICursorRow();
    int16_t col = UICursorColumn();
    UIFill(24, 1, 25, 80, ' ', ATTR_STATUS);
    if (help)
        sysop_keys();
    else
        call_data();
    UICursorMove(row, col);
    UICursorOn();
}

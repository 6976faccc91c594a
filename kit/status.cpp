// The sysop's status bar on rows 24-25: the call's data, or the list of sysop keys.
#include "kit/status.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "kit/callrec.h"
#include "kit/input.h"
#include "kit/textui.h"
#include "kit/video.h"
#include "pc/dos/rtlib.h"

#define ATTR_STATUS 0x70 // black on light grey

// Column at which text is centred on col; computed in int so that a long text gives a
// small column rather than a wrapped one.
static int centred(int col, const char *text) { return col - (int)(strlen(text) / 2); }

// The bar is drawn at every key and its numbers change a minute at a time at most: each
// text is formatted again only when what it shows has changed.
struct shown_text {
    long value = LONG_MIN;
    char text[48] = "";
};

// Whether s must be formatted again to show value (and now holds it).
static bool stale(shown_text *s, long value) {
    if (s->value == value && s->text[0] != '\0')
        return false;
    s->value = value;
    return true;
}

static void call_data(void) {
    static shown_text on, level, speed, left;
    int time_on = TDTimeOn();

    UIOutStr(24, 2, TDUserName);
    UIOutStr(24, (int16_t)centred(40, TDDoorName), TDDoorName);
    if (stale(&on, time_on))
        snprintf(on.text, sizeof on.text, "Time On  : %3d", time_on);
    UIOutStr(24, 66, on.text);

    if (stale(&level, TDSecurityLevel))
        snprintf(level.text, sizeof level.text, "Security Level: %d", TDSecurityLevel);
    UIOutStr(25, 2, level.text);
    UIOutStr(25, 33, "[HOME] For Help");
    const char *rate = "(LOCAL)";
    if (TDBaudRate != 0) {
        // The rate and whether it is a FOSSIL's, as one key.
        if (stale(&speed, (long)TDBaudRate * 2 + (TDFOSSIL ? 1 : 0)))
            snprintf(speed.text, sizeof speed.text, "(%ld%s)", (long)TDBaudRate, TDFOSSIL ? "F" : "");
        rate = speed.text;
    }
    UIOutStr(25, (int16_t)centred(55, rate), rate);
    if (stale(&left, (long)TDMinutesLeft - time_on))
        snprintf(left.text, sizeof left.text, "Time Left: %3d", (int)TDMinutesLeft - time_on);
    UIOutStr(25, 66, left.text);
    // The last text shown stays in the kit's line, as it always has.
    rt_strlcpy(gline, left.text, sizeof gline);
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

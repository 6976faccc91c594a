// The call record, the start-up and end of a call, and the line and file helpers that the
// configuration reader and the drop-file readers stand on.
#include "kit/callrec.h"

#include "kit/comm.h"
#include "kit/doorcfg.h"
#include "kit/output.h"
#include "kit/slice.h"
#include "kit/status.h"
#include "kit/textui.h"
#include "kit/video.h"
#include "pc/devices/clock.h"
#include "pc/dos/console.h"
#include "pc/dos/dos.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/rtlib.h"

#include <cstdarg>
#include <cstring>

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
int16_t crow = 1, ccol = 1;
int16_t timeonh = 0, timeonm = 0, timeons = 0;
char doorfilepath[TD_TEXT];
char doorfilename[TD_TEXT];
char gfilename[TD_LINE];
char gline[TD_LINE];
DFILE *gfile = nullptr;

int td_argc = 0;
char **td_argv = nullptr;

static void clear_local_screen(void) {
    UIFill(1, 1, 25, 80, ' ', 7);
    UICursorMove(1, 1);
}

void TDInitialize(int argc, char **argv) {
    td_argc = argc;
    td_argv = argv;
    detect_multitasker();
    UIInitialize();
    TDReadConfig();

    td_copy(TDUserFirstName, TDUserName, sizeof TDUserFirstName);
    char *blank = std::strchr(TDUserFirstName, ' ');
    if (blank)
        *blank = '\0';

    TDDetectFOSSIL();
    // A FOSSIL driver knows its own interrupt line; only the direct path takes one from us.
    if (!TDFOSSIL && argc > 2) {
        TDNonStandardIRQ = rt_atoi(argv[2]);
        if (TDNonStandardIRQ < 0 || TDNonStandardIRQ > 15)
            td_fatal("\376 ERROR: Invalid Nonstandard IRQ!\a\a\n");
    }

    TDCommOpen(TDSerialPort);
    TDCommSetPort(TDLockedBaudRate ? TDLockedBaudRate : TDBaudRate, 8, 0, 1);
    dos_atexit(TDExitHandler);

    struct dostime_t now;
    dos_gettime(&now);
    timeonh = now.hour;
    timeonm = now.minute;
    timeons = now.second;

    clear_local_screen();
    TDStatusLine();
}

void TDExitHandler(void) {
    TDSetColor(7, 0);
    delay(1000);
    TDCommClose();
    clear_local_screen();
}

char *TDReadLine(DFILE *file, char *buffer, int16_t size) {
    if (!file || !buffer || size < 2 || dos_feof(file))
        return nullptr;
    int16_t n = 0;
    bool ended_line = false;
    while (n < size - 1) {
        int c = dos_fgetc(file);
        if (c == EOF)
            break;
        buffer[n++] = (char)c;
        if (c == '\n') {
            ended_line = true;
            break;
        }
    }
    if (n == 0)
        return nullptr;
    // A line that fills the buffer exactly still comes back as one line: its line end goes
    // with it instead of arriving as an empty line of its own.
    if (!ended_line && n == size - 1) {
        int c = dos_fgetc(file);
        if (c != '\n' && c != EOF)
            dos_ungetc(c, file);
    }
    buffer[n] = '\0';
    if (buffer[n - 1] == '\n')
        buffer[n - 1] = '\0';
    return buffer;
}

char *TDNextLine(void) {
    if (!TDReadLine(gfile, gline, TD_LINE))
        td_fatal("\376 Error reading file: %s!\n\a\a", gfilename);
    return gline;
}

int16_t TDFileExists(const char *name) { return dos_access(name) == 0 ? 1 : 0; }

void TDTrim(char *text) {
    size_t lead = 0;
    while (text[lead] == ' ')
        ++lead;
    if (lead)
        std::memmove(text, text + lead, std::strlen(text + lead) + 1);
    size_t len = std::strlen(text);
    while (len > 1 && text[len - 1] == ' ')
        text[--len] = '\0';
}

void td_copy(char *field, const char *value, int size) {
    if (size > 0)
        rt_strlcpy(field, value ? value : "", (size_t)size);
}

void td_fatal(const char *format, ...) {
    va_list args;
    va_start(args, format);
    dos_vprintf(format, args);
    va_end(args);
    dos_exit(1);
}

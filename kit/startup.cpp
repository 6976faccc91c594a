// The start-up of a call (reading the configuration and the drop file, opening the port)
// and its end.
#include "kit/startup.h"

#include <cstring>

#include "kit/callrec.h"
#include "kit/comm.h"
#include "kit/doorcfg.h"
#include "kit/output.h"
#include "kit/readers.h"
#include "kit/serial.h"
#include "kit/slice.h"
#include "kit/status.h"
#include "kit/textui.h"
#include "kit/video.h"
#include "pc/dos/dos.h"
#include "pc/dos/dostime.h"
#include "pc/dos/rtlib.h"
#include "pc/dos/rttime.h"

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
    // The end never waits for a line that is held (XOFF, CTS down, a connection that takes
    // nothing): the colour reset is dropped there, so a signal ends the door at once.
    tx_nowait = 1;
    TDSetColor(7, 0);
    delay(1000);
    TDCommClose();
    clear_local_screen();
}

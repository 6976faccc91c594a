// Asking the caller's terminal what it understands, paced modem strings, and hanging up.
// The waits use the run time's millisecond clock; none gives up the time slice.
#include "kit/detect.h"

#include "kit/callrec.h"
#include "kit/comm.h"
#include "pc/dos/dos.h"
#include "pc/dos/rttime.h"

namespace {

// Each "\b \b" rubs out one character, four for ESC[6n, in case the terminal prints the query
// instead of obeying it.
const char ansi_query[] = "\x1b[6n\b \b\b \b\b \b\b \b";
const char rip_query[] = "\x1b[!\b \b\b \b\b \b";

int16_t answer_wait_s(void) { return TDBaudRate < 2400 ? 6 : 3; }

// Whole seconds only: 2999 ms still counts as 2.
bool seconds_passed(uint32_t since_ms, int16_t seconds) {
    return (rt_millis() - since_ms) / 1000 >= (uint32_t)seconds;
}

void discard_input(void) {
    while (TDCommIsCarrier() && TDCommKeyPressed())
        TDCommGetch();
}

// Reads until one second passes in silence, so the rest of the answer isn't taken for the caller's
// typing.
void drain_answer(void) {
    while (TDCommIsCarrier() && TDCommWaitChar(1) != -1) {
    }
}

// Sends a query and judges the first character of the answer.
int16_t detect(const char *query, int first) {
    // A key typed earlier would otherwise be judged as the answer.
    discard_input();
    for (const char *p = query; *p; p++)
        TDCommPutch((uint8_t)*p);
    if (TDCommWaitChar(answer_wait_s()) != first)
        return 0;
    drain_answer();
    return 1;
}

void wait_carrier_gone(int16_t seconds) {
    uint32_t start = rt_millis();
    while (TDCommIsCarrier() && !seconds_passed(start, seconds)) {
    }
}

} // namespace

// Gives -1 on timeout; a lost carrier ends the program here instead of returning.
int16_t TDCommWaitChar(int16_t seconds) {
    uint32_t start = rt_millis();
    for (;;) {
        if (!TDCommIsCarrier())
            dos_exit(0);
        if (TDCommKeyPressed())
            return TDCommGetch();
        if (seconds_passed(start, seconds))
            return -1;
    }
}

int16_t TDDetectANSI(void) {
    if (TDBaudRate == 0)
        return 1;
    return detect(ansi_query, 0x1B);
}

int16_t TDDetectRIPScrip(void) {
    if (TDBaudRate == 0)
        return 0;
    return detect(rip_query, 'R');
}

void TDCommModemString(const char *s) {
    if (TDBaudRate == 0)
        return;
    for (; *s; s++) {
        if (*s == '~') {
            delay(500);
        } else if (*s == '^') {
            if (s[1]) {
                // Control characters: ^M sends 0x4D - 0x40 = 13. A lone ^ at the end sends
                // nothing.
                s++;
                TDCommPutch((uint8_t)(*s - 0x40));
            }
            delay(50);
        } else {
            TDCommPutch((uint8_t)*s);
            delay(50);
        }
    }
}

void TDHangUp(void) {
    if (TDBaudRate == 0 || !TDCommIsCarrier())
        return;
    TDCommSetDTR(0);
    wait_carrier_gone(10);
    // DTR is raised again whether or not the carrier dropped, before the modem is sent any
    // command.
    TDCommSetDTR(1);
    if (!TDCommIsCarrier())
        return;
    // Carrier survived the DTR drop, so the modem is escaped to command mode; each ~~~ is 1.5
    // seconds of silence around the +++.
    TDCommModemString("~~~+++~~~ATH0^M");
    wait_carrier_gone(10);
}

/*
 * Settles, once per run until reset, what happens when a wanted console cannot show the screen.
 * The first screen or keyboard use samples the settings, terminal and serial lines, picks an
 * outcome and words the message. A refusal is only recorded here, for the machine to ask about
 * afterwards. A line's claim on standard input and output counts only if reported before that
 * first use.
 */
#include "pc/firmware/term_check.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "pc/base/diag.h"
#include "pc/base/settings.h"
#include "pc/devices/uart.h"
#include "pc/host/host.h"

namespace {

bool decided;
bool refused;
bool stdio_taken; // a serial line took standard input and output

bool console_wanted(void) { return pc_config.console && isatty(0) && isatty(1); }

} // namespace

// The parameter hides the flag of the same name, so the result depends on the arguments alone.
term_check term_check_decide(bool wanted, bool usable, bool line_active, bool stdio_taken) {
    if (!wanted || usable)
        return TERM_CHECK_NONE;
    // Without a caller on a line nobody could see or type anything: a local call.
    if (!line_active)
        return TERM_CHECK_REFUSE;
    return stdio_taken ? TERM_CHECK_DIAGNOSE : TERM_CHECK_NOTE;
}

const char *term_check_reason(term_check check, const char *term, char *text, int size) {
    // TERM is cut to 40 characters, so the longest phrase, 94 characters, fits.
    char shown[128];
    if (!term || !*term)
        std::snprintf(shown, sizeof shown, "TERM is not set");
    else
        std::snprintf(shown, sizeof shown, "TERM=%.40s is a terminal the local screen can't be drawn on",
                      term);
    if (check == TERM_CHECK_REFUSE)
        std::snprintf(text, (size_t)size,
                      "%s: a local call needs the local screen; set TERM to this terminal's type (such as "
                      "xterm or vt100)",
                      shown);
    else
        std::snprintf(text, (size_t)size, "The local screen is off: %s; the call goes on without it", shown);
    return text;
}

bool term_check_pending(void) { return !decided && console_wanted(); }

void term_check_first_use(void) {
    if (decided)
        return;
    // Set before the outcome is known, so even TERM_CHECK_NONE is final and a line activated later
    // changes nothing.
    decided = true;
    term_check check =
        term_check_decide(console_wanted(), host_terminal_present(), serial_any_activated(), stdio_taken);
    if (check == TERM_CHECK_NONE)
        return;
    char text[256];
    term_check_reason(check, std::getenv("TERM"), text, sizeof text);
    pc_diagnostic("%s", text);
    if (check == TERM_CHECK_DIAGNOSE)
        return;
    // The terminal is the sysop's here, and the diagnostics say nothing on a terminal.
    if (isatty(2)) {
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
    }
    // Outside the isatty test, so a refusal holds even with standard error redirected.
    refused = check == TERM_CHECK_REFUSE;
}

bool term_check_refused(void) { return refused; }

void term_check_stdio_taken(void) { stdio_taken = true; }

// Also forgets the stdio claim, which must then be reported again.
void term_check_reset(void) { decided = refused = stdio_taken = false; }

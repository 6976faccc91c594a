// What the machine does when the sysop's terminal can't show the local screen (TERM unset,
// dumb or unknown) at the moment the program first draws on it.
#ifndef PC_FIRMWARE_TERM_CHECK_H
#define PC_FIRMWARE_TERM_CHECK_H

enum term_check {
    TERM_CHECK_NONE,     // nothing to say: the console shows the screen, or none was wanted
    TERM_CHECK_REFUSE,   // a local call that would run blind: a start-up error
    TERM_CHECK_NOTE,     // a remote call runs headless; one line on standard error says so
    TERM_CHECK_DIAGNOSE, // the same, but standard error may be the caller's terminal
};

// wanted: PC_CONSOLE is not none and standard input and output are a terminal; usable: the
// console could take it; line_active: a port talks to a caller; stdio_taken: that line is
// on standard input and output.
term_check term_check_decide(bool wanted, bool usable, bool line_active, bool stdio_taken);

// The one line that says why, for TERM's value (null when unset).
const char *term_check_reason(term_check check, const char *term, char *text, int size);

// Not decided yet, and a console was wanted (PC_CONSOLE not none, a terminal).
bool term_check_pending(void);
// Called when the program first draws on the screen or reads the keyboard; decides once.
void term_check_first_use(void);
// The program must end now with code 1 (a refused local call); called outside
// pc_catch_up's guard, where an exit may run.
bool term_check_refused(void);
// A serial line took standard input and output (the machine's wiring says so).
void term_check_stdio_taken(void);
void term_check_reset(void);

#endif

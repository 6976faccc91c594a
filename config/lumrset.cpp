/*
 * Shows the settings as a numbered menu and changes them in memory; nothing here writes a file.
 * menu_loop gets a choice from menu, finds its row in menu_entries, and either reads a line
 * straight into the row's field or runs the row's action. Every read that meets the end of the
 * input sets input_ended, and the next call of menu then returns 0, which ends the loop.
 */
#include "config/lumrset.h"

#include "config/input.h"
#include "config/state.h"
#include "pc/dos/dosstdio.h"
#include "pc/dos/rtlib.h"

// Set once the standard input has ended: every later read would end too, so the utility
// quits and saves instead of waiting for answers that can't come.
static bool input_ended = false;

void pause_for_enter(void) {
    char press_enter[FIELD_SIZE];
    dos_cputs("\n\nPress enter to continue. ");
    if (!read_text(press_enter, sizeof press_enter))
        input_ended = true;
}

int16_t menu(void) {
    clear_screen();
    dos_cputs("\t\t\t\n\nLumrick! configuration utility\n\n\n");
    dos_printf("\t1  Set DOOR.SYS path: %s\n", door_sys_path);
    dos_printf("\t2  Set BBS Name: %s\n", bbs_name);
    dos_printf("\t3  Set SysOp Name: %s\n", sysop_name);
    dos_printf("\t4  Set Locked Baud Rate: %ld\n", (long)locked_baud);
    dos_printf("\t5  Set Output Filename and Path: %s\n", WC_output_path);
    dos_cputs("\t6  Set Filtered Words\n");
    dos_cputs("\t7  View Filtered Words\n");
    dos_cputs("\t0  Quit and Save\n");
    // The closing bracket goes out first; the carriage return then lets the prompt overwrite the
    // blanks, leaving the cursor between the brackets.
    dos_cputs("\n\n              ]");
    dos_cputs("\rYour Choice [");
    if (input_ended)
        return 0;

    int32_t value;
    bool fits16;
    switch (read_number(&value, &fits16)) {
    case INPUT_ENDED: input_ended = true; return 0;
    // The range is checked before the cast: 65537 cut to 16 bits would be 1 and open the first
    // entry.
    case NUMBER_READ: return fits16 ? (int16_t)value : (int16_t)MENU_AGAIN;
    default: return MENU_AGAIN;
    }
}

// Enter alone stores an empty string, while an ended input keeps the old value.
static void ask_text(char *field, int size) {
    dos_cputs("\n-> ");
    if (!read_text(field, (size_t)size))
        input_ended = true;
}

static void enter_words(void) {
    dos_cputs("This function will set twenty words which Lumrick! will not allow");
    dos_cputs("\nto be entered as message text.  If one of these words is entered in");
    dos_cputs("\nthe message body, Lumrick! will inform that the message was \n");
    dos_cputs("unacceptable and disregard the text.");
    dos_cputs("\n\nEnter words to be filtered out of message text.");
    dos_cputs("\nTo quit before entering all twenty filter words, simply press");
    dos_cputs("\nenter alone.");
    dos_cputs("\nExample    Word 1: censored\n\n");
    for (int i = 0; i < FILTER_WORDS; i++) {
        char word[WORD_SIZE];
        dos_printf("Word %d: ", i + 1);
        if (!read_text(word, sizeof word)) {
            // An ended input is no answer: the words from here on stay as they were.
            input_ended = true;
            return;
        }
        // Enter alone ends the list and empties this slot and the later ones. At "Word 4" (i = 3)
        // the three words just typed stay and slots 3 to 19 are cleared, old words included.
        if (!word[0]) {
            for (int j = i; j < FILTER_WORDS; j++)
                profanity[j][0] = '\0';
            return;
        }
        // The list is held in upper case, so a word is converted before it is stored.
        rt_strupr(word);
        rt_strlcpy(profanity[i], word, sizeof profanity[i]);
    }
}

static void view_words(void) {
    for (int i = 0; i < FILTER_WORDS; i++) {
        if (profanity[i][0])
            dos_printf("Word %d: %s\n", i + 1, profanity[i]);
    }
    // Without this wait the list would vanish at once, since menu clears the screen first.
    pause_for_enter();
}

static void ask_locked_baud(void) {
    dos_cputs("\n-> ");
    int32_t rate;
    // No 16-bit check is asked for, because rates such as 57600 lie above 32767. A line that is
    // not a number leaves the old rate in place.
    number_status status = read_number(&rate, nullptr);
    if (status == NUMBER_READ)
        locked_baud = rate;
    else if (status == INPUT_ENDED)
        input_ended = true;
}

// What each menu choice asks: a prompt and the text field it fills, or a prompt and an
// action of its own.
struct menu_entry {
    int16_t choice;
    const char *prompt;
    char *field; // with its size; null: action
    int size;
    // Called when field is null, so a row without a field must have one.
    void (*action)(void);
};

// The choices must match the numbers menu prints. 0 and MENU_AGAIN must stay out of the table, as
// they rely on matching no row.
static const menu_entry menu_entries[] = {
    {1,
     "Please enter the path to door.sys file, including the trailing\n"
     "backslash.  Example -> C:\\WILDCAT\\WCWORK\\NODE1\\",
     door_sys_path, sizeof door_sys_path, nullptr},
    {2, "Please enter the BBS name.  Example -> Tamberlow BBS", bbs_name, sizeof bbs_name, nullptr},
    {3, "Please enter the SysOp's name.  Example -> Ned Corvell", sysop_name, sizeof sysop_name, nullptr},
    {4,
     "Please enter the locked baud rate.  If the rate is not locked,\n"
     "enter a 0.  Example -> 57600.",
     nullptr, 0, ask_locked_baud},
    {5,
     "Please enter the path and filename of the output file.\n"
     "Example -> C:\\WILDCAT\\DISP\\HELLO4.BBS",
     WC_output_path, sizeof WC_output_path, nullptr},
    {6, "", nullptr, 0, enter_words},
    {7, "", nullptr, 0, view_words},
};

void menu_loop(void) {
    // Any positive value will do: it only lets the loop start and is replaced before use.
    int16_t choice = 1;
    while (choice > 0) {
        choice = menu();
        for (const menu_entry &e : menu_entries) {
            if (e.choice != choice)
                continue;
            clear_screen();
            dos_cputs(e.prompt);
            if (e.field)
                ask_text(e.field, e.size);
            else
                e.action();
        }
    }
}

#include "config/lumrset.h"

#include "config/input.h"
#include "config/state.h"
#include "pc/dos/console.h"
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
    dos_cputs("\n\n              ]");
    dos_cputs("\rYour Choice [");
    if (input_ended)
        return 0;

    int32_t value;
    bool fits16;
    switch (read_number(&value, &fits16)) {
    case INPUT_ENDED: input_ended = true; return 0;
    case NUMBER_READ: return fits16 ? (int16_t)value : (int16_t)MENU_AGAIN;
    default: return MENU_AGAIN;
    }
}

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
        if (!word[0]) {
            for (int j = i; j < FILTER_WORDS; j++)
                profanity[j][0] = '\0';
            return;
        }
        rt_strupr(word);
        rt_strlcpy(profanity[i], word, sizeof profanity[i]);
    }
}

static void view_words(void) {
    for (int i = 0; i < FILTER_WORDS; i++) {
        if (profanity[i][0])
            dos_printf("Word %d: %s\n", i + 1, profanity[i]);
    }
    pause_for_enter();
}

void menu_loop(void) {
    int16_t choice = 1;
    while (choice > 0) {
        choice = menu();
        switch (choice) {
        case 1:
            clear_screen();
            dos_cputs("Please enter the path to door.sys file, including the trailing\n");
            dos_cputs("backslash.  Example -> C:\\WILDCAT\\WCWORK\\NODE1\\");
            ask_text(door_sys_path, sizeof door_sys_path);
            break;
        case 2:
            clear_screen();
            dos_cputs("Please enter the BBS name.  Example -> Tamberlow BBS");
            ask_text(bbs_name, sizeof bbs_name);
            break;
        case 3:
            clear_screen();
            dos_cputs("Please enter the SysOp's name.  Example -> Ned Corvell");
            ask_text(sysop_name, sizeof sysop_name);
            break;
        case 4: {
            clear_screen();
            dos_cputs("Please enter the locked baud rate.  If the rate is not locked,\n");
            dos_cputs("enter a 0.  Example -> 57600.");
            dos_cputs("\n-> ");
            int32_t rate;
            number_status status = read_number(&rate, nullptr);
            if (status == NUMBER_READ)
                locked_baud = rate;
            else if (status == INPUT_ENDED)
                input_ended = true;
            break;
        }
        case 5:
            clear_screen();
            dos_cputs("Please enter the path and filename of the output file.\n");
            dos_cputs("Example -> C:\\WILDCAT\\DISP\\HELLO4.BBS");
            ask_text(WC_output_path, sizeof WC_output_path);
            break;
        case 6:
            clear_screen();
            enter_words();
            break;
        case 7:
            clear_screen();
            view_words();
            break;
        default: break;
        }
    }
}

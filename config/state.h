// What LUMRSET edits: the door configuration and the door's settings, held until saving.
#ifndef CONFIG_STATE_H
#define CONFIG_STATE_H

#include <cstdint>

#define FIELD_SIZE   81  // 80 characters and the terminator
#define TYPE_SIZE    256 // the door keeps 255 characters of a line
#define FILTER_WORDS 20
#define WORD_SIZE    30 // 29 characters and the terminator

// door.cfg
extern char bbs_type[TYPE_SIZE];       // line 1 as read; "GAP" when there was none
extern char door_sys_path[FIELD_SIZE]; // directory of the drop file, with its backslash
extern char bbs_name[FIELD_SIZE];
extern char sysop_name[FIELD_SIZE];
extern int32_t locked_baud; // 0: the port rate is not locked

// lumrick.dat
extern char WC_output_path[FIELD_SIZE];         // the BBS display file the door publishes into
extern char profanity[FILTER_WORDS][WORD_SIZE]; // upper case; "" holds no word

#endif

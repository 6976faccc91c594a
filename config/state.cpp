/*
 * Holds the single copy of the settings that loading, editing and saving share.
 */
#include "config/state.h"

char bbs_type[TYPE_SIZE] = "GAP";
char door_sys_path[FIELD_SIZE];
char bbs_name[FIELD_SIZE];
char sysop_name[FIELD_SIZE];
int32_t locked_baud = 0;

char WC_output_path[FIELD_SIZE];
char profanity[FILTER_WORDS][WORD_SIZE];

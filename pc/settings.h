// The machine settings, read once at start-up from the environment (PC_*).
#ifndef PC_SETTINGS_H
#define PC_SETTINGS_H

#include <string>

struct pc_settings {
    std::string com[4] = {"stdio", "stdio", "stdio", "stdio"};   // PC_COM1..PC_COM4
    bool fossil = false;                        // PC_FOSSIL
    int video = 0;                              // pc_adapter, PC_VIDEO
    int multitasker = 0;                        // pc_multitasker, PC_MULTITASKER
    bool console = true;                        // PC_CONSOLE: auto (true) or none (false)
    std::string clock_start;                    // PC_CLOCK_START, empty: host time
    double clock_rate = 1.0;                    // PC_CLOCK_RATE
    std::string drive[26];                      // PC_DRIVE_A..PC_DRIVE_Z host directories
    std::string shell;                          // PC_SHELL, empty: no COMMAND.COM
    std::string screen_dump;                    // PC_SCREEN_DUMP, empty: none
};

// Parses the settings from a getenv-like lookup. On an unusable value returns false and puts
// one line (without line end) naming the setting and the problem in error.
bool settings_parse(const char *(*lookup)(const char *name), pc_settings *out, std::string *error);

// The settings the machine was built with.
extern pc_settings pc_config;

#endif

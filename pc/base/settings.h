// The machine settings, read once at start-up from the environment (PC_*).
#ifndef PC_BASE_SETTINGS_H
#define PC_BASE_SETTINGS_H

#include <string>

struct pc_settings {
    std::string com[4] = {"stdio", "stdio", "stdio", "stdio"}; // PC_COM1..PC_COM4
    bool fossil = false;                                       // PC_FOSSIL
    int video = 0;                                             // pc_adapter, PC_VIDEO
    int multitasker = 0;                                       // pc_multitasker, PC_MULTITASKER
    bool console = true;                                       // PC_CONSOLE: auto (true) or none (false)
    std::string console_socket; // PC_CONSOLE=socket:PATH: headless, viewers attach at PATH
    std::string console_group;  // ,group=NAME: members of the group may attach too
    std::string clock_start;    // PC_CLOCK_START, empty: host time
    double clock_rate = 1.0;    // PC_CLOCK_RATE
    std::string drive[26];      // PC_DRIVE_A..PC_DRIVE_Z host directories
    std::string shell;          // PC_SHELL, empty: no COMMAND.COM
    std::string screen_dump;    // PC_SCREEN_DUMP, empty: none
    std::string cwd;            // PC_CWD, empty: where the program was started
    std::string log;            // PC_LOG, a file the sysop's messages are appended to; empty: none
};

// One machine setting, or a family of them (PC_COM1..PC_COM4), in the one table every list
// of the settings follows: --help prints it, and a test holds the README's table and the
// man pages to it. The settings are parsed in the table's order, so a later one may use an
// earlier one (a relative PC_DRIVE_x is found from PC_CWD).
struct pc_setting_info {
    const char *name;         // the setting's name; a family's without its last character
    char first, last;         // a family: the last characters of its first and last names
    const char *takes;        // the values it takes, as the README's table gives them
    const char *default_text; // its default, the same way
    const char *help;         // one line of --help
    // Parses a value that is not empty into out, or says why not. index is the place in
    // the family (0 for PC_COM1 or PC_DRIVE_A; 0 for a single setting).
    bool (*parse)(const char *value, int index, pc_settings *out, std::string *why);
};
extern const pc_setting_info pc_setting_table[];
extern const int pc_setting_count;
// The number of names a row stands for (1, or 4 for PC_COM1..PC_COM4) and the index-th.
int settings_name_count(const pc_setting_info &info);
std::string settings_name(const pc_setting_info &info, int index);

// A value as a refusal quotes it: at most 80 characters (a UTF-8 sequence counts as one),
// with "…" after a cut, so that a huge value can't flood standard error and the logs.
std::string settings_quote(const std::string &value);

// Parses the settings from a getenv-like lookup. On an unusable value, an empty one
// included, returns false and puts one line (without line end) naming the setting and the
// problem in error.
bool settings_parse(const char *(*lookup)(const char *name), pc_settings *out, std::string *error);
bool settings_parse(char *(*lookup)(const char *name), pc_settings *out, std::string *error); // getenv

// Settings given as the program's leading arguments, PC_NAME=value each, before its own
// arguments (no DOS file name holds '='). They are taken out of argv, argv[0] staying, and
// win over the environment.
void settings_take_arguments(int *argc, char **argv);
// The settings parsed from the arguments taken, then the environment. An argument that names
// no setting is refused like an unusable value.
bool settings_parse_arguments_and_environment(pc_settings *out, std::string *error);
// The value an argument or else the environment gives a setting, or nullptr.
const char *settings_lookup(const char *name);

// A serial-line setting (PC_COMn) taken apart: none, stdio, fd:N, tcp:HOST:PORT,
// listen:[HOST:]PORT, door32:PATH (the descriptor that the DOOR32.SYS at PATH names) or an
// absolute device path, then the options ",telnet" (after fd:N, tcp:... or door32:...),
// ",utf8" or ",utf8=auto", and ",irq=N" (1-15), each at most once.
enum pc_line_kind { LINE_NONE, LINE_STDIO, LINE_FD, LINE_TCP, LINE_LISTEN, LINE_DEVICE, LINE_DOOR32 };
enum pc_line_utf8 { LINE_UTF8_OFF, LINE_UTF8_ON, LINE_UTF8_AUTO };
struct pc_line_setting {
    pc_line_kind kind = LINE_STDIO;
    int fd = -1;      // LINE_FD
    std::string host; // LINE_TCP; LINE_LISTEN (empty: loopback only)
    int port = 0;     // LINE_TCP, LINE_LISTEN
    std::string path; // LINE_DEVICE; LINE_DOOR32 (the drop file, a host path)
    bool telnet = false;
    pc_line_utf8 utf8 = LINE_UTF8_OFF; // the caller's terminal speaks UTF-8 (auto: ask it)
    int irq = 0;                       // 0: the port's standard line
};
// False with the reason (e.g. "is not tcp:HOST:PORT with a port 1-65535") in why.
bool settings_parse_line(const char *value, pc_line_setting *out, std::string *why);

// The settings the machine was built with.
extern pc_settings pc_config;

#endif

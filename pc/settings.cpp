// The machine settings (PC_*), each checked in full before the machine is built, so that a
// typing error is refused with one line naming the setting rather than showing up later.
#include "pc/base/settings.h"

#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "pc/devices/clock.h"
#include "pc/devices/multitasker.h"
#include "pc/dos/rtlib.h"
#include "pc/firmware/bios.h"
#include "pc/host/host.h"

// Turns PC_* values from the command line and the environment into one pc_settings, or into a
// single refusal line. settings_take_arguments moves leading NAME=VALUE arguments into
// argument_settings; it has to run before the parse, or they go unseen.
// settings_parse_arguments_and_environment then refuses unknown names among them and runs
// settings_parse with settings_lookup, which prefers an argument to the environment.
// settings_parse walks pc_setting_table in order and hands each value found to its row's parser,
// which checks it and stores it in a local pc_settings. The caller's copy is written after the
// last check has passed.
pc_settings pc_config;

namespace {

bool ascii_equal(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (rt_tolower((unsigned char)*a) != rt_tolower((unsigned char)*b))
            return false;
    // The loop stops when either string ends, so this is true only if both ended together: "vg"
    // against "vga" compares the null with 'a' and fails.
    return *a == *b;
}

// One of a fixed list of words; gives its index.
bool parse_choice(const char *value, const char *const *words, int count, int *out) {
    // Case is ignored, so "VGA" gives the index of "vga". Without a match *out keeps its old
    // value.
    for (int i = 0; i < count; ++i)
        if (ascii_equal(value, words[i])) {
            *out = i;
            return true;
        }
    return false;
}

std::string word_list(const char *const *words, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i)
            s += ", ";
        s += words[i];
    }
    return s;
}

// A positive decimal factor: digits with an optional fraction, nothing else. Parsed here
// rather than with the C library, whose decimal point follows the locale.
bool parse_rate(const char *s, double *out) {
    // For "2.5" the 2 makes v 2.0, the point switches modes, and the 5 is added at scale 0.1. Both
    // "5." and ".5" pass, since one digit on either side is enough.
    double v = 0.0, scale = 1.0;
    bool digits = false, point = false;
    for (; *s; ++s) {
        if (rt_isdigit((unsigned char)*s)) {
            digits = true;
            if (point) {
                scale /= 10.0;
                v += (*s - '0') * scale;
            } else {
                // The bound is tested after each whole digit, so a long run of digits is refused
                // long before a double could overflow to infinity.
                v = v * 10.0 + (*s - '0');
                if (v > 1e9)
                    return false;
            }
        } else if (*s == '.' && !point) {
            // A second point falls through to the refusal below, as do signs, blanks and
            // exponents.
            point = true;
        } else {
            return false;
        }
    }
    // A lone "." has no digits, and "0.0" has digits but no positive value; both are refused.
    if (!digits || !(v > 0.0))
        return false;
    *out = v;
    return true;
}

// Stores the path as realpath gives it, absolute and with symbolic links resolved, so its meaning
// no longer depends on the current directory. *real_path is untouched on failure.
bool existing_directory(const char *path, std::string *real_path) {
    struct stat st;
    char real[PATH_MAX];
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode) || !realpath(path, real))
        return false;
    *real_path = real;
    return true;
}

// Returns false in every case, so that a caller can report and refuse in one return statement. The
// message reads like PC_FOSSIL: '2' is not 0 or 1. A null error drops the text but not the
// refusal.
bool fail(std::string *error, const std::string &name, const char *value, const std::string &why) {
    if (error)
        *error = name + ": '" + settings_quote(value) + "' " + why;
    return false;
}

// The rest of socket:PATH[,group=NAME]. The path must fit a Unix-domain socket address.
bool parse_console_socket(const std::string &rest, pc_settings *s, std::string *why) {
    const std::string option = ",group=";
    // Searching from the end takes the last ",group=". An earlier one stays in the path, where its
    // comma is refused below. Without the option, at is npos and substr gives the whole text.
    size_t at = rest.rfind(option);
    std::string path = rest.substr(0, at), group;
    if (at != std::string::npos) {
        group = rest.substr(at + option.size());
        if (group.empty() || group.find_first_of(",/:") != std::string::npos) {
            *why = "has a group that is not a group name";
            return false;
        }
    }
    if (path.empty() || path[0] != '/' || path.back() == '/' || path.find(',') != std::string::npos) {
        *why = "is not socket:PATH with an absolute file path";
        return false;
    }
    // A Unix-domain address on Linux has 108 bytes for the path, one of them for the closing null.
    if (path.size() > 107) {
        *why = "has a socket path longer than 107 bytes";
        return false;
    }
    // A socket also turns the local console off, so the machine is headless until a viewer
    // attaches.
    s->console = false;
    s->console_socket = path;
    s->console_group = group;
    return true;
}

// The line is taken apart here only to check it. The text itself is stored, and serial_boot parses
// it again when it opens the line; i is 0 for PC_COM1.
bool parse_com(const char *v, int i, pc_settings *s, std::string *why) {
    pc_line_setting line;
    if (!settings_parse_line(v, &line, why))
        return false;
    s->com[i] = v;
    return true;
}

bool parse_fossil(const char *v, int, pc_settings *s, std::string *why) {
    if (std::strcmp(v, "0") != 0 && std::strcmp(v, "1") != 0) {
        *why = "is not 0 or 1";
        return false;
    }
    s->fossil = v[0] == '1';
    return true;
}

bool parse_video(const char *v, int, pc_settings *s, std::string *why) {
    static const char *const words[] = {"vga", "ega", "cga", "mda"};
    // The index of the matching word is stored directly as the adapter number, so the words must
    // stand in the order of the constants. Inserting a word in the middle would stop the build
    // here.
    static_assert(ADAPTER_VGA == 0 && ADAPTER_EGA == 1 && ADAPTER_CGA == 2 && ADAPTER_MDA == 3);
    if (!parse_choice(v, words, 4, &s->video)) {
        *why = "is not one of " + word_list(words, 4);
        return false;
    }
    return true;
}

bool parse_multitasker(const char *v, int, pc_settings *s, std::string *why) {
    static const char *const words[] = {"none", "desqview", "windows", "os2-2.0", "os2-2.1"};
    // As with the adapters, a word's position is its stored number: "os2-2.0" is index 3,
    // MT_OS2_20.
    static_assert(MT_NONE == 0 && MT_DESQVIEW == 1 && MT_WINDOWS == 2 && MT_OS2_20 == 3 && MT_OS2_21 == 4);
    if (!parse_choice(v, words, 5, &s->multitasker)) {
        *why = "is not one of " + word_list(words, 5);
        return false;
    }
    return true;
}

bool parse_console(const char *v, int, pc_settings *s, std::string *why) {
    static const char *const words[] = {"none", "auto"};
    int which;
    // The prefix is tested first because a path follows it, which no fixed word could match.
    // Unlike "auto" and "none", it must be in lower case.
    if (std::strncmp(v, "socket:", 7) == 0)
        return parse_console_socket(v + 7, s, why);
    if (!parse_choice(v, words, 2, &which)) {
        *why = "is not one of auto, none, socket:PATH[,group=NAME]";
        return false;
    }
    s->console = which == 1;
    return true;
}

// The broken-down time serves only as a check; clock_start keeps the text as given.
bool parse_clock_start(const char *v, int, pc_settings *s, std::string *why) {
    struct tm tm;
    if (!clock_parse_local(v, &tm)) {
        *why = "is not a local time YYYY-MM-DDTHH:MM:SS";
        return false;
    }
    s->clock_start = v;
    return true;
}

bool parse_clock_rate(const char *v, int, pc_settings *s, std::string *why) {
    if (!parse_rate(v, &s->clock_rate)) {
        *why = "is not a positive decimal number";
        return false;
    }
    return true;
}

// Keeps the resolved path, which parse_drive later puts in front of relative drive directories.
bool parse_cwd(const char *v, int, pc_settings *s, std::string *why) {
    if (!existing_directory(v, &s->cwd)) {
        *why = "is not an existing directory";
        return false;
    }
    return true;
}

// Relies on PC_CWD having been parsed already, which the table's order ensures. With PC_CWD at
// /srv/door, a value of "files" is looked for as /srv/door/files; without PC_CWD it is found from
// the process's current directory. d is 0 for A.
bool parse_drive(const char *v, int d, pc_settings *s, std::string *why) {
    // The program starts in PC_CWD: a relative directory is found from there.
    std::string path = v[0] != '/' && !s->cwd.empty() ? s->cwd + "/" + v : v;
    if (!existing_directory(path.c_str(), &s->drive[d])) {
        *why = "is not an existing directory";
        return false;
    }
    return true;
}

// Any text that is not empty is accepted, so this parser leaves why alone. The same holds for the
// two below.
bool parse_shell(const char *v, int, pc_settings *s, std::string *) {
    s->shell = v;
    return true;
}

bool parse_screen_dump(const char *v, int, pc_settings *s, std::string *) {
    s->screen_dump = v;
    return true;
}

bool parse_log(const char *v, int, pc_settings *s, std::string *) {
    s->log = v;
    return true;
}

} // namespace

// Rows are parsed from top to bottom, so PC_CWD must stay above PC_DRIVE_. The two characters
// after the name are the first and last suffix of a numbered or lettered family; zeros mean a
// single setting without suffix.
const pc_setting_info pc_setting_table[] = {
    {"PC_COM", '1', '4',
     "`none`, `stdio`, `fd:N`, `tcp:HOST:PORT`, `listen:[HOST:]PORT`, `door32:PATH` (the descriptor line 2 "
     "of that DOOR32.SYS names), a device path; options `,telnet`, `,utf8` or `,utf8=auto` (a caller on a "
     "UTF-8 terminal; see below), `,irq=N`",
     "`stdio`", "what each COM port is connected to", parse_com},
    {"PC_FOSSIL", 0, 0, "`0` or `1`", "`0`", "1: a FOSSIL driver is loaded", parse_fossil},
    {"PC_VIDEO", 0, 0, "`vga`, `ega`, `cga`, `mda`", "`vga`", "the display adapter: vga, ega, cga or mda",
     parse_video},
    {"PC_MULTITASKER", 0, 0, "`none`, `desqview`, `windows`, `os2-2.0`, `os2-2.1`", "`none`",
     "none, desqview, windows, os2-2.0 or os2-2.1", parse_multitasker},
    {"PC_CONSOLE", 0, 0,
     "`auto`, `none`, `socket:PATH[,group=NAME]` (headless, and the sysop attaches with `lumspy PATH`; see "
     "below)",
     "`auto`", "auto, none or socket:PATH[,group=NAME]", parse_console},
    {"PC_CLOCK_START", 0, 0, "`YYYY-MM-DDTHH:MM:SS`", "host time", "the clock's start, YYYY-MM-DDTHH:MM:SS",
     parse_clock_start},
    {"PC_CLOCK_RATE", 0, 0, "a positive factor", "1", "how fast the clock runs, a positive factor",
     parse_clock_rate},
    {"PC_CWD", 0, 0,
     "the directory the program starts in (its current directory, where relative names are found)",
     "where it was started", "the directory to start in", parse_cwd},
    {"PC_DRIVE_", 'A', 'Z', "a host directory", "`/` for C:", "the host directory a drive letter maps to",
     parse_drive},
    {"PC_SHELL", 0, 0, "the command run for COMMAND.COM", "none", "the command Alt+D runs as COMMAND.COM",
     parse_shell},
    {"PC_SCREEN_DUMP", 0, 0, "a file that receives the local screen on SIGUSR1 and at the end", "none",
     "the file the screen is dumped to on SIGUSR1", parse_screen_dump},
    {"PC_LOG", 0, 0, "a file the sysop's messages are appended to, one UTF-8 line each", "none",
     "a file the sysop's messages are appended to", parse_log},
};
const int pc_setting_count = (int)(sizeof pc_setting_table / sizeof pc_setting_table[0]);

// '1' to '4' gives 4 names, 'A' to 'Z' gives 26, and a row without suffixes gives 1.
int settings_name_count(const pc_setting_info &info) { return info.first ? info.last - info.first + 1 : 1; }

// index counts from the first suffix: 2 on the PC_DRIVE_ row gives 'A' + 2, so PC_DRIVE_C. It must
// be below settings_name_count.
std::string settings_name(const pc_setting_info &info, int index) {
    std::string name = info.name;
    if (info.first)
        name += (char)(info.first + index);
    return name;
}

// Keeps at most 80 characters, not bytes. The loop breaks at the start of the 81st, so a
// multi-byte character is not split, and an ellipsis marks the cut.
std::string settings_quote(const std::string &value) {
    const size_t most = 80;
    size_t chars = 0, end = 0;
    // A character starts at every byte that does not continue a UTF-8 sequence.
    for (; end < value.size(); end++)
        if (((unsigned char)value[end] & 0xC0) != 0x80 && chars++ == most)
            break;
    // Controls are shown, not obeyed: the refusal stays one line and can't steer the
    // sysop's terminal.
    std::string quoted = host_visible(value.substr(0, end));
    return end < value.size() ? quoted + "\u2026" : quoted;
}

// Stops at the first unusable value. A null lookup finds nothing and yields the defaults; a null
// out makes this a check without a result.
bool settings_parse(const char *(*lookup)(const char *name), pc_settings *out, std::string *error) {
    // Filled locally so that a refusal halfway through leaves *out as it was.
    pc_settings s;
    for (const pc_setting_info &info : pc_setting_table) {
        for (int i = 0; i < settings_name_count(info); ++i) {
            std::string name = settings_name(info, i);
            const char *v = lookup ? lookup(name.c_str()) : nullptr;
            if (!v)
                continue;
            // A setting given empty is a template's blank, not a choice: PC_CONSOLE= taken
            // as its default would put a caller's pseudo-terminal on the local console.
            if (!*v)
                return fail(error, name, v, "is empty (leave the setting out for its default)");
            std::string why;
            // i tells a family's parser which member it has, and so which array element to fill.
            // Parsers for single settings ignore it.
            if (!info.parse(v, i, &s, &why))
                return fail(error, name, v, why);
        }
    }
    // C: is the root unless set. Appended, not assigned: GCC 12 at -O3 takes `= "/"` here for
    // an overlapping copy inside std::string and stops a -Werror Release build.
    if (s.drive[2].empty())
        s.drive[2].push_back('/');

    if (out)
        *out = s;
    return true;
}

// Takes functions of getenv's own type, whose result is a plain char pointer. The lambda must be
// without captures to convert to a function pointer, so the lookup travels in a static variable;
// overlapping calls with different lookups would disturb each other.
bool settings_parse(char *(*lookup)(const char *name), pc_settings *out, std::string *error) {
    static char *(*env)(const char *);
    env = lookup;
    return settings_parse([](const char *name) -> const char * { return env ? env(name) : nullptr; }, out,
                          error);
}

namespace {

// The settings given as arguments, name and value, in order.
std::vector<std::pair<std::string, std::string>> &argument_settings =
    *new std::vector<std::pair<std::string, std::string>>();

// Accepts PC_ and at least one capital, digit or underscore before the first '='. Later ones
// belong to the value, so PC_CONSOLE=socket:/run/s,group=g splits after PC_CONSOLE. The name need
// not be known yet.
bool setting_argument(const char *arg, std::string *name, std::string *value) {
    if (std::strncmp(arg, "PC_", 3) != 0)
        return false;
    const char *eq = std::strchr(arg, '=');
    if (!eq || eq == arg + 3)
        return false;
    for (const char *p = arg + 3; p < eq; ++p)
        if (!((*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_'))
            return false;
    name->assign(arg, (size_t)(eq - arg));
    value->assign(eq + 1);
    return true;
}

// Compares with the names built from the table, so PC_COM4 is known and PC_COM5 is not.
bool known_setting(const std::string &name) {
    for (const pc_setting_info &info : pc_setting_table)
        for (int i = 0; i < settings_name_count(info); ++i)
            if (settings_name(info, i) == name)
                return true;
    return false;
}

} // namespace

// Stops at the first argument that does not look like a setting; from there on everything is the
// program's, even a later PC_ word.
void settings_take_arguments(int *argc, char **argv) {
    int taken = 0;
    std::string name, value;
    while (1 + taken < *argc && argv[1 + taken] && setting_argument(argv[1 + taken], &name, &value)) {
        argument_settings.emplace_back(name, value);
        taken++;
    }
    if (taken == 0)
        return;
    // With argc 4 and two settings taken, argv[3] moves to 1 and the null at argv[4] moves to 2,
    // leaving argc 2. The bound includes argc itself so that the list stays null-terminated.
    for (int i = 1; i + taken <= *argc; ++i)
        argv[i] = argv[i + taken]; // argv[argc] (a null pointer) moves along
    *argc -= taken;
}

// A pointer into argument_settings stays valid only until another argument is added. An argument
// given empty is returned as such and does not fall back to the environment, so settings_parse
// refuses it.
const char *settings_lookup(const char *name) {
    // The last of several arguments for one setting wins, as a later assignment would.
    for (size_t i = argument_settings.size(); i-- > 0;)
        if (argument_settings[i].first == name)
            return argument_settings[i].second.c_str();
    return std::getenv(name);
}

// Names are checked here because settings_parse asks only for names in the table and would pass
// over a mistyped argument in silence. Unknown PC_ names in the environment are not reported.
bool settings_parse_arguments_and_environment(pc_settings *out, std::string *error) {
    for (const auto &a : argument_settings)
        if (!known_setting(a.first))
            return fail(error, settings_quote(a.first), a.second.c_str(), "is not a machine setting");
    return settings_parse(settings_lookup, out, error);
}

// The machine settings (PC_*), each checked in full before the machine is built, so that a
// typing error is refused with one line naming the setting rather than showing up later.
#include "pc/settings.h"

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

// Turns PC_* settings, given as leading arguments or in the environment, into one checked
// pc_settings. settings_take_arguments has to run first: it moves the arguments into
// argument_settings, which settings_lookup searches before the environment.
// settings_parse_arguments_and_environment then refuses unknown argument names and hands
// settings_lookup to settings_parse, which asks for each setting by name. The small parsers below
// return false on bad text, the line and socket parsers with a reason, and fail() joins name,
// value and reason into the error line.
pc_settings pc_config;

namespace {

// Compares without regard to case. The loop ends where the shorter string ends, so the last
// comparison is true only if both ended there: "vg" against "vga" compares a zero with 'a' and
// fails.
bool ascii_equal(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (rt_tolower((unsigned char)*a) != rt_tolower((unsigned char)*b))
            return false;
    return *a == *b;
}

bool all_digits(const std::string &s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!rt_isdigit((unsigned char)c))
            return false;
    return true;
}

// A decimal number without sign in [lo, hi].
bool parse_number(const std::string &s, long lo, long hi, long *out) {
    // Nine digits at most keep the value at or below 999999999, so it fits a 32-bit int and the
    // callers' casts lose nothing. Leading zeros count as digits: a ten-character "0000000001" is
    // refused.
    if (!all_digits(s) || s.size() > 9)
        return false;
    long v = (long)rt_atol(s.c_str());
    if (v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// One of a fixed list of words; gives its index.
bool parse_choice(const char *value, const char *const *words, int count, int *out) {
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
    // scale is the weight of the latest fraction digit. For "1.25", v becomes 1, then 1.2 with
    // scale 0.1, then 1.25 with scale 0.01.
    double v = 0.0, scale = 1.0;
    bool digits = false, point = false;
    for (; *s; ++s) {
        if (rt_isdigit((unsigned char)*s)) {
            digits = true;
            if (point) {
                scale /= 10.0;
                v += (*s - '0') * scale;
            } else {
                v = v * 10.0 + (*s - '0');
                // Checked after each digit before the point, so a long run of digits is refused
                // long before v could reach infinity.
                if (v > 1e9)
                    return false;
            }
        } else if (*s == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Refuses an empty string, a lone "." and every form of zero; "5." and ".5" both pass.
    if (!digits || !(v > 0.0))
        return false;
    *out = v;
    return true;
}

// Gives the absolute path with symbolic links resolved, so the result still names the same
// directory after pc_boot has changed to PC_CWD. real_path is left alone on failure.
bool existing_directory(const char *path, std::string *real_path) {
    struct stat st;
    char real[PATH_MAX];
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode) || !realpath(path, real))
        return false;
    *real_path = real;
    return true;
}

// The result is false in every case, so a caller can report and leave in one return statement.
// error may be null, as when known_setting runs the parser. A typical line is: PC_FOSSIL: '2' is
// not 0 or 1.
bool fail(std::string *error, const std::string &name, const char *value, const std::string &why) {
    if (error)
        *error = name + ": '" + value + "' " + why;
    return false;
}

// The rest of socket:PATH[,group=NAME]. The path must fit a Unix-domain socket address.
bool parse_console_socket(const std::string &rest, pc_settings *s, std::string *why) {
    const std::string option = ",group=";
    // The last ",group=" splits the text: "/run/pc.sock,group=bbs" gives the path "/run/pc.sock"
    // and the group "bbs". With two groups the first stays in the path, where the comma test below
    // refuses it.
    size_t at = rest.rfind(option);
    std::string path = rest.substr(0, at), group;
    if (at != std::string::npos) {
        group = rest.substr(at + option.size());
        if (group.empty() || group.find_first_of(",/:") != std::string::npos) {
            *why = "has a group that is not a group name";
            return false;
        }
    }
    // The empty test must come first, since path[0] and back() need a character to look at.
    if (path.empty() || path[0] != '/' || path.back() == '/' || path.find(',') != std::string::npos) {
        *why = "is not socket:PATH with an absolute file path";
        return false;
    }
    // With its closing zero byte a path of 107 bytes fills the 108 bytes that sun_path has on
    // Linux.
    if (path.size() > 107) {
        *why = "has a socket path longer than 107 bytes";
        return false;
    }
    // Written only after every check, so a refused value changes nothing in s. A socket console
    // turns the terminal console off.
    s->console = false;
    s->console_socket = path;
    s->console_group = group;
    return true;
}

// HOST:PORT, or with host_optional also a bare PORT; the port 1-65535 and the host, when
// there is a colon, not empty. The host is the part before the last colon.
bool parse_host_port(const std::string &text, bool host_optional, std::string *host, int *port) {
    // Searching from the end lets the host hold colons itself: "::1:80" is host "::1" and port 80.
    // A colon in first place means an empty host and is refused, even where the host is optional.
    size_t colon = text.rfind(':');
    if (colon == 0 || (colon == std::string::npos && !host_optional))
        return false;
    long n;
    if (!parse_number(colon == std::string::npos ? text : text.substr(colon + 1), 1, 65535, &n))
        return false;
    // For a bare port the host keeps the value it had.
    if (colon != std::string::npos)
        *host = text.substr(0, colon);
    *port = (int)n;
    return true;
}

// The kind of line and its address, from the part before the options.
bool parse_line_kind(const std::string &base, pc_line_setting *line, std::string *why) {
    // Sets kind and the fields that go with it; the others keep their defaults. A base shorter
    // than a prefix simply compares unequal, so no length test is needed before compare().
    long n;
    if (base == "none") {
        line->kind = LINE_NONE;
    } else if (base == "stdio") {
        line->kind = LINE_STDIO;
    } else if (base.compare(0, 3, "fd:") == 0) {
        if (!parse_number(base.substr(3), 0, INT_MAX, &n)) {
            *why = "is not fd:N with a descriptor number N";
            return false;
        }
        line->kind = LINE_FD;
        line->fd = (int)n;
    } else if (base.compare(0, 4, "tcp:") == 0) {
        if (!parse_host_port(base.substr(4), false, &line->host, &line->port)) {
            *why = "is not tcp:HOST:PORT with a port 1-65535";
            return false;
        }
        line->kind = LINE_TCP;
    } else if (base.compare(0, 7, "listen:") == 0) {
        if (!parse_host_port(base.substr(7), true, &line->host, &line->port)) {
            *why = "is not listen:[HOST:]PORT with a port 1-65535";
            return false;
        }
        line->kind = LINE_LISTEN;
    } else if (base.compare(0, 7, "door32:") == 0) {
        if (base.size() == 7) {
            *why = "is not door32:PATH with the path of a DOOR32.SYS";
            return false;
        }
        line->kind = LINE_DOOR32;
        // The path is stored as written; whether the file exists is not looked at here.
        line->path = base.substr(7);
    } else if (!base.empty() && base[0] == '/') {
        line->kind = LINE_DEVICE;
        line->path = base;
    } else {
        *why = "is not none, stdio, fd:N, tcp:HOST:PORT, listen:[HOST:]PORT, door32:PATH or a device path";
        return false;
    }
    return true;
}

// Options, each after a comma: ",telnet" for a socket or an outgoing connection, ",utf8"
// and ",irq=N" for any line.
bool parse_line_options(const std::string &options, pc_line_setting *line, std::string *why) {
    // pos stands on the comma before the next option. For ",telnet,irq=5" the first pass finds the
    // comma at 7 and takes "telnet", the second finds none, takes "irq=5" and sets pos to the
    // size, 13, which ends the loop. A trailing comma gives an empty option, which is refused.
    size_t pos = 0;
    bool seen_telnet = false, seen_irq = false, seen_utf8 = false;
    while (pos < options.size()) {
        size_t next = options.find(',', pos + 1);
        std::string opt =
            options.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        pos = next == std::string::npos ? options.size() : next;
        long n;
        // An option seen before fails its own test and falls through to the final else, which
        // refuses it.
        if (opt == "telnet" && !seen_telnet) {
            // Needs line->kind, so parse_line_kind must have run on the same line first.
            if (line->kind != LINE_FD && line->kind != LINE_TCP && line->kind != LINE_DOOR32) {
                *why = "has ,telnet, which only follows fd:N, tcp:HOST:PORT or door32:PATH";
                return false;
            }
            line->telnet = true;
            seen_telnet = true;
        } else if ((opt == "utf8" || opt == "utf8=auto") && !seen_utf8) {
            if (line->kind == LINE_NONE) {
                *why = "has ,utf8, but there is no line";
                return false;
            }
            // Both spellings share seen_utf8, so ",utf8,utf8=auto" is refused as a repeat.
            line->utf8 = opt == "utf8" ? LINE_UTF8_ON : LINE_UTF8_AUTO;
            seen_utf8 = true;
        } else if (opt.compare(0, 4, "irq=") == 0 && !seen_irq) {
            if (!parse_number(opt.substr(4), 1, 15, &n)) {
                *why = "has an irq that is not 1-15";
                return false;
            }
            line->irq = (int)n;
            seen_irq = true;
        } else {
            *why = "has an option that is not telnet, utf8, utf8=auto or irq=N (each once)";
            return false;
        }
    }
    return true;
}

} // namespace

bool settings_parse_line(const char *value, pc_line_setting *out, std::string *why) {
    // A device path may hold commas only in its options part; the first comma starts them.
    std::string v = value;
    size_t comma = v.find(',');
    std::string base = v.substr(0, comma);
    // The comma stays at the front of options, where parse_line_options expects it. *out is
    // written only when both parts are good.
    std::string options = comma == std::string::npos ? std::string() : v.substr(comma);
    pc_line_setting line;
    if (!parse_line_kind(base, &line, why) || !parse_line_options(options, &line, why))
        return false;
    *out = line;
    return true;
}

// Works on a local copy and stops at the first bad value. Either pointer may be null. Each name
// must be asked for whatever the other values are: known_setting learns the valid names by
// recording these calls, and a name asked for only under a condition would be refused as an
// argument.
bool settings_parse(const char *(*lookup)(const char *name), pc_settings *out, std::string *error) {
    pc_settings s;
    auto get = [lookup](const char *name) -> const char * {
        const char *v = lookup ? lookup(name) : nullptr;
        return (v && *v) ? v : nullptr; // an empty value keeps the default
    };
    const char *v;

    for (int i = 0; i < 4; ++i) {
        char name[8] = "PC_COMx";
        // Index 6 is the x, replaced by '1' to '4'; the buffer holds seven characters and the
        // closing zero.
        name[6] = (char)('1' + i);
        if ((v = get(name))) {
            pc_line_setting line;
            std::string why;
            if (!settings_parse_line(v, &line, &why))
                return fail(error, name, v, why);
            // The parsed line serves only as the check; what is kept is the text.
            s.com[i] = v;
        }
    }
    if ((v = get("PC_FOSSIL"))) {
        if (std::strcmp(v, "0") != 0 && std::strcmp(v, "1") != 0)
            return fail(error, "PC_FOSSIL", v, "is not 0 or 1");
        s.fossil = v[0] == '1';
    }
    if ((v = get("PC_VIDEO"))) {
        static const char *const words[] = {"vga", "ega", "cga", "mda"};
        // The index of the word is stored as the number that pc_build casts to pc_adapter, so the
        // words must stay in the order of the enumeration.
        static_assert(ADAPTER_VGA == 0 && ADAPTER_EGA == 1 && ADAPTER_CGA == 2 && ADAPTER_MDA == 3);
        if (!parse_choice(v, words, 4, &s.video))
            return fail(error, "PC_VIDEO", v, "is not one of " + word_list(words, 4));
    }
    if ((v = get("PC_MULTITASKER"))) {
        static const char *const words[] = {"none", "desqview", "windows", "os2-2.0", "os2-2.1"};
        // As for the adapter: the index is later cast to pc_multitasker, so a new word needs its
        // matching value here.
        static_assert(MT_NONE == 0 && MT_DESQVIEW == 1 && MT_WINDOWS == 2 && MT_OS2_20 == 3 &&
                      MT_OS2_21 == 4);
        if (!parse_choice(v, words, 5, &s.multitasker))
            return fail(error, "PC_MULTITASKER", v, "is not one of " + word_list(words, 5));
    }
    if ((v = get("PC_CONSOLE"))) {
        static const char *const words[] = {"none", "auto"};
        int which;
        // This prefix is matched in exact case, unlike the words none and auto.
        if (std::strncmp(v, "socket:", 7) == 0) {
            std::string why;
            if (!parse_console_socket(v + 7, &s, &why))
                return fail(error, "PC_CONSOLE", v, why);
        } else if (!parse_choice(v, words, 2, &which)) {
            return fail(error, "PC_CONSOLE", v, "is not one of auto, none, socket:PATH[,group=NAME]");
        } else {
            s.console = which == 1;
        }
    }
    if ((v = get("PC_CLOCK_START"))) {
        // tm is thrown away: the parse only proves the text usable, and the text is parsed again
        // when the clock is set up.
        struct tm tm;
        if (!clock_parse_local(v, &tm))
            return fail(error, "PC_CLOCK_START", v, "is not a local time YYYY-MM-DDTHH:MM:SS");
        s.clock_start = v;
    }
    if ((v = get("PC_CLOCK_RATE"))) {
        if (!parse_rate(v, &s.clock_rate))
            return fail(error, "PC_CLOCK_RATE", v, "is not a positive decimal number");
    }
    // Has to come before the drives, which use s.cwd for relative directories.
    if ((v = get("PC_CWD"))) {
        if (!existing_directory(v, &s.cwd))
            return fail(error, "PC_CWD", v, "is not an existing directory");
    }
    for (int d = 0; d < 26; ++d) {
        char name[11] = "PC_DRIVE_x";
        name[9] = (char)('A' + d);
        if ((v = get(name))) {
            // The program starts in PC_CWD: a relative directory is found from there.
            std::string path = v[0] != '/' && !s.cwd.empty() ? s.cwd + "/" + v : v;
            if (!existing_directory(path.c_str(), &s.drive[d]))
                return fail(error, name, v, "is not an existing directory");
        }
    }
    // Index 2 is drive C, which falls back to the root of the host's file system.
    if (s.drive[2].empty())
        s.drive[2] = "/";
    if ((v = get("PC_SHELL")))
        s.shell = v;
    if ((v = get("PC_SCREEN_DUMP")))
        s.screen_dump = v;
    if ((v = get("PC_LOG")))
        s.log = v;

    // Reached only when every value was good, so after a failure the caller's settings are as they
    // were.
    if (out)
        *out = s;
    return true;
}

// Takes a lookup with the signature of getenv, whose result is not const. Only a lambda without
// captures converts to a plain function pointer, so the lookup is passed through the static env,
// which all calls share.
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

// Accepts capitals, digits and underscores between "PC_" and the first '='. Later equals signs
// belong to the value, so "PC_CONSOLE=socket:/run/s,group=x" is split after PC_CONSOLE. Anything
// else, such as "PC_com1=x", is left to the program.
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

// Every name the parser asks for: a lookup that answers nothing still asks for each.
std::vector<std::string> &known_names = *new std::vector<std::string>();

bool known_setting(const std::string &name) {
    if (known_names.empty())
        settings_parse(
            [](const char *asked) -> const char * {
                // Stored as a string of its own, because some names come from buffers local to
                // settings_parse that are gone after the call.
                known_names.push_back(asked);
                return nullptr;
            },
            nullptr, nullptr);
    for (const std::string &k : known_names)
        if (k == name)
            return true;
    return false;
}

} // namespace

void settings_take_arguments(int *argc, char **argv) {
    int taken = 0;
    std::string name, value;
    // Stops at the first argument that is not a setting, so a PC_ argument after it stays with the
    // program. Names are not checked against the known ones yet.
    while (1 + taken < *argc && argv[1 + taken] && setting_argument(argv[1 + taken], &name, &value)) {
        argument_settings.emplace_back(name, value);
        taken++;
    }
    if (taken == 0)
        return;
    // With argc 4 and two settings taken, argv[3] moves to 1 and the null pointer from argv[4] to
    // 2, leaving argc 2.
    for (int i = 1; i + taken <= *argc; ++i)
        argv[i] = argv[i + taken]; // argv[argc] (a null pointer) moves along
    *argc -= taken;
}

// An argument hides the environment even when its value is empty, which then means the default.
// The pointer returned for an argument points into argument_settings and may not outlive a change
// to that list.
const char *settings_lookup(const char *name) {
    // The last of several arguments for one setting wins, as a later assignment would.
    for (size_t i = argument_settings.size(); i-- > 0;)
        if (argument_settings[i].first == name)
            return argument_settings[i].second.c_str();
    return std::getenv(name);
}

bool settings_parse_arguments_and_environment(pc_settings *out, std::string *error) {
    // Only arguments can be tested for unknown names, since the environment is asked for known
    // names one at a time.
    for (const auto &a : argument_settings)
        if (!known_setting(a.first))
            return fail(error, a.first, a.second.c_str(), "is not a machine setting");
    return settings_parse(settings_lookup, out, error);
}

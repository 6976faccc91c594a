// The machine settings: every value checked, and one clear line for an unusable one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "pc/base/settings.h"
#include "tests/support/run.h"

namespace {

// Feeds settings to the parser and checks both the parsed values and the exact text of each
// refusal. Most tests put their settings in this map and pass lookup() to settings_parse(), which
// keeps the process environment out of the result. The tests of leading arguments instead call
// settings_take_arguments() first and settings_parse_arguments_and_environment() afterwards; what
// the first call took is held between the two. Each test fills the map anew before parsing, as it
// is shared by them all.
std::map<std::string, std::string> env;

// An absent name gives nullptr and a blank one gives an empty string; the parser treats the two
// differently, with a default for the first and a refusal for the second. The pointer leads into
// the map, so it holds only until that entry is changed or removed.
const char *lookup(const char *name) {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
}

TEST(Settings, DefaultsServeATerminal) {
    env.clear();
    pc_settings s;
    std::string error;
    ASSERT_TRUE(settings_parse(lookup, &s, &error));
    // Ports count from 0, so com[0] is PC_COM1.
    EXPECT_EQ("stdio", s.com[0]);
    EXPECT_FALSE(s.fossil);
    EXPECT_EQ(0, s.video);
    EXPECT_EQ(0, s.multitasker);
    EXPECT_TRUE(s.console);
    EXPECT_EQ("", s.clock_start);
    EXPECT_EQ(1.0, s.clock_rate);
    // Drives are indexed by letter from A:, so 2 is C: and 3 is D:. Only C: has a directory by
    // default; an empty string marks a drive without one.
    EXPECT_EQ("/", s.drive[2]);
    EXPECT_EQ("", s.drive[3]);
    EXPECT_EQ("", s.shell);
}

TEST(Settings, GoodValues) {
    // A drive's directory has to exist when the settings are parsed, so a real one is made.
    std::string dir = make_temp_dir("settings");
    // The values lie at the edges of what is accepted: upper case for a video name, a leap day
    // that exists, a rate with a fraction, and a directory with a trailing slash.
    env = {{"PC_COM2", "tcp:bbs.example:2323,telnet,irq=5"},
           {"PC_FOSSIL", "1"},
           {"PC_VIDEO", "MDA"},
           {"PC_MULTITASKER", "os2-2.1"},
           {"PC_CONSOLE", "none"},
           {"PC_CLOCK_START", "2000-02-29T23:59:30"},
           {"PC_CLOCK_RATE", "60.5"},
           {"PC_DRIVE_D", dir + "/"},
           {"PC_SHELL", "/bin/bash"},
           {"PC_SCREEN_DUMP", dir + "/screen.txt"}};
    pc_settings s;
    std::string error;
    ASSERT_TRUE(settings_parse(lookup, &s, &error)) << error;
    // The serial setting is kept as text, options included; settings_parse_line() takes it apart.
    EXPECT_EQ("tcp:bbs.example:2323,telnet,irq=5", s.com[1]);
    EXPECT_TRUE(s.fossil);
    // A choice is stored as its place in the list that the refusal prints, counted from 0: vga,
    // ega, cga, mda makes mda 3. In the same way os2-2.1 is 4, after none, desqview, windows and
    // os2-2.0.
    EXPECT_EQ(3, s.video);
    EXPECT_EQ(4, s.multitasker);
    EXPECT_FALSE(s.console);
    EXPECT_EQ("2000-02-29T23:59:30", s.clock_start);
    EXPECT_DOUBLE_EQ(60.5, s.clock_rate);
    // The trailing slash is gone.
    EXPECT_EQ(dir, s.drive[3]);
    EXPECT_EQ("/bin/bash", s.shell);
    remove_tree(dir);
}

TEST(Settings, EachUnusableValueGivesOneLine) {
    // Several values look right and still fail. 1997-02-29 has the form of a date, but 1997 is no
    // leap year, and hour 24 does not exist. /etc/passwd exists but is no directory. A socket path
    // ending in a slash names no file. listen::2323 has an empty host, although the host may be
    // left out together with its colon. A rate takes neither an exponent nor a decimal comma.
    const struct {
        const char *name, *value, *error;
    } cases[] = {
        {"PC_VIDEO", "herc", "PC_VIDEO: 'herc' is not one of vga, ega, cga, mda"},
        {"PC_FOSSIL", "yes", "PC_FOSSIL: 'yes' is not 0 or 1"},
        {"PC_CONSOLE", "ncurses", "PC_CONSOLE: 'ncurses' is not one of auto, none, socket:PATH[,group=NAME]"},
        {"PC_CONSOLE", "socket:", "PC_CONSOLE: 'socket:' is not socket:PATH with an absolute file path"},
        {"PC_CONSOLE", "socket:node1.sock",
         "PC_CONSOLE: 'socket:node1.sock' is not socket:PATH with an absolute file path"},
        {"PC_CONSOLE", "socket:/run/lumrick/,group=bbs",
         "PC_CONSOLE: 'socket:/run/lumrick/,group=bbs' is not socket:PATH with an absolute file path"},
        {"PC_CONSOLE", "socket:/run/n1.sock,group=",
         "PC_CONSOLE: 'socket:/run/n1.sock,group=' has a group that is not a group name"},
        {"PC_CONSOLE", "socket:/run/n1.sock,mode=0666",
         "PC_CONSOLE: 'socket:/run/n1.sock,mode=0666' is not socket:PATH with an absolute file path"},
        {"PC_MULTITASKER", "os2",
         "PC_MULTITASKER: 'os2' is not one of none, desqview, windows, os2-2.0, os2-2.1"},
        {"PC_CLOCK_START", "1996-12-31 21:05:00",
         "PC_CLOCK_START: '1996-12-31 21:05:00' is not a local time YYYY-MM-DDTHH:MM:SS"},
        {"PC_CLOCK_START", "1997-02-29T00:00:00",
         "PC_CLOCK_START: '1997-02-29T00:00:00' is not a local time YYYY-MM-DDTHH:MM:SS"},
        {"PC_CLOCK_START", "1996-12-31T24:00:00",
         "PC_CLOCK_START: '1996-12-31T24:00:00' is not a local time YYYY-MM-DDTHH:MM:SS"},
        {"PC_CLOCK_RATE", "0", "PC_CLOCK_RATE: '0' is not a positive decimal number"},
        {"PC_CLOCK_RATE", "-2", "PC_CLOCK_RATE: '-2' is not a positive decimal number"},
        {"PC_CLOCK_RATE", "1e3", "PC_CLOCK_RATE: '1e3' is not a positive decimal number"},
        {"PC_CLOCK_RATE", "2,5", "PC_CLOCK_RATE: '2,5' is not a positive decimal number"},
        {"PC_DRIVE_C", "/no/such/dir", "PC_DRIVE_C: '/no/such/dir' is not an existing directory"},
        {"PC_DRIVE_E", "/etc/passwd", "PC_DRIVE_E: '/etc/passwd' is not an existing directory"},
        {"PC_COM1", "com1",
         "PC_COM1: 'com1' is not none, stdio, fd:N, tcp:HOST:PORT, listen:[HOST:]PORT, door32:PATH or a "
         "device "
         "path"},
        {"PC_COM1", "fd:x", "PC_COM1: 'fd:x' is not fd:N with a descriptor number N"},
        {"PC_COM1", "door32:", "PC_COM1: 'door32:' is not door32:PATH with the path of a DOOR32.SYS"},
        {"PC_COM1", "none,utf8", "PC_COM1: 'none,utf8' has ,utf8, but there is no line"},
        {"PC_COM1", "fd:3,utf8,utf8=auto",
         "PC_COM1: 'fd:3,utf8,utf8=auto' has an option that is not telnet, utf8, utf8=auto or irq=N (each "
         "once)"},
        {"PC_COM3", "tcp:host", "PC_COM3: 'tcp:host' is not tcp:HOST:PORT with a port 1-65535"},
        {"PC_COM3", "tcp::23", "PC_COM3: 'tcp::23' is not tcp:HOST:PORT with a port 1-65535"},
        {"PC_COM4", "listen:70000", "PC_COM4: 'listen:70000' is not listen:[HOST:]PORT with a port 1-65535"},
        {"PC_COM4", "listen::2323", "PC_COM4: 'listen::2323' is not listen:[HOST:]PORT with a port 1-65535"},
        {"PC_COM2", "stdio,telnet",
         "PC_COM2: 'stdio,telnet' has ,telnet, which only follows fd:N, tcp:HOST:PORT or door32:PATH"},
        {"PC_COM2", "listen:2323,telnet",
         "PC_COM2: 'listen:2323,telnet' has ,telnet, which only follows fd:N, tcp:HOST:PORT or door32:PATH"},
        {"PC_COM2", "fd:3,irq=16", "PC_COM2: 'fd:3,irq=16' has an irq that is not 1-15"},
        {"PC_COM2", "fd:3,irq=0", "PC_COM2: 'fd:3,irq=0' has an irq that is not 1-15"},
        {"PC_COM2", "fd:3,fast",
         "PC_COM2: 'fd:3,fast' has an option that is not telnet, utf8, utf8=auto or irq=N (each once)"},
        {"PC_COM2", "fd:3,telnet,telnet",
         "PC_COM2: 'fd:3,telnet,telnet' has an option that is not telnet, utf8, utf8=auto or irq=N (each "
         "once)"},
    };
    for (const auto &c : cases) {
        // The map holds just this one setting, so the refusal can come from nothing else.
        env = {{c.name, c.value}};
        pc_settings s;
        std::string error;
        EXPECT_FALSE(settings_parse(lookup, &s, &error)) << c.name << "=" << c.value;
        EXPECT_EQ(c.error, error);
        // The message must stay on one line, so that it can be printed or logged as it is.
        EXPECT_EQ(std::string::npos, error.find('\n'));
    }
}

TEST(Settings, AnEmptyValueIsRefusedByName) {
    // A template's blank: taken as the default, PC_CONSOLE= would hand a caller's
    // pseudo-terminal the local console. Names whose parser takes any text are among them.
    for (const char *name : {"PC_CONSOLE", "PC_COM1", "PC_CLOCK_RATE", "PC_DRIVE_D", "PC_SHELL", "PC_LOG"}) {
        // The whole map is replaced, so each name is tested with the others absent.
        env = {{name, ""}};
        pc_settings s;
        std::string error;
        EXPECT_FALSE(settings_parse(lookup, &s, &error)) << name;
        EXPECT_EQ(std::string(name) + ": '' is empty (leave the setting out for its default)", error);
    }
    // A named string, because argv needs characters that may be written to and that outlive the
    // call.
    std::string bare = "PC_CONSOLE=";
    char *argv[] = {(char *)"lumgate", bare.data(), (char *)"node1.cfg", nullptr};
    int argc = 3;
    settings_take_arguments(&argc, argv);
    // From here on the blank can come only from what settings_take_arguments() kept.
    unsetenv("PC_CONSOLE");
    pc_settings s;
    std::string error;
    EXPECT_FALSE(settings_parse_arguments_and_environment(&s, &error)) << "as a leading argument too";
    EXPECT_EQ("PC_CONSOLE: '' is empty (leave the setting out for its default)", error);
}

TEST(Settings, ARefusalQuotesAtMostEightyCharacters) {
    const std::string x80(80, 'x'), e = "\xc3\xa9"; // é, two bytes and one character
    // Each value is paired with the text expected between the quotes. In the UTF-8 case 78 letters
    // and three é make 81 characters in 84 bytes; 80 characters stay, which is 82 bytes, and the
    // ellipsis follows. Control characters are shown in caret form, ESC as ^[ and newline as ^J.
    // The string with \x9b is joined from pieces because a hex escape would otherwise swallow the
    // 2 behind it.
    const struct {
        const char *name;
        std::string value, quoted;
    } cases[] = {
        {"eighty stay whole", x80, x80},
        {"the 81st is cut", x80 + "y", x80 + "\u2026"},
        {"100 KB", std::string(100 * 1024, 'z'), std::string(80, 'z') + "\u2026"},
        {"UTF-8 counts by character", std::string(78, 'x') + e + e + e,
         std::string(78, 'x') + e + e + "\u2026"},
        {"controls shown, not sent", "a\x1b]0;owned\x07\nb", "a^[]0;owned^G^Jb"},
        {"C1 controls too, raw or as UTF-8", std::string("\x9b") + "2J \xc2\x9b" + "2J", "\\x9b2J \\u009b2J"},
    };
    for (const auto &c : cases) {
        // PC_VIDEO takes only a few fixed words, so every value in the table is refused and has to
        // be quoted.
        env = {{"PC_VIDEO", c.value}};
        pc_settings s;
        std::string error;
        EXPECT_FALSE(settings_parse(lookup, &s, &error)) << c.name;
        EXPECT_EQ("PC_VIDEO: '" + c.quoted + "' is not one of vga, ega, cga, mda", error) << c.name;
    }
    // A leading argument's name is text from outside too.
    std::string bogus = "PC_" + std::string(4096, 'A') + "=1";
    char *argv[] = {(char *)"lumgate", bogus.data(), nullptr};
    int argc = 2;
    settings_take_arguments(&argc, argv);
    pc_settings s;
    std::string error;
    EXPECT_FALSE(settings_parse_arguments_and_environment(&s, &error));
    // The limit covers the prefix too: three characters of PC_ and 77 of the 4096 letters make 80.
    // The name and the value are cut separately, so the short value is still whole.
    EXPECT_EQ("PC_" + std::string(77, 'A') + "\u2026: '1' is not a machine setting", error);
}

TEST(Settings, TheConsoleOnASocketIsHeadless) {
    // The path ends at the comma and the group is what follows group=. Without that option the
    // group is empty.
    const struct {
        const char *value, *path, *group;
    } cases[] = {
        {"socket:/run/lumrick/node1.sock", "/run/lumrick/node1.sock", ""},
        {"socket:/run/lumrick/node1.sock,group=sysops", "/run/lumrick/node1.sock", "sysops"},
    };
    for (const auto &c : cases) {
        env = {{"PC_CONSOLE", c.value}};
        pc_settings s;
        std::string error;
        ASSERT_TRUE(settings_parse(lookup, &s, &error)) << error;
        // A console on a socket leaves the local terminal alone, just as none does.
        EXPECT_FALSE(s.console) << c.value;
        EXPECT_EQ(c.path, s.console_socket);
        EXPECT_EQ(c.group, s.console_group);
    }
    // The slash and 107 letters make a path of 108 bytes, one more than is allowed.
    env = {{"PC_CONSOLE", ("socket:/" + std::string(107, 'x')).c_str()}};
    pc_settings s;
    std::string error;
    EXPECT_FALSE(settings_parse(lookup, &s, &error));
    EXPECT_NE(std::string::npos, error.find("longer than 107 bytes"));
}

TEST(Settings, SerialLinesTakenApart) {
    // Each row lists all the fields, so it also pins the values of those a line does not use: -1
    // for the descriptor, 0 for port and irq, and empty strings for host and path. An irq of 0
    // therefore means that none was given, which is clear because only 1-15 can be set.
    const struct {
        const char *value;
        pc_line_kind kind;
        int fd;
        const char *host;
        int port;
        const char *path;
        bool telnet;
        int irq;
    } cases[] = {
        {"none", LINE_NONE, -1, "", 0, "", false, 0},
        {"stdio,irq=7", LINE_STDIO, -1, "", 0, "", false, 7},
        {"fd:5,telnet", LINE_FD, 5, "", 0, "", true, 0},
        {"tcp:10.0.0.1:23", LINE_TCP, -1, "10.0.0.1", 23, "", false, 0},
        {"listen:2323", LINE_LISTEN, -1, "", 2323, "", false, 0},
        {"listen:0.0.0.0:2323,irq=15", LINE_LISTEN, -1, "0.0.0.0", 2323, "", false, 15},
        {"/dev/ttyS1,irq=3", LINE_DEVICE, -1, "", 0, "/dev/ttyS1", false, 3},
    };
    for (const auto &c : cases) {
        pc_line_setting line;
        std::string why;
        // This parser sees a value without its setting's name, so the reason it gives does not
        // carry the name either.
        ASSERT_TRUE(settings_parse_line(c.value, &line, &why)) << c.value << ": " << why;
        EXPECT_EQ(c.kind, line.kind) << c.value;
        EXPECT_EQ(c.fd, line.fd) << c.value;
        EXPECT_EQ(c.host, line.host) << c.value;
        EXPECT_EQ(c.port, line.port) << c.value;
        EXPECT_EQ(c.path, line.path) << c.value;
        EXPECT_EQ(c.telnet, line.telnet) << c.value;
        EXPECT_EQ(c.irq, line.irq) << c.value;
        // No row asks for UTF-8, so it has to be off in all of them.
        EXPECT_EQ(LINE_UTF8_OFF, line.utf8) << c.value;
    }
    pc_line_setting line;
    std::string why;
    // Options follow the path after commas and are not part of it. With auto the UTF-8 setting has
    // a third state besides on and off.
    ASSERT_TRUE(settings_parse_line("door32:/bbs/node1/door32.sys,telnet,utf8=auto", &line, &why)) << why;
    EXPECT_EQ(LINE_DOOR32, line.kind);
    EXPECT_EQ("/bbs/node1/door32.sys", line.path);
    EXPECT_TRUE(line.telnet);
    EXPECT_EQ(LINE_UTF8_AUTO, line.utf8);
    // Parses into the same object again: the auto left from the line before must give way to on.
    ASSERT_TRUE(settings_parse_line("stdio,utf8", &line, &why)) << why;
    EXPECT_EQ(LINE_UTF8_ON, line.utf8);
}

} // namespace

namespace {

TEST(Settings, LeadingArgumentsAreTakenOutAndWinOverTheEnvironment) {
    // Taking stops at the first argument that does not have the form of a setting, and everything
    // from there on belongs to the program, even a later PC_FOSSIL=1. The form needs capitals, a
    // name after PC_ and an equals sign. Each row lists what must remain behind argv[0].
    const struct {
        const char *name;
        std::vector<std::string> args; // argv[1..]
        std::vector<std::string> left;
    } cases[] = {
        {"none given", {"node1.cfg", "10"}, {"node1.cfg", "10"}},
        {"two before the program's own", {"PC_CONSOLE=none", "PC_COM1=fd:5", "node1.cfg"}, {"node1.cfg"}},
        {"only settings", {"PC_FOSSIL=1"}, {}},
        {"after the program's first they are its own",
         {"node1.cfg", "PC_FOSSIL=1"},
         {"node1.cfg", "PC_FOSSIL=1"}},
        {"not a setting's form",
         {"pc_fossil=1", "PC_=1", "PC_FOSSIL"},
         {"pc_fossil=1", "PC_=1", "PC_FOSSIL"}},
    };
    for (const auto &c : cases) {
        // All the strings are in place before the first pointer is taken, since a growing vector
        // would move them and leave the pointers dangling.
        std::vector<std::string> storage = {"lumgate"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        for (auto &a : storage)
            argv.push_back(a.data());
        // Like the argv given to main, the array ends in a null pointer that argc does not count.
        argv.push_back(nullptr);
        int argc = (int)storage.size();
        // Shortens argc and argv in place, so the program afterwards sees only its own arguments.
        settings_take_arguments(&argc, argv.data());
        std::vector<std::string> left;
        for (int i = 1; i < argc; i++)
            left.push_back(argv[i]);
        EXPECT_EQ(c.left, left) << c.name;
        EXPECT_STREQ("lumgate", argv[0]) << c.name;
        // The null pointer has to move down with the arguments that remain.
        EXPECT_EQ(nullptr, argv[argc]) << c.name;
    }
    // Taken so far: PC_CONSOLE=none, PC_COM1=fd:5, PC_FOSSIL=1. They win over the environment.
    setenv("PC_FOSSIL", "0", 1);
    // No argument gave this one, so the environment's value should come through.
    setenv("PC_VIDEO", "mda", 1);
    pc_settings s;
    std::string error;
    ASSERT_TRUE(settings_parse_arguments_and_environment(&s, &error)) << error;
    // The environment says 0 and the argument said 1.
    EXPECT_TRUE(s.fossil);
    EXPECT_FALSE(s.console);
    EXPECT_EQ("fd:5", s.com[0]);
    EXPECT_EQ(3, s.video) << "the environment still counts";

    // The misspelt name still has the form of a setting, so it is taken out of argv like a real
    // one; the mistake is reported only when the settings are parsed.
    std::string bogus = "PC_COMM1=fd:5";
    char *argv[] = {(char *)"lumgate", bogus.data(), nullptr};
    int argc = 2;
    settings_take_arguments(&argc, argv);
    EXPECT_FALSE(settings_parse_arguments_and_environment(&s, &error));
    EXPECT_EQ("PC_COMM1: 'fd:5' is not a machine setting", error);
}

TEST(Settings, TheStartingDirectoryAndTheLog) {
    std::string dir = make_temp_dir("settings");
    ASSERT_EQ(0, mkdir((dir + "/d").c_str(), 0755));
    // The drive is given as a bare d, which exists only below the new directory.
    env = {{"PC_CWD", dir}, {"PC_DRIVE_D", "d"}, {"PC_LOG", "node1.log"}};
    pc_settings s;
    std::string error;
    ASSERT_TRUE(settings_parse(lookup, &s, &error)) << error;
    EXPECT_EQ(dir, s.cwd);
    EXPECT_EQ(dir + "/d", s.drive[3]) << "a relative drive is found from PC_CWD";
    // Unlike the drive, the log's name is kept as written and not joined to PC_CWD.
    EXPECT_EQ("node1.log", s.log);
    // Replacing the map also drops the relative drive, so the missing starting directory is the
    // only thing left to refuse.
    env = {{"PC_CWD", dir + "/nothing"}};
    EXPECT_FALSE(settings_parse(lookup, &s, &error));
    EXPECT_EQ("PC_CWD: '" + dir + "/nothing' is not an existing directory", error);
    remove_tree(dir);
}

} // namespace

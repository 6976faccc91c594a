// Fuzz target: the door configuration file, and whichever drop-file reader its type picks.
// C: is a temporary node directory that holds one drop file of every type under C:\N\ (and
// a DORINFO5.DEF alone under C:\M\), so a type and path that the fuzzer finds lead into
// every reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "fuzz/scratch.h"
#include "kit/callrec.h"
#include "kit/doorcfg.h"
#include "pc/dos/dos.h"
#include "tests/support/pc/test_machine.h"

namespace {

using scratch::put;

void put_lines(const std::string &path, int lines, const char *line) {
    std::string s;
    for (int i = 0; i < lines; ++i)
        s += std::string(line) + "\r\n";
    put(path, s.data(), s.size());
}

const std::string &node_dir() {
    static std::string dir = [] {
        std::string d = scratch::dir("doorcfg");
        std::string n = d + "/N";
        mkdir(n.c_str(), 0755);
        put_lines(n + "/DOOR.SYS", 36, "COM1:");
        put_lines(n + "/DORINFO1.DEF", 12, "COM2");
        put_lines(n + "/CALLINFO.BBS", 35, "3");
        put_lines(n + "/SFDOORS.DAT", 24, "TRUE");
        put_lines(n + "/CHAIN.TXT", 21, "40000");
        put_lines(n + "/TRIBBS.SYS", 19, "Y");
        put_lines(n + "/DOOR32.SYS", 11, "2");
        // A DORINFO numbered by node, alone in its directory.
        mkdir((d + "/M").c_str(), 0755);
        put_lines(d + "/M/DORINFO5.DEF", 12, "COM1");
        std::string sys(128, ' '), users(800, ' ');
        put(n + "/PCBOARD.SYS", sys.data(), sys.size());
        put(n + "/USERS", users.data(), users.size());
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &dir = node_dir();
    put(dir + "/door.cfg", data, size);

    pc_test_config config;
    config.drive_c = dir.c_str();
    pc_boot_test(config);

    // The configuration reader upper-cases its arguments in place.
    static char program[] = "LUMGATE.EXE";
    static char name[16];
    std::snprintf(name, sizeof name, "C:\\door.cfg");
    static char *argv[] = {program, name, nullptr};
    td_argc = 2;
    td_argv = argv;
    scratch::run(TDReadConfig);
    return 0;
}

// Fuzz target: the drop-file readers. The first byte picks the reader; the rest is its
// drop file (for PCBoard: the first 128 bytes are PCBOARD.SYS, the others USERS).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fuzz/scratch.h"
#include "kit/callrec.h"
#include "kit/dropfile.h"
#include "pc/dos/dos.h"
#include "pc/dos/rtlib.h"
#include "tests/support/pc/test_machine.h"

namespace {

using scratch::put;

struct reader {
    void (*read)(void);
    const char *file;
};

// The first input byte modulo 8 indexes this table, so 10 picks TDReadCallinfo; reordering or
// adding entries changes which reader a saved input reaches.
const reader readers[] = {
    {TDReadDoorSys, "DOOR.SYS"},    {TDReadDorinfo, "DORINFO1.DEF"}, {TDReadCallinfo, "CALLINFO.BBS"},
    {TDReadSFDoors, "SFDOORS.DAT"}, {TDReadChain, "CHAIN.TXT"},      {TDReadTriBBS, "TRIBBS.SYS"},
    {TDReadPCBoard, "PCBOARD.SYS"}, {TDReadDoor32, "DOOR32.SYS"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const reader &r = readers[data[0] % (sizeof readers / sizeof readers[0])];
    const std::string &dir = scratch::dir("dropfile");
    const uint8_t *body = data + 1;
    size_t n = size - 1;
    // One input has to supply two files here: a body of 200 bytes gives 128 to PCBOARD.SYS and 72
    // to USERS, and a body of 128 or fewer leaves USERS empty.
    if (r.read == TDReadPCBoard) {
        size_t sys = n < PCB_SYS_SIZE ? n : PCB_SYS_SIZE;
        put(dir + "/" + r.file, body, sys);
        put(dir + "/USERS", body + sys, n - sys);
    } else {
        put(dir + "/" + r.file, body, n);
    }

    pc_test_config config;
    config.drive_c = dir.c_str();
    pc_boot_test(config);
    // The root of C: is the scratch directory, so this path leads the reader to the file just
    // written.
    rt_strlcpy(doorfilepath, "C:\\", sizeof doorfilepath);
    // A reader that ends the program comes back here, and the next input can run.
    scratch::run(r.read);
    return 0;
}

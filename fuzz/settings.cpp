// The settings reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/settings.h"
#include "fuzz/scratch.h"
#include "pc/dos/dosfile.h"
#include "tests/support/pc/test_machine.h"

static std::string path;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pc_boot_test();
    path = scratch::dir("settings") + "/input";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    scratch::put(path, data, size);
    // The file was just written, so even an empty input must open and load.
    if (load_settings(path.c_str()) != 1)
        __builtin_trap();
    // The reader clears each slot and copies at most 24 characters into it, so byte 24 stays zero
    // whatever the input.
    for (const auto &word : profanity)
        if (word[PROFANITY_SIZE - 1] != '\0')
            __builtin_trap();
    if (output_file[OUTPUT_FILE_SIZE - 1] != '\0')
        __builtin_trap();
    return 0;
}

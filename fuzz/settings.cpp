// The settings reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "door/settings.h"
#include "pc/dosfile.h"
#include "pc/machine.h"

static std::string path;

static void remove_scratch(void) { std::remove(path.c_str()); }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pc_boot_test();
    path = "/tmp/lumrick-fuzz-settings-" + std::to_string(getpid());
    std::atexit(remove_scratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (load_settings(path.c_str()) != 1)
        __builtin_trap();
    for (const auto &word : profanity)
        if (word[PROFANITY_SIZE - 1] != '\0')
            __builtin_trap();
    if (output_file[OUTPUT_FILE_SIZE - 1] != '\0')
        __builtin_trap();
    return 0;
}

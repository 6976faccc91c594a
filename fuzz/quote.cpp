// The quote record reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "door/view.h"
#include "pc/dosfile.h"
#include "pc/machine.h"

static std::string path;

static void remove_scratch(void) { std::remove(path.c_str()); }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pc_boot_test();
    path = "/tmp/lumrick-fuzz-quote-" + std::to_string(getpid());
    std::atexit(remove_scratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    DFILE *in = dos_fopen(path.c_str(), "r");
    if (!in)
        return 0;
    quote_record record;
    read_quote_record(in, &record);
    dos_fclose(in);
    if (std::strlen(record.author) >= sizeof record.author ||
        std::strlen(record.stamp) >= sizeof record.stamp)
        __builtin_trap();
    for (const auto &line : record.lines)
        if (std::strlen(line) >= sizeof line)
            __builtin_trap();
    return 0;
}

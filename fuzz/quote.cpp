// The quote record reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "door/view.h"
#include "fuzz/scratch.h"
#include "pc/dos/dosfile.h"
#include "tests/support/pc/test_machine.h"

static std::string path;

// The machine is booted once here; the inputs then share it and overwrite the same file.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pc_boot_test();
    path = scratch::dir("quote") + "/input";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    scratch::put(path, data, size);
    DFILE *in = dos_fopen(path.c_str(), "r");
    if (!in)
        return 0;
    quote_record record;
    read_quote_record(in, &record);
    dos_fclose(in);
    // A length that reaches the field's size means the terminator is missing and strlen ran on
    // into the bytes behind it; author may hold 80 characters at most.
    if (std::strlen(record.author) >= sizeof record.author ||
        std::strlen(record.stamp) >= sizeof record.stamp)
        __builtin_trap();
    for (const auto &line : record.lines)
        if (std::strlen(line) >= sizeof line)
            __builtin_trap();
    return 0;
}

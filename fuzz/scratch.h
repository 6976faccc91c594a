// What the file-reader fuzz targets share: a directory of their own for the files the fuzzer's
// bytes become (removed when the fuzzer ends), and the program's exits caught and turned back
// into a return, since a reader ends the program on a bad file.
#ifndef FUZZ_SCRATCH_H
#define FUZZ_SCRATCH_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pc/dos/dos.h"

namespace scratch {

struct ended {};

inline void throw_back(int) { throw ended{}; }

inline std::string &dir_path() {
    static std::string path;
    return path;
}

inline void remove_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_path(), ignored);
}

// The target's directory, made on first use: /tmp/fuzz-<tag>-XXXXXX.
inline const std::string &dir(const char *tag) {
    if (dir_path().empty()) {
        std::string tmpl = std::string("/tmp/fuzz-") + tag + "-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        dir_path() = tmpl;
        std::atexit(remove_dir);
    }
    return dir_path();
}

inline void put(const std::string &path, const void *bytes, size_t n) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (n)
        std::fwrite(bytes, 1, n, f);
    std::fclose(f);
}

// Runs a reader that may end the program, on a machine whose exits throw back.
template <typename F>
void run(F reader) {
    dos_set_exit_hook(throw_back);
    try {
        reader();
    } catch (const ended &) {
    }
    dos_set_exit_hook(nullptr);
}

} // namespace scratch

#endif

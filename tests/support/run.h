// Program tests: run a built program in a directory of its own and collect what it did.
#ifndef TESTS_SUPPORT_RUN_H
#define TESTS_SUPPORT_RUN_H

#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"

struct run_options {
    std::vector<std::string> args;                        // argv[1..]
    std::string cwd;                                      // default: the current directory
    std::vector<std::pair<std::string, std::string>> env; // added to PATH, HOME, TZ=UTC
    std::string input;                                    // standard input (a pipe), then EOF
    int timeout_ms = 20000;                               // killed after this
};

struct run_result {
    int exit_code = -1; // -1 when it did not exit normally
    int signal = 0;     // the signal that ended it, or 0
    bool timed_out = false;
    std::string out, err;
};

run_result run_program(const std::string &program, const run_options &options);

// build/<name>, e.g. build_program("lumgate")
std::string build_program(const char *name);
// a test's own helper program, built beside the tests: probe_program("console_probe")
std::string probe_program(const char *name);

#endif

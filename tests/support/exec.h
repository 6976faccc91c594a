// The last step of starting a program in a child after fork.
#ifndef TESTS_SUPPORT_EXEC_H
#define TESTS_SUPPORT_EXEC_H

#include <string>
#include <vector>

// Runs program with args as argv[1..] and env as its whole environment; exits the child with
// 127 when that fails.
[[noreturn]] void exec_program(const std::string &program, const std::vector<std::string> &args,
                               const std::vector<std::string> &env);

// s in single quotes for a shell command line, its own quotes escaped.
std::string shell_quote(const std::string &s);

#endif

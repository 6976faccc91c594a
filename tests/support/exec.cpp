/*
 * Replaces a forked child with another program, and quotes text so that a shell reads it as one
 * word.
 */
#include "tests/support/exec.h"

#include <unistd.h>

[[noreturn]] void exec_program(const std::string &program, const std::vector<std::string> &args,
                               const std::vector<std::string> &env) {
    // execve wants pointers to writable characters, so the const strings are copied; the copies
    // must stay unchanged once pointed to.
    std::vector<std::string> envs = env, a = args;
    std::string prog = program;
    std::vector<char *> envp, argv;
    for (auto &e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    argv.push_back(prog.data());
    for (auto &s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    execve(prog.c_str(), argv.data(), envp.data());
    _exit(127);
}

std::string shell_quote(const std::string &s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

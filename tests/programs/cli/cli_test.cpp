// --version and --help of every program: answered as the only argument, before the machine
// is built (so a broken PC_* setting does not stop them), on standard output, with code 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/run.h"

namespace {

run_result run(const char *program, std::vector<std::string> args, const std::string &dir) {
    run_options o;
    o.args = std::move(args);
    o.cwd = dir;
    // Unusable settings: a program that built the machine would refuse them with code 1.
    o.env = {{"PC_COM1", "nonsense"}, {"PC_CONSOLE", "nonsense"}};
    return run_program(build_program(program), o);
}

TEST(ProgramOptions, VersionAndHelpOfEveryProgram) {
    std::string dir = make_temp_dir("cli");
    for (const char *program : {"lumgate", "lumrset", "lumcheck", "lumspy"}) {
        run_result v = run(program, {"--version"}, dir);
        EXPECT_EQ(v.exit_code, 0) << program;
        EXPECT_EQ(v.out, std::string(program) + " (Lumrick) " LUMRICK_VERSION "\n") << program;
        EXPECT_EQ(v.err, "") << program;

        run_result h = run(program, {"--help"}, dir);
        EXPECT_EQ(h.exit_code, 0) << program;
        EXPECT_EQ(h.out.rfind(std::string(program) + ": ", 0), 0u) << h.out;
        EXPECT_NE(h.out.find("Usage:\n  " + std::string(program)), std::string::npos) << h.out;
        EXPECT_NE(h.out.find(std::string(program) + "(1)"), std::string::npos) << h.out;
        EXPECT_EQ(h.err, "") << program;
        // The programs on the machine list its settings, first to last.
        if (std::string(program) != "lumspy") {
            size_t first = h.out.find("\n  PC_COM1..4 "), last = h.out.find("\n  PC_LOG ");
            EXPECT_NE(first, std::string::npos) << h.out;
            EXPECT_NE(last, std::string::npos) << h.out;
            EXPECT_LT(first, last) << h.out;
        }
    }
    // lumspy's first line of help names its detach key.
    EXPECT_NE(run("lumspy", {"--help"}, dir).out.find("; Ctrl+] detaches\n"), std::string::npos);
    remove_tree(dir);
}

TEST(ProgramOptions, OnlyAsTheOneArgument) {
    // With anything beside it the option is an ordinary argument: the machine is built and
    // refuses the settings above, the door is never told about --help. With no console and
    // COM2 on standard input and output by default, the refusal goes to the log only.
    std::string dir = make_temp_dir("cli");
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--help", "LOCAL"}, std::vector<std::string>{"door.cfg", "--version"}}) {
        run_options o;
        o.args = args;
        o.cwd = dir;
        o.env = {{"PC_COM1", "nonsense"}, {"PC_CONSOLE", "nonsense"}, {"PC_LOG", "door.log"}};
        run_result r = run_program(build_program("lumgate"), o);
        EXPECT_EQ(r.exit_code, 1) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err, "") << args[0];
        EXPECT_NE(read_file(dir + "/door.log").find("PC_CO"), std::string::npos) << args[0];
        std::remove((dir + "/door.log").c_str());
    }
    remove_tree(dir);
}

} // namespace

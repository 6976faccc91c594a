// The main of every test binary. Each test case runs in a process of its own, as CTest runs
// them: the machine and the kit keep their state in module variables for the whole run, so a
// case must never see what an earlier one left. Run whole (no filter, or a filter that picks
// several cases) the binary starts itself once per case and sums up; run for one case it runs
// it here. Either way a case whose process ends before the case is over (a program's exit
// that the test did not catch) fails, whatever the exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/exec.h"

namespace {

const char *const ONE_CASE = "LUMRICK_TEST_ONE_CASE"; // set in the processes the whole run starts

bool cases_done = false;

void ended_inside_a_case() {
    if (cases_done || testing::internal::InDeathTestChild())
        return;
    const testing::TestInfo *now = testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf(stderr,
                 "\n[  FAILED  ] %s%s%s: the process ended inside the test case (a program's end the test "
                 "does not expect and check)\n",
                 now ? now->test_suite_name() : "", now ? "." : "", now ? now->name() : "");
    std::fflush(stderr);
    _exit(1);
}

// The cases the arguments select, as the binary lists them; false when it could not list them.
bool selected_cases(const std::vector<std::string> &args, std::vector<std::string> *cases) {
    std::string cmd;
    for (const std::string &a : args)
        cmd += shell_quote(a) + " ";
    cmd += "--gtest_list_tests";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return false;
    std::string suite;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string l(line);
        std::string word =
            l.substr(l.find_first_not_of(' ') == std::string::npos ? 0 : l.find_first_not_of(' '));
        word = word.substr(0, word.find_first_of(" \n"));
        if (word.empty())
            continue;
        if (l[0] != ' ')
            suite = word;
        else
            cases->push_back(suite + word);
    }
    return pclose(p) == 0;
}

// Runs each case in a process of its own; the exit code of the whole run.
int each_case_alone(const std::vector<std::string> &args) {
    setenv(ONE_CASE, "1", 1);
    std::vector<std::string> cases;
    if (!selected_cases(args, &cases)) {
        std::fprintf(stderr, "[  FAILED  ] the test cases could not be listed\n");
        return 1;
    }
    std::printf("[==========] %zu test cases, each in a process of its own\n", cases.size());
    std::fflush(stdout);
    std::vector<std::string> failed;
    for (const std::string &c : cases) {
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<std::string> a = args;
            a.push_back("--gtest_filter=" + c);
            a.push_back("--gtest_brief=1"); // a case's own output only when it fails
            std::vector<char *> argv;
            for (std::string &s : a)
                argv.push_back(s.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid)
            status = -1;
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::string why = status == -1          ? "not run"
                              : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                    : "exit code " + std::to_string(WEXITSTATUS(status));
            failed.push_back(c + " (" + why + ")");
            std::printf("[  FAILED  ] %s (%s)\n", c.c_str(), why.c_str());
        } else {
            std::printf("[       OK ] %s\n", c.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("[==========] %zu test cases ran.\n[  PASSED  ] %zu test cases.\n", cases.size(),
                cases.size() - failed.size());
    for (const std::string &f : failed)
        std::printf("[  FAILED  ] %s\n", f.c_str());
    if (!failed.empty())
        std::printf("\n%zu FAILED TEST%s\n", failed.size(), failed.size() == 1 ? "" : "S");
    std::fflush(stdout);
    return failed.empty() ? 0 : 1;
}

// Whether the flags ask for one case, a listing or a death test's own run: then the cases run here.
bool runs_here(int argc, char **argv) {
    if (std::getenv(ONE_CASE))
        return true;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a.rfind("--gtest_list_tests", 0) == 0 || a.rfind("--gtest_internal_", 0) == 0)
            return true;
        if (a.rfind("--gtest_filter=", 0) == 0) {
            std::string f = a.substr(15);
            if (f.find_first_of("*?:-") == std::string::npos)
                return true; // one case by its full name
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv, argv + argc);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0)
        args[0].assign(self, (size_t)n); // the binary itself, wherever it was started from
    bool here = runs_here(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (!here)
        return each_case_alone(args);
    std::atexit(ended_inside_a_case);
    int result = RUN_ALL_TESTS();
    cases_done = true;
    return result;
}

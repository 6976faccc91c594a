// A node directory on a fresh machine for the call set-up tests: C: is a temporary directory,
// the program's end is caught in-process, and DOS standard output is captured.
#ifndef TESTS_KIT_CALLSETUP_H
#define TESTS_KIT_CALLSETUP_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/callrec.h"
#include "kit/startup.h"
#include "pc/dos/dos.h"
#include "pc/dos/dosfile.h"
#include "tests/support/run.h"

#include "pc/machine.h"
#include "tests/support/pc/test_machine.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define FIXTURES LUMRICK_SOURCE_DIR "/tests/fixtures/dropfiles/"

struct program_ended {
    int code;
};

inline void throw_on_exit(int code) { throw program_ended{code}; }

// What a piece of start-up did: its exit code (-1 when it returned) and what it printed.
struct outcome {
    int code = -1;
    std::string out;
};

class CallSetup : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir("callsetup");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        boot();
    }
    void boot() {
        pc_test_config config;
        config.drive_c = dir.c_str();
        pc_boot_test(config);
        dos_set_exit_hook(throw_on_exit);
    }
    void TearDown() override {
        pc_test_expect_no_exit();
        if (chdir("/") != 0) {
        }
        remove_tree(dir);
    }

    // name is relative to C:\ (the temporary directory); directories are made as needed.
    void write(const std::string &name, const std::string &bytes) {
        std::string path = dir + "/" + name;
        for (size_t slash = path.find('/', dir.size() + 1); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            ::mkdir(path.substr(0, slash).c_str(), 0755);
        write_file(path, bytes);
    }
    // A DOS text file: the lines, each ended by CR LF.
    static std::string lines(const std::vector<std::string> &l) {
        std::string s;
        for (const std::string &line : l)
            s += line + "\r\n";
        return s;
    }
    // The lines of a fixture drop file.
    static std::vector<std::string> fixture_lines(const std::string &name) {
        std::string bytes = read_file(FIXTURES + name);
        std::vector<std::string> l;
        size_t start = 0;
        for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
            l.push_back(bytes.substr(start, end - start));
        return l;
    }

    // The command line, kept for the configuration reader as TDInitialize keeps it.
    void args(const std::vector<std::string> &a) {
        arg_text = a;
        arg_text.insert(arg_text.begin(), "LUMGATE.EXE");
        arg_ptrs.clear();
        for (std::string &s : arg_text)
            arg_ptrs.push_back(s.data());
        arg_ptrs.push_back(nullptr);
        td_argc = (int)arg_text.size();
        td_argv = arg_ptrs.data();
    }
    int argc() const { return (int)arg_text.size(); }
    char **argv() { return arg_ptrs.data(); }

    // DOS standard input reads these bytes, then ends. The machine starts afresh, so that an
    // input that ended before is forgotten.
    void stdin_from(const std::string &bytes) {
        boot();
        std::string path = dir + "/.stdin";
        write_file(path, bytes);
        int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::dup2(fd, 0), 0);
        ::close(fd);
    }

    static outcome run(const std::function<void()> &step) {
        outcome o;
        testing::internal::CaptureStdout();
        try {
            step();
        } catch (const program_ended &e) {
            o.code = e.code;
        }
        dos_fflush(dos_stdout);
        o.out = testing::internal::GetCapturedStdout();
        return o;
    }

    std::string dir;
    std::vector<std::string> arg_text;
    std::vector<char *> arg_ptrs;
};

#endif

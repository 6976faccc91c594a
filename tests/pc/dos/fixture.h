// A fresh test machine whose C: is a temporary directory, with a few helpers.
#ifndef TESTS_PC_DOS_FIXTURE_H
#define TESTS_PC_DOS_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tests/support/pc/test_machine.h"
#include "tests/support/run.h"

// Gives a test a machine whose C: is a new temporary directory, removed again afterwards. SetUp
// makes the directory and boots on it; the helpers take names relative to root, with forward
// slashes, and work on the host directly, past the DOS layer under test.
class DosDisk : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override {
        char real[4096];
        root = make_temp_dir("dos");
        // Resolves symbolic links, so that root agrees with the paths getcwd reports.
        ASSERT_TRUE(realpath(root.c_str(), real));
        root = real;
        boot();
    }
    void TearDown() override {
        // Tests move the process's working directory into root, so it is moved out before root is
        // deleted.
        if (chdir("/") != 0) { /* nothing to restore */
        }
        remove_tree(root);
    }
    void boot() {
        pc_test_config config;
        config.drive_c = root.c_str();
        pc_boot_test(config);
    }
    void mkdir_p(const std::string &rel) {
        std::string path = root;
        size_t pos = 0;
        // One directory a round: "bbs/node1" makes bbs, then bbs/node1. One that exists already is
        // left as it is, since mkdir's result is ignored.
        while (pos <= rel.size()) {
            size_t slash = rel.find('/', pos);
            if (slash == std::string::npos)
                slash = rel.size();
            path += "/" + rel.substr(pos, slash - pos);
            mkdir(path.c_str(), 0755);
            pos = slash + 1;
        }
    }
    std::string host(const std::string &rel) const { return rel.empty() ? root : root + "/" + rel; }
    std::vector<std::string> entries(const std::string &rel) const {
        std::vector<std::string> names;
        DIR *d = opendir(host(rel).c_str());
        // A missing directory gives the same empty list as an empty one.
        if (!d)
            return names;
        while (struct dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
        // readdir promises no order, so the names are sorted by bytes.
        std::sort(names.begin(), names.end());
        return names;
    }
};

#endif

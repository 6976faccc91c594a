// The layers' include rules, checked over the include lines of the source tree.
//
// Above the machine line (door/, kit/, config/) a program reads like a DOS program: it
// includes the machine's DOS, firmware and device headers and the C++ library, never a
// POSIX, socket or terminal header, nor the host's back-ends. Below it, includes run one
// way: the machine (pc/ top) builds everything; DOS stands on the firmware, the firmware on
// the devices; the host's back-ends (pc/host/) see nothing of the machine but the line
// interface they implement and the timing rules (pc/base/pacing.h); the interfaces every
// floor shares (pc/base/: the serial line, diagnostics, the settings as read, the timing
// rules) include nothing above them; nothing in pc/ knows the door or the kit. Within pc/,
// no two modules include each other's headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct layer {
    const char *folder;               // files directly in it (pc/ alone: not its subfolders)
    std::vector<std::string> allowed; // project includes: a folder ("pc/devices/") or a file
    bool system_headers;              // <name.h> headers (POSIX and the like) allowed
};

const std::vector<std::string> any_project = {"pc/", "kit/", "door/", "config/"};

const layer layers[] = {
    {"door",
     {"door/", "kit/", "pc/devices/", "pc/firmware/", "pc/dos/", "pc/cli.h", "pc/base/diag.h"},
     false},
    {"kit", {"kit/", "pc/devices/", "pc/firmware/", "pc/dos/", "pc/cli.h", "pc/base/diag.h"}, false},
    {"config", {"config/", "pc/devices/", "pc/firmware/", "pc/dos/", "pc/cli.h", "pc/base/diag.h"}, false},
    {"pc", {"pc/"}, true},
    {"pc/dos",
     {"pc/dos/", "pc/firmware/", "pc/devices/", "pc/host/host.h", "pc/host/host_file.h", "pc/base/"},
     true},
    {"pc/firmware", {"pc/firmware/", "pc/devices/", "pc/host/host.h", "pc/base/"}, true},
    {"pc/devices", {"pc/devices/", "pc/base/"}, true},
    {"pc/host", {"pc/host/", "pc/base/serial_line.h", "pc/base/pacing.h"}, true},
    {"pc/base", {"pc/base/"}, true},
};

// Includes that break the rules today and are known; each is to go.
const std::vector<std::string> known_exceptions = {};

// Modules of pc/ (a header and its .cpp, named by their path without the extension) that
// include each other's headers today and are known: each is to go.
const std::vector<std::string> known_two_way = {};

// The header an include line names and whether in angle brackets; false for other lines.
bool include_of(const std::string &text, std::string *target, bool *angle) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos || text[i] != '#')
        return false;
    i = text.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || text.compare(i, 7, "include") != 0)
        return false;
    i = text.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (text[i] != '<' && text[i] != '"'))
        return false;
    *angle = text[i] == '<';
    size_t end = text.find(*angle ? '>' : '"', i + 1);
    if (end == std::string::npos)
        return false;
    *target = text.substr(i + 1, end - i - 1);
    return true;
}

bool starts_with_any(const std::string &s, const std::vector<std::string> &prefixes) {
    for (const std::string &p : prefixes)
        if (p.back() == '/' ? s.compare(0, p.size(), p) == 0 : s == p)
            return true;
    return false;
}

TEST(Layers, IncludesRunOneWay) {
    const fs::path root = LUMRICK_SOURCE_DIR;
    std::vector<std::string> broken, exceptions_seen;
    int files = 0;
    for (const layer &l : layers) {
        for (const fs::directory_entry &e : fs::directory_iterator(root / l.folder)) {
            std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            files++;
            std::string file = std::string(l.folder) + "/" + e.path().filename().string();
            std::ifstream in(e.path());
            std::string text;
            for (int n = 1; std::getline(in, text); n++) {
                std::string target;
                bool angle;
                if (!include_of(text, &target, &angle))
                    continue;
                bool ok;
                if (angle)
                    ok = l.system_headers || target.find('.') == std::string::npos;
                else
                    ok = !starts_with_any(target, any_project) || starts_with_any(target, l.allowed);
                std::string where = file + " includes " + target;
                bool known = std::find(known_exceptions.begin(), known_exceptions.end(), where) !=
                             known_exceptions.end();
                if (known)
                    exceptions_seen.push_back(where);
                else if (!ok)
                    broken.push_back(where + " (line " + std::to_string(n) + ")");
            }
        }
    }
    EXPECT_GT(files, 50) << "the source tree was not found at " << root;
    std::string list;
    for (const std::string &b : broken)
        list += "\n  " + b;
    EXPECT_TRUE(broken.empty()) << "includes against the layers:" << list;
    for (const std::string &k : known_exceptions)
        EXPECT_NE(std::find(exceptions_seen.begin(), exceptions_seen.end(), k), exceptions_seen.end())
            << "a known exception is gone; take it off the list: " << k;
}

// The folders of the machine, as their files' include lines join them, form a ladder: no
// folder reaches, through any chain of includes, back to itself.
TEST(Layers, MachineFoldersHaveNoCircle) {
    const fs::path root = LUMRICK_SOURCE_DIR;
    std::map<std::string, std::set<std::string>> edges;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(root / "pc")) {
        std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::string from = fs::relative(e.path().parent_path(), root).generic_string();
        std::ifstream in(e.path());
        std::string text, target;
        bool angle;
        while (std::getline(in, text)) {
            if (!include_of(text, &target, &angle) || angle || target.compare(0, 3, "pc/") != 0)
                continue;
            std::string to = fs::path(target).parent_path().generic_string();
            if (to != from)
                edges[from].insert(to);
        }
    }
    EXPECT_GT(edges.size(), 4u) << "the machine's folders were not found at " << root;
    // Depth-first, keeping the path: a folder met again on its own path closes a circle.
    std::map<std::string, int> state; // 1: on the path, 2: done
    std::vector<std::string> path;
    std::string circle;
    std::function<void(const std::string &)> visit = [&](const std::string &f) {
        state[f] = 1;
        path.push_back(f);
        for (const std::string &t : edges[f]) {
            if (!circle.empty())
                break;
            if (state[t] == 1) {
                for (auto it = std::find(path.begin(), path.end(), t); it != path.end(); ++it)
                    circle += *it + " -> ";
                circle += t;
            } else if (state[t] == 0) {
                visit(t);
            }
        }
        path.pop_back();
        state[f] = 2;
    };
    for (const auto &kv : edges)
        if (state[kv.first] == 0 && circle.empty())
            visit(kv.first);
    EXPECT_TRUE(circle.empty()) << "the machine's folders include each other in a circle: " << circle;
}

// Each module's own header comes with its .cpp; a module that includes another's header and
// is included back by it is one piece in two files, or has a function declared in the wrong
// one.
TEST(Layers, NoTwoModulesOfTheMachineIncludeEachOther) {
    const fs::path root = LUMRICK_SOURCE_DIR;
    std::map<std::string, std::set<std::string>> uses; // module -> modules whose headers it includes
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(root / "pc")) {
        std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::string module = fs::relative(e.path(), root).replace_extension().generic_string();
        std::ifstream in(e.path());
        std::string text, target;
        bool angle;
        while (std::getline(in, text))
            if (include_of(text, &target, &angle) && !angle && target.compare(0, 3, "pc/") == 0) {
                std::string other = fs::path(target).replace_extension().generic_string();
                if (other != module)
                    uses[module].insert(other);
            }
    }
    EXPECT_GT(uses.size(), 40u) << "the source tree was not found at " << root;
    std::vector<std::string> found;
    for (const auto &[a, theirs] : uses)
        for (const std::string &b : theirs)
            if (a < b && uses.count(b) && uses[b].count(a))
                found.push_back(a + " <-> " + b);
    std::string list;
    for (const std::string &pair : found)
        if (std::find(known_two_way.begin(), known_two_way.end(), pair) == known_two_way.end())
            list += "\n  " + pair;
    EXPECT_TRUE(list.empty()) << "modules that include each other:" << list;
    for (const std::string &k : known_two_way)
        EXPECT_NE(std::find(found.begin(), found.end(), k), found.end())
            << "a known pair is gone; take it off the list: " << k;
}

} // namespace

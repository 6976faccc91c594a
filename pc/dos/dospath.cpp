// DOS names on the host's file system: drives mapped to host directories, a current drive
// and a current directory per drive, and each component of a path found without regard to
// case, the way DOS finds it on its own disks.
#include "pc/dos/dospath.h"

#include <cstring>
#include <vector>

#include "pc/base/settings.h"
#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"
#include "pc/dos/rtlib.h"
#include "pc/host/host_file.h"

namespace {

// The current directory of a drive: below the drive's root (known), or, when the host's
// working directory lies under no drive's mapping, that host directory itself.
struct drive_dir {
    bool known = true;
    std::string below_root; // components joined by '/', as named on disk
    std::string host_abs;   // when !known
};

int cur_drive = 2;
drive_dir dirs[26];

bool is_sep(char c) { return c == '\\' || c == '/'; }

// The host's root directory. Assigned as one character rather than from the literal "/":
// GCC 12 at -O3 wrongly reports an overlapping copy (-Wrestrict) inside std::string's
// assignment from a short literal, and this form is the same string without that path.
void set_root(std::string &s) { s.assign(1, '/'); }

std::vector<std::string> split(const std::string &s) {
    std::vector<std::string> out;
    std::string part;
    for (char c : s) {
        if (is_sep(c)) {
            if (!part.empty())
                out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        out.push_back(part);
    return out;
}

std::string join(const std::string &base, const std::vector<std::string> &comps) {
    std::string p = base;
    for (const std::string &c : comps) {
        if (p.empty() || p.back() != '/')
            p += '/';
        p += c;
    }
    if (p.empty())
        set_root(p);
    return p;
}

// The host path rest of host below root, when host lies under root.
bool under_root(const std::string &host, const std::string &root, std::string *rest) {
    if (root == "/") {
        *rest = host.size() > 1 ? host.substr(1) : "";
        return !host.empty() && host[0] == '/';
    }
    if (host.compare(0, root.size(), root) != 0)
        return false;
    if (host.size() == root.size()) {
        rest->clear();
        return true;
    }
    if (host[root.size()] != '/')
        return false;
    *rest = host.substr(root.size() + 1);
    return true;
}

} // namespace

std::string dos_drive_root(int drive) {
    // The mapping as the host names it (no links, no trailing '/'), so that the working
    // directory the host reports can be found under it.
    static std::string given[26], real[26];
    if (drive < 0 || drive >= 26)
        return "";
    std::string root = pc_config.drive[drive];
    if (root.empty() && drive == 2)
        set_root(root);
    if (root.empty())
        return "";
    if (root != given[drive]) {
        given[drive] = root;
        if (!host_file_real_path(root, &real[drive]))
            real[drive] = root;
        while (real[drive].size() > 1 && real[drive].back() == '/')
            real[drive].pop_back();
    }
    return real[drive];
}

bool dos_resolve(const char *dos_path, dos_resolved *out) {
    const char *p = dos_path;
    int drive = cur_drive;
    if (rt_isalpha((unsigned char)p[0]) && p[1] == ':') {
        drive = rt_toupper((unsigned char)p[0]) - 'A';
        p += 2;
    }
    std::string root = dos_drive_root(drive);
    if (root.empty())
        return false;

    std::string base = root;
    std::vector<std::string> comps;
    if (!is_sep(*p)) {
        if (dirs[drive].known) {
            comps = split(dirs[drive].below_root);
        } else {
            set_root(base);
            comps = split(dirs[drive].host_abs);
        }
    }
    bool missing = false;
    for (const std::string &name : split(p)) {
        if (name == ".")
            continue;
        if (name == "..") {
            if (!comps.empty())
                comps.pop_back();
            continue;
        }
        std::string found;
        if (!missing && host_file_find_any_case(join(base, comps), name, &found)) {
            comps.push_back(found);
        } else {
            missing = true;
            comps.push_back(name);
        }
    }
    out->drive = drive;
    out->host = join(base, comps);
    out->exists = !missing;
    return true;
}

bool dos_host_path(const char *dos_path, char *host, size_t size) {
    pc_catch_up();
    dos_resolved r;
    if (!dos_path || !dos_resolve(dos_path, &r) || r.host.size() + 1 > size)
        return false;
    std::memcpy(host, r.host.c_str(), r.host.size() + 1);
    return true;
}

void dos_paths_reset(void) {
    for (drive_dir &d : dirs)
        d = drive_dir();
    cur_drive = 2;
    std::string here;
    if (!host_file_working_dir(&here)) {
        dirs[2].known = false;
        set_root(dirs[2].host_abs);
        return;
    }
    // The most specific mapping that holds the working directory names it.
    size_t best = 0;
    int best_drive = -1;
    std::string best_rest;
    for (int d = 0; d < 26; ++d) {
        std::string root = dos_drive_root(d), rest;
        if (root.empty() || !under_root(here, root, &rest))
            continue;
        if (best_drive < 0 || root.size() > best) {
            best = root.size();
            best_drive = d;
            best_rest = rest;
        }
    }
    if (best_drive < 0) {
        dirs[2].known = false;
        dirs[2].host_abs = here;
        return;
    }
    cur_drive = best_drive;
    dirs[best_drive].below_root = best_rest;
}

int dos_getdisk(void) {
    pc_catch_up();
    return cur_drive;
}

void dos_setdisk(int drive) {
    pc_catch_up();
    std::string root = dos_drive_root(drive);
    if (root.empty())
        return;
    drive_dir &d = dirs[drive];
    std::string host = d.known ? join(root, split(d.below_root)) : d.host_abs;
    if (host_file_change_dir(host) != 0) {
        if (host_file_change_dir(root) != 0)
            return;
        d = drive_dir();
    }
    cur_drive = drive;
}

int dos_getcurdir(int drive, char *dir, int size) {
    pc_catch_up();
    int d = drive == 0 ? cur_drive : drive - 1;
    if (d < 0 || d >= 26 || dos_drive_root(d).empty() || !dirs[d].known || size <= 0)
        return -1;
    const std::string &below = dirs[d].below_root;
    if ((int)below.size() + 1 > size)
        return -1;
    for (size_t i = 0; i < below.size(); ++i)
        dir[i] = below[i] == '/' ? '\\' : below[i];
    dir[below.size()] = 0;
    return 0;
}

int dos_chdir(const char *path) {
    pc_catch_up();
    dos_resolved r;
    if (!path || !*path || !dos_resolve(path, &r) || !r.exists)
        return -1;
    if (host_file_stat(r.host) != HOST_FILE_DIRECTORY)
        return -1;
    if (r.drive == cur_drive && host_file_change_dir(r.host) != 0)
        return -1;
    drive_dir &d = dirs[r.drive];
    std::string rest;
    if (under_root(r.host, dos_drive_root(r.drive), &rest)) {
        d.known = true;
        d.below_root = rest;
        d.host_abs.clear();
    } else {
        d.known = false;
        d.host_abs = r.host;
    }
    return 0;
}

int dos_getfileattr(const char *path, unsigned *attrib) {
    pc_catch_up();
    dos_resolved r;
    host_file_type type;
    if (!path || !*path || !dos_resolve(path, &r) || !r.exists ||
        (type = host_file_stat(r.host)) == HOST_FILE_NONE)
        return -1;
    *attrib = type == HOST_FILE_DIRECTORY ? FA_DIREC : 0;
    return 0;
}

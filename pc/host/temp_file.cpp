// The temporaries a file is written to before it is renamed over the old one. Each is named
// after the file, the program's process and the host, so that one a killed program left
// behind (SIGKILL or a power loss in the middle of a publication) can be known as stale: its
// process is gone from this host. The next replacement in that directory removes it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "pc/host/host.h"

namespace {

#define TEMP_MARK     ".lumrick-" // between the file's name and the process
#define HOST_TAG_MAX  32          // of the host's name, in a temporary's name
#define FILE_NAME_MAX 255

// The host's name as it stands in a temporary's: letters, digits and '_' only, so that it
// never holds the '-' that ends the process number, nor a '/'.
const std::string &host_tag() {
    static const std::string tag = [] {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) != 0 || !name[0])
            std::strcpy(name, "host");
        std::string t;
        for (const char *p = name; *p && t.size() < HOST_TAG_MAX; p++)
            t += (std::isalnum((unsigned char)*p) && (unsigned char)*p < 128) ? *p : '_';
        return t;
    }();
    return tag;
}

// The process that name (".NAME.lumrick-PID-HOST", HOST this host's) is the temporary of, or
// 0 when it has not that shape.
long temp_owner(const char *name) {
    const std::string &host = host_tag();
    size_t n = std::strlen(name);
    if (name[0] != '.' || n < host.size() + 1 || std::strcmp(name + n - host.size(), host.c_str()) != 0 ||
        name[n - host.size() - 1] != '-')
        return 0;
    size_t end = n - host.size() - 1; // the '-' after the digits
    size_t start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9')
        start--;
    size_t mark = std::strlen(TEMP_MARK);
    if (start == end || end - start > 10 || start < mark + 2 ||
        std::strncmp(name + start - mark, TEMP_MARK, mark) != 0)
        return 0;
    long pid = std::strtol(name + start, nullptr, 10);
    return pid > 0 && pid <= INT_MAX ? pid : 0;
}

bool running(long pid) { return kill((pid_t)pid, 0) == 0 || errno == EPERM; }

} // namespace

unsigned host_new_file_mode(void) {
    static const mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return (mode_t)(0666 & ~mask);
    }();
    return mode;
}

std::string host_dir_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string host_temp_path(const std::string &target) {
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string tail = TEMP_MARK + std::to_string((long)getpid()) + "-" + host_tag();
    // A long name is cut so that the temporary's still fits in a directory entry.
    if (1 + name.size() + tail.size() > FILE_NAME_MAX)
        name.resize(FILE_NAME_MAX - 1 - tail.size());
    return dir + "." + name + tail;
}

std::vector<std::string> host_remove_stale_temps(const std::string &dir) {
    std::vector<std::string> removed;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return removed;
    while (struct dirent *e = readdir(d)) {
        long pid = temp_owner(e->d_name);
        // This process's own may be open (a second file replaced at once); one of an earlier
        // process that had the same number goes when this one writes that file.
        if (pid == 0 || pid == (long)getpid() || running(pid))
            continue;
        std::string path = dir + (dir == "/" ? "" : "/") + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0)
            removed.push_back(path);
    }
    closedir(d);
    return removed;
}

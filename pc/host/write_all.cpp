// Writing a buffer whole to a descriptor, for every back-end that writes straight to one.
#include "pc/host/host.h"

#include <cerrno>
#include <unistd.h>

bool host_write_all(int fd, const char *p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

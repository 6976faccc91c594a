// The caller's side of a line under test: taking in what the far end has sent.
#ifndef TESTS_SUPPORT_ARRIVED_H
#define TESTS_SUPPORT_ARRIVED_H

#include <poll.h>
#include <unistd.h>

#include <string>

// Appends what has arrived on fd to *received, waiting up to ms for the first of it. True
// when something came or nothing did in time; false when the line has ended.
inline bool take_arrived(int fd, std::string *received, int ms) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0)
        return true;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0)
        return false;
    received->append(buf, (size_t)n);
    return true;
}

#endif

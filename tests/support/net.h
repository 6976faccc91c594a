// Network tests reach the door only on loopback: a free port, a caller connecting, a port
// listening for the door to connect back, and a look whether the door listens yet.
#ifndef TESTS_SUPPORT_NET_H
#define TESTS_SUPPORT_NET_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

inline sockaddr_in loopback_address(int port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A listening socket on a free loopback port (close-on-exec); the port in *port.
inline int listen_loopback(int *port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback_address(0);
    bind(s, (sockaddr *)&a, sizeof a);
    listen(s, 1);
    socklen_t len = sizeof a;
    getsockname(s, (sockaddr *)&a, &len);
    *port = ntohs(a.sin_port);
    return s;
}

// A loopback port nobody uses now, for a program the test starts to listen on. A port the
// kernel handed out and took back could go to another test, or be some connection's local
// port, before the program binds it; so the port comes from outside the kernel's own range,
// starting at a place set by the test's pid, and is claimed for the test's lifetime by a lock
// that other tests, taking ports the same way, respect.
inline int free_loopback_port() {
    int low = 32768, high = 60999;
    if (FILE *f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%d %d", &low, &high) != 2)
            low = 32768, high = 60999;
        std::fclose(f);
    }
    constexpr int SPAN = 10000;
    int first = low - SPAN;
    if (first < 1024)
        first = high + 1;
    std::string dir = "/tmp/lumrick-test-ports";
    mkdir(dir.c_str(), 0777);
    for (int i = 0; first + SPAN <= 65536 && i < SPAN; i++) {
        int port = first + (int)(((unsigned)getpid() * 7u + (unsigned)i) % (unsigned)SPAN);
        std::string name = dir + "/" + std::to_string(port);
        int lock = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock < 0)
            continue;
        if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
            close(lock);
            continue;
        }
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback_address(port);
        bool free = bind(s, (sockaddr *)&a, sizeof a) == 0;
        close(s);
        if (free)
            return port; // the lock stays held until the test's process ends
        close(lock);
    }
    int port = 0; // no lock can be had here: fall back on a port of the kernel's
    close(listen_loopback(&port));
    return port;
}

// Connects to 127.0.0.1:port, trying again until timeout_ms; the socket or -1.
inline int connect_loopback(int port, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 50) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback_address(port);
        if (connect(s, (sockaddr *)&a, sizeof a) == 0)
            return s;
        close(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// Whether something listens on 127.0.0.1:port, found without connecting (a connection would
// be a caller).
inline bool loopback_listening(int port) {
    std::ifstream f("/proc/net/tcp");
    char want[32];
    std::snprintf(want, sizeof want, "0100007F:%04X", port);
    std::string line;
    while (std::getline(f, line))
        if (line.find(want) != std::string::npos && line.find(" 0A ") != std::string::npos)
            return true;
    return false;
}

#endif

// Network tests reach the door only on loopback: a free port, a caller connecting, a port
// listening for the door to connect back, and a look whether the door listens yet.
#ifndef TESTS_SUPPORT_NET_H
#define TESTS_SUPPORT_NET_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

// A loopback port nobody uses now.
inline int free_loopback_port() {
    int port = 0;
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

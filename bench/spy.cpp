// What the sysop's viewers cost the caller: the echo of a typed key on a door whose console is
// on a socket, with a viewer that never reads and one that reads every screen attached,
// beside the same door with no viewer, in the same run.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/harness.h"
#include "pc/host/screen_wire.h"

using namespace bench;

namespace {

// Echo times of typed keys (a character and a Backspace by turns, so the line never fills).
std::vector<double> time_keys(caller &c, int keys, int gap_ms, int64_t budget_ns) {
    std::vector<double> ns;
    int64_t end = now_ns() + budget_ns;
    for (int i = 0; i < keys && now_ns() < end; i++) {
        bool typed = i % 2 == 0;
        std::string key = typed ? "a" : "\b", echo = typed ? "a" : "\b \b";
        sleep_ms(gap_ms);
        c.pump(0);
        size_t from = c.received.size();
        int64_t t0 = now_ns();
        if (!c.send(key) || !c.wait_bytes(from + echo.size(), t0 + 5 * 1000000000LL))
            break;
        ns.push_back((double)(now_ns() - t0));
    }
    return ns;
}

// A viewer attached to the door's socket, watching; -1 when it could not attach.
int attach(const std::string &path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    int small = 2048;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    if (connect(fd, (sockaddr *)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    std::string hello;
    wire_put(hello, WIRE_HELLO, wire_hello(WIRE_VERSION, WIRE_MODE_WATCH));
    if (write(fd, hello.data(), hello.size()) != (ssize_t)hello.size()) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string figures(std::vector<double> &ns) {
    return fmt_us(percentile(ns, 50)) + " / " + fmt_us(percentile(ns, 99));
}

} // namespace

int main(int argc, char **argv) {
    parse_args(argc, argv);
    const int keys = quick ? 6 : 400;
    const int gap_ms = quick ? 5 : 20;
    const int64_t budget = (quick ? 3LL : 12LL) * 1000000000;

    node n;
    std::string sock = n.path("node1.sock");
    caller door = start_door(SOCKET, false, n, {{"PC_CONSOLE", "socket:" + sock}});
    if (!enter_quote_line(door, now_ns() + 15 * 1000000000LL)) {
        row("Echo of a typed key with viewers attached", "socket", "UART", "no quote line within 15 s", "—",
            "—", "—");
        return 1;
    }
    sleep_ms(100);
    time_keys(door, quick ? 2 : 10, 1, budget);
    std::vector<double> alone = time_keys(door, keys, gap_ms, budget);

    int stuck = attach(sock);
    int reading = attach(sock);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buf[65536];
        pollfd p = {reading, POLLIN, 0};
        while (!done.load() && reading >= 0)
            if (poll(&p, 1, 50) > 0 && read(reading, buf, sizeof buf) <= 0)
                break;
    });
    sleep_ms(200);
    std::vector<double> watched = time_keys(door, keys, gap_ms, budget);
    done.store(true);
    reader.join();

    std::string measured = stuck < 0 || reading < 0 ? "no viewer could attach" : figures(watched);
    row("Echo of a typed key, p50 / p99, a viewer that never reads and one that reads attached", "socket",
        "UART", measured, "no viewer " + figures(alone),
        ratio(percentile(watched, 50), percentile(alone, 50)) + " / " +
            ratio(percentile(watched, 99), percentile(alone, 99)),
        "≤ 1.5× / ≤ 2×");
    if (stuck >= 0)
        close(stuck);
    if (reading >= 0)
        close(reading);
    return 0;
}

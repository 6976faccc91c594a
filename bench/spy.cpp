// What the sysop's viewers cost the caller: the echo of a typed key on a door whose console is
// on a socket, with a viewer that never reads and one that reads every screen attached,
// beside the same door with no viewer, in the same run; then the same echo and the door's CPU
// while the viewer at the keyboard sends keys as fast as the socket takes them.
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

// A viewer attached to the door's socket, watching or at the keyboard; -1 when it could not
// attach.
int attach(const std::string &path, int mode = WIRE_MODE_WATCH) {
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
    wire_put(hello, WIRE_HELLO, wire_hello(WIRE_VERSION, mode));
    if (write(fd, hello.data(), hello.size()) != (ssize_t)hello.size()) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string figures(std::vector<double> &ns) {
    return fmt_us(percentile(ns, 50)) + " / " + fmt_us(percentile(ns, 99));
}

// Echo times while the process's CPU is measured: the times, and its CPU in % of a core.
std::vector<double> time_keys_cpu(caller &c, int keys, int gap_ms, int64_t budget_ns, double *cpu_percent) {
    double cpu0 = cpu_seconds(c.pid);
    int64_t t0 = now_ns();
    std::vector<double> ns = time_keys(c, keys, gap_ms, budget_ns);
    double wall = (double)(now_ns() - t0) / 1e9;
    *cpu_percent = wall > 0 ? (cpu_seconds(c.pid) - cpu0) / wall * 100 : 0;
    return ns;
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

    // The viewer at the keyboard floods Home (a sysop key: it shows the key list on the status
    // bar and sends the caller nothing), reading what the door sends it on the side.
    double cpu_alone = 0, cpu_flooded = 0;
    sleep_ms(300);
    std::vector<double> before = time_keys_cpu(door, keys, gap_ms, budget, &cpu_alone);
    int keyboard = attach(sock, WIRE_MODE_KEYS);
    std::atomic<bool> flooding{true};
    std::atomic<long> sent_keys{0};
    std::thread flood([&] {
        std::string batch;
        for (int i = 0; i < 4096; i++)
            wire_put(batch, WIRE_KEY, std::string{'\0', '\x47'});
        while (flooding.load() && keyboard >= 0) {
            ssize_t n = send(keyboard, batch.data(), batch.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent_keys += n / 5;
        }
    });
    std::thread drain([&] {
        char buf[65536];
        pollfd p = {keyboard, POLLIN, 0};
        while (flooding.load() && keyboard >= 0)
            if (poll(&p, 1, 50) > 0 && read(keyboard, buf, sizeof buf) <= 0)
                break;
    });
    sleep_ms(300);
    std::vector<double> flooded = time_keys_cpu(door, keys, gap_ms, budget, &cpu_flooded);
    flooding.store(false);
    if (keyboard >= 0)
        shutdown(keyboard, SHUT_RDWR);
    flood.join();
    drain.join();
    if (keyboard >= 0)
        close(keyboard);
    bool all_echoed = (int)flooded.size() == keys;
    std::string flood_measured =
        keyboard < 0  ? "no viewer could attach"
        : !all_echoed ? std::to_string(flooded.size()) + " of " + std::to_string(keys) + " keys echoed"
                      : figures(flooded);
    row("Echo of a typed key, p50 / p99, while the viewer at the keyboard floods keys (" +
            std::to_string(sent_keys.load()) + " sent)",
        "socket", "UART", flood_measured, "no viewer " + figures(before),
        ratio(percentile(flooded, 50), percentile(before, 50)) + " / " +
            ratio(percentile(flooded, 99), percentile(before, 99)),
        "≤ 2× at p50");
    row("CPU of the door, % of a core, while the viewer at the keyboard floods keys", "socket", "UART",
        fmt("%.2f %%", cpu_flooded), "no viewer " + fmt("%.2f %%", cpu_alone),
        fmt("+%.2f %%", cpu_flooded - cpu_alone), "≤ +5 %");
    return 0;
}

// Start-up: from the fork and exec of the door to the first byte of its menu on the caller's
// line, the median of many starts, beside a trivial program's exec on the same kind of line
// (echo writing one byte) in the same run, the two taken by turns.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/harness.h"

using namespace bench;

namespace {

const int64_t SECOND = 1000000000;

// Time from before the fork until the first byte has arrived; 0 when none came.
double first_byte_ns(caller (*start)(const node &), const node &n) {
    int64_t t0 = now_ns();
    caller c = start(n);
    if (!c.wait_bytes(1, t0 + 10 * SECOND))
        return 0;
    return (double)(now_ns() - t0);
}

caller door(const node &n) { return start_door(SOCKET, false, n); }
caller trivial(const node &) { return start_program(SOCKET, {"/bin/echo", "x"}); }

} // namespace

int main(int argc, char **argv) {
    parse_args(argc, argv);
    const int runs = quick ? 3 : 20;
    node n;
    std::vector<double> door_ns, trivial_ns;
    for (int i = 0; i < runs; i++) {
        if (double t = first_byte_ns(door, n))
            door_ns.push_back(t);
        if (double t = first_byte_ns(trivial, n))
            trivial_ns.push_back(t);
    }
    double d = median(door_ns), t = median(trivial_ns);
    row("Start-up, exec to the first menu byte, median of " + std::to_string(runs), line_name(SOCKET), "UART",
        door_ns.empty() ? "no byte within 10 s" : fmt_us(d), "echo " + fmt_us(t), ratio(d, t), "≤ 10 ms");
    return 0;
}

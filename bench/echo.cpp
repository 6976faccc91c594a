// How long a caller waits to see a typed key: one key sent into a quote line, timed until its
// echo has arrived, on each kind of line and with each driver, beside a native program
// answering each key the same way on the same kind of line (bench_native_echo). Keys come
// at a typist's pace, so the door is idle when each one arrives.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/harness.h"

using namespace bench;

namespace {

struct sample {
    std::vector<double> ns;
    std::string error;
};

// Sends keys one at a time, each after a pause, timing each until its echo is complete.
// Typed characters and Backspaces alternate so the line never fills.
sample time_keys(caller &c, int keys, int gap_ms, int64_t budget_ns) {
    sample s;
    int64_t end = now_ns() + budget_ns;
    for (int i = 0; i < keys && now_ns() < end; i++) {
        bool typed = i % 2 == 0;
        std::string key = typed ? "a" : "\b";
        std::string echo = typed ? key : "\b \b";
        sleep_ms(gap_ms);
        c.pump(0);
        size_t from = c.received.size();
        int64_t t0 = now_ns();
        if (!c.send(key) || !c.wait_bytes(from + echo.size(), t0 + 5 * 1000000000LL)) {
            s.error = "no echo within 5 s";
            break;
        }
        int64_t t1 = now_ns();
        if (c.received.compare(from, echo.size(), echo) != 0) {
            s.error = "wrong echo";
            break;
        }
        s.ns.push_back((double)(t1 - t0));
    }
    return s;
}

} // namespace

int main(int argc, char **argv) {
    parse_args(argc, argv);
    const int keys = quick ? 6 : 400;
    const int gap_ms = quick ? 5 : 20;
    const int64_t budget = (quick ? 3LL : 12LL) * 1000000000;
    const int warmup = quick ? 2 : 10;

    for (line_kind kind : all_lines) {
        caller server = start_echo_server(kind);
        time_keys(server, warmup, 1, budget);
        sample base = time_keys(server, keys, gap_ms, budget);
        double b50 = percentile(base.ns, 50), b99 = percentile(base.ns, 99);
        for (bool fossil : {false, true}) {
            node n;
            caller door = start_door(kind, fossil, n);
            sample got;
            if (!enter_quote_line(door, now_ns() + 15 * 1000000000LL))
                got.error = "no quote line within 15 s";
            else {
                sleep_ms(100);
                got = time_keys(door, keys, gap_ms, budget);
            }
            std::string figure =
                "Echo of a typed key, p50 / p99 (" + std::to_string(got.ns.size()) + " keys)";
            std::string measured;
            if (got.ns.empty())
                measured = got.error;
            else {
                measured = fmt_us(percentile(got.ns, 50)) + " / " + fmt_us(percentile(got.ns, 99));
                if (!got.error.empty())
                    measured += " then " + got.error;
            }
            row(figure, line_name(kind), fossil ? "FOSSIL" : "UART", measured,
                "native echo " + fmt_us(b50) + " / " + fmt_us(b99),
                got.ns.empty()
                    ? "—"
                    : ratio(percentile(got.ns, 50), b50) + " / " + ratio(percentile(got.ns, 99), b99),
                "≤ 1.3 × / ≤ 2 ×");
        }
    }
    return 0;
}

// How long a caller waits to see a typed key: one key sent into a quote line, timed until its
// echo has arrived, on each kind of line and with each driver, beside a native program
// answering each key the same way on the same kind of line (bench_native_echo). Keys come
// at a typist's pace, so the door is idle when each one arrives, and go to the native program
// and the two doors in turn, so all three are measured under the same load.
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

// One key sent after a pause, timed until its echo is complete; false (with the reason) when
// it did not come back whole.
bool time_key(caller &c, bool typed, int gap_ms, sample *s) {
    std::string key = typed ? "a" : "\b";
    std::string echo = typed ? key : "\b \b";
    sleep_ms(gap_ms);
    c.pump(0);
    size_t from = c.received.size();
    int64_t t0 = now_ns();
    if (!c.send(key) || !c.wait_bytes(from + echo.size(), t0 + 5 * 1000000000LL)) {
        s->error = "no echo within 5 s";
        return false;
    }
    int64_t t1 = now_ns();
    if (c.received.compare(from, echo.size(), echo) != 0) {
        s->error = "wrong echo";
        return false;
    }
    s->ns.push_back((double)(t1 - t0));
    return true;
}

// Keys to each process in turn, so the native program and the doors meet the same load on
// a shared machine. Typed characters and Backspaces alternate so the line never fills; a
// process that stops answering is left out from then on.
void time_keys(std::vector<caller *> &to, std::vector<sample> &got, int keys, int gap_ms, int64_t budget_ns) {
    int64_t end = now_ns() + budget_ns;
    for (int i = 0; i < keys && now_ns() < end; i++)
        for (size_t p = 0; p < to.size(); p++)
            if (got[p].error.empty())
                time_key(*to[p], i % 2 == 0, gap_ms, &got[p]);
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
        node uart_node, fossil_node;
        caller uart = start_door(kind, false, uart_node);
        caller fossil = start_door(kind, true, fossil_node);
        std::vector<caller *> to = {&server, &uart, &fossil};
        std::vector<sample> got(3);
        for (size_t p = 1; p < 3; p++)
            if (!enter_quote_line(*to[p], now_ns() + 15 * 1000000000LL))
                got[p].error = "no quote line within 15 s";
        sleep_ms(100);
        time_keys(to, got, warmup, 1, budget);
        for (sample &g : got)
            g.ns.clear();
        time_keys(to, got, keys, gap_ms, 3 * budget);
        double b50 = percentile(got[0].ns, 50), b99 = percentile(got[0].ns, 99);
        for (size_t p = 1; p < 3; p++) {
            sample &g = got[p];
            std::string figure = "Echo of a typed key, p50 / p99 (" + std::to_string(g.ns.size()) + " keys)";
            std::string measured;
            if (g.ns.empty())
                measured = g.error;
            else {
                measured = fmt_us(percentile(g.ns, 50)) + " / " + fmt_us(percentile(g.ns, 99));
                if (!g.error.empty())
                    measured += " then " + g.error;
            }
            row(figure, line_name(kind), p == 2 ? "FOSSIL" : "UART", measured,
                "native echo " + fmt_us(b50) + " / " + fmt_us(b99),
                g.ns.empty() ? "—"
                             : ratio(percentile(g.ns, 50), b50) + " / " + ratio(percentile(g.ns, 99), b99),
                "≤ 1.3 × / ≤ 2 ×");
        }
    }
    return 0;
}

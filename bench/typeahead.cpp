// Keys typed ahead that produce no output: Backspaces on an empty quote line, sent in one
// write with a marker key behind them, timed until the marker's echo; and a paste of 2,000
// Backspaces, three lines and Y in one write, timed until the door asks for Enter, with a
// look whether exactly those three lines were saved. Each is stated as the rate the door took
// the keys at, against the rate the line brings them at.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/harness.h"

using namespace bench;

namespace {

const int64_t SECOND = 1000000000;
// One key's time on a line at 38400 bps: ten bits.
const double LINE_KEY_NS = 10.0 / 38400 * 1e9;

// The rate keys arrive at on a line of the given speed, and the rate a door took them at:
// ten bits a key, as the line sends them.
std::string bps(double ns_per_key) { return fmt("%.0f bps", 10 / (ns_per_key / 1e9)); }

struct burst_time {
    double ns_per_key = 0;
    std::string error;
};

burst_time silent_keys(line_kind kind, bool fossil, int keys, int rounds, int64_t budget_ns,
                       const char *rate = "38400") {
    burst_time r;
    node n(rate);
    caller c = start_door(kind, fossil, n);
    if (!enter_quote_line(c, now_ns() + 15 * SECOND)) {
        r.error = "no quote line within 15 s";
        return r;
    }
    std::vector<double> per_key;
    std::string burst = std::string((size_t)keys, '\b') + "x";
    for (int i = 0; i < rounds; i++) {
        sleep_ms(50);
        c.pump(0);
        size_t from = c.received.size();
        int64_t t0 = now_ns();
        if (!c.send(burst) || !c.wait_for("x", t0 + budget_ns, from)) {
            r.error = "over " + std::to_string(budget_ns / SECOND) + " s for " + std::to_string(keys + 1) +
                      " keys (over " + fmt_us((double)budget_ns / (keys + 1)) + " a key)";
            return r;
        }
        per_key.push_back((double)(now_ns() - t0) / (double)(keys + 1));
        // Back to an empty line for the next round.
        size_t at = c.received.size();
        if (!c.send("\b") || !c.wait_for("\b \b", now_ns() + 5 * SECOND, at)) {
            r.error = "no echo of a Backspace";
            return r;
        }
    }
    r.ns_per_key = median(per_key);
    return r;
}

struct paste_result {
    double ns = 0;
    std::string error;
    bool saved_exactly = false;
};

paste_result paste(line_kind kind, bool fossil, int64_t budget_ns) {
    paste_result r;
    node n;
    caller c = start_door(kind, fossil, n);
    if (!enter_quote_line(c, now_ns() + 15 * SECOND)) {
        r.error = "no quote line within 15 s";
        return r;
    }
    sleep_ms(50);
    c.pump(0);
    size_t from = c.received.size();
    std::string keys = std::string(2000, '\b') + "one\rtwo\rthree\ry";
    int64_t t0 = now_ns();
    if (!c.send(keys) || !c.wait_for("Press enter to continue.", t0 + budget_ns, from))
        r.error = "not done in " + std::to_string(budget_ns / SECOND) + " s";
    else
        r.ns = (double)(now_ns() - t0);
    // The record: the author, the time, the three lines and the colour (red).
    std::string record = read_file(n.path("message.dat"));
    size_t date_end = record.find("\r\n", record.find("\r\n") + 2);
    r.saved_exactly = record.compare(0, 13, "Ann Example\r\n") == 0 && date_end != std::string::npos &&
                      record.substr(date_end) == "\r\none\r\ntwo\r\nthree\r\n4";
    return r;
}

} // namespace

int main(int argc, char **argv) {
    parse_args(argc, argv);
    const int keys = quick ? 5 : 1000;
    const int rounds = quick ? 1 : 5;
    const int64_t budget = (quick ? 3 : 20) * SECOND;
    const size_t paste_size = 2000 + 15;

    auto silent_row = [&](line_kind kind, bool fossil, const char *rate, const std::string &figure) {
        double line_ns = LINE_KEY_NS * 38400 / std::atof(rate);
        burst_time t = silent_keys(kind, fossil, keys, rounds, budget, rate);
        row(figure, line_name(kind), fossil ? "FOSSIL" : "UART",
            t.error.empty() ? fmt_us(t.ns_per_key) + ", " + bps(t.ns_per_key) : t.error,
            std::string("the line: ") + fmt_us(line_ns) + ", " + rate + " bps",
            t.error.empty() ? ratio(line_ns, t.ns_per_key) + " the line's rate" : "—",
            std::string("≥ 1 × (") + rate + " bps)");
    };
    for (line_kind kind : all_lines)
        for (bool fossil : {false, true})
            silent_row(kind, fossil, "38400",
                       "Keys typed ahead with no output (" + std::to_string(keys) + " Backspaces), a key");
    // On a faster line the keys arrive faster: the door must still keep up.
    for (bool fossil : {false, true})
        silent_row(SOCKET, fossil, "115200",
                   "Keys typed ahead with no output (" + std::to_string(keys) +
                       " Backspaces) at 115200 bps, a key");
    for (line_kind kind : all_lines) {
        if (quick && kind != SOCKET)
            continue;
        double line_ns = LINE_KEY_NS * (double)paste_size;
        for (bool fossil : {false, true}) {
            paste_result p = paste(kind, fossil, budget);
            std::string saved = p.saved_exactly ? "the three lines saved" : "NOT the three lines saved";
            row("Paste of 2,000 Backspaces, three lines and Y", line_name(kind), fossil ? "FOSSIL" : "UART",
                (p.error.empty() ? fmt_us(p.ns) + ", " + bps(p.ns / (double)paste_size) : p.error) + "; " +
                    saved,
                "the line: " + fmt_us(line_ns) + ", 38400 bps",
                p.error.empty() ? ratio(line_ns, p.ns) + " the line's rate" : "—",
                "≥ 1 × (38400 bps), the three lines saved");
        }
    }
    return 0;
}

// A large ANSI display file shown non-stop: the door's menu file is 1 MiB of coloured lines;
// the caller answers the first "more" prompt with N and the rest comes in one stream, timed
// until the menu's prompt. Beside it, cat of the same file through the same kind of line.
// Both are given per byte. First, the instructions the door runs a displayed byte, counted
// by perf_event_open where the machine has the counter and by callgrind otherwise.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/harness.h"

using namespace bench;

namespace {

std::string ansi_file(size_t size) {
    std::string s;
    char line[128];
    for (int i = 0; s.size() < size; i++) {
        std::snprintf(line, sizeof line,
                      "\x1b[%d;3%dmLine %06d: the quick brown fox jumps over the lazy dog %02d\r\n", i % 2,
                      1 + i % 7, i, i % 100);
        s += line;
    }
    s.resize(size - 2);
    return s + "\r\n";
}

struct rate {
    double ns_per_byte = 0;
    std::string error;
};

// cat relays the file from a pipe fed here to the line; timed from the first byte fed, once
// cat is known to be running, until the last has arrived.
rate time_cat(line_kind kind, const std::string &file) {
    rate r;
    int feed[2];
    if (pipe2(feed, O_CLOEXEC) != 0) {
        r.error = "no pipe";
        return r;
    }
    caller c = start_program(kind, {"/bin/cat"}, feed[0]);
    close(feed[0]);
    int64_t deadline = now_ns() + 30 * 1000000000LL;
    if (write(feed[1], "!", 1) != 1 || !c.wait_bytes(1, deadline)) {
        close(feed[1]);
        r.error = "cat sent nothing";
        return r;
    }
    fcntl(feed[1], F_SETFL, O_NONBLOCK);
    size_t want = 1 + file.size(), fed = 0;
    int64_t t0 = now_ns();
    while (c.received.size() < want && now_ns() < deadline) {
        if (fed < file.size()) {
            ssize_t w = write(feed[1], file.data() + fed, file.size() - fed);
            if (w > 0)
                fed += (size_t)w;
        }
        if (!c.pump(fed < file.size() ? 0 : 100))
            break;
    }
    int64_t t1 = now_ns();
    close(feed[1]);
    if (c.received.size() < want)
        r.error = "cat sent " + std::to_string(c.received.size()) + " bytes";
    else
        r.ns_per_byte = (double)(t1 - t0) / (double)file.size();
    return r;
}

rate time_door(line_kind kind, bool fossil, const std::string &file, int timeout_s) {
    rate r;
    node n;
    write_file(n.path("menu.scr"), file);
    caller c = start_door(kind, fossil, n);
    const std::string more = "<N>onstop or <ENTER> for more? ";
    if (!c.wait_for(more, now_ns() + 15 * 1000000000LL)) {
        r.error = "no more prompt within 15 s";
        return r;
    }
    // Timed from the first byte after the answer, so the key's own delay is not counted.
    size_t from = c.received.find(more) + more.size();
    int64_t deadline = now_ns() + (int64_t)timeout_s * 1000000000;
    if (!c.send("N") || !c.wait_bytes(from + 1, deadline)) {
        r.error = "no answer to N within " + std::to_string(timeout_s) + " s";
        return r;
    }
    int64_t t0 = now_ns();
    from = c.received.size();
    if (!c.wait_for("Your Choice: ", deadline, from)) {
        r.error = "not shown within " + std::to_string(timeout_s) + " s";
        return r;
    }
    int64_t t1 = now_ns();
    size_t end = c.received.find("Your Choice: ", from);
    r.ns_per_byte = (double)(t1 - t0) / (double)(end - from);
    return r;
}

// The door's instructions in user space while it shows a file, all its threads together:
// from start to the menu and out, on a file of the size given. *shown: the bytes shown
// between the answer N and the menu's prompt.
long long count_door(instruction_counter counter, bool fossil, const std::string &file, size_t *shown,
                     std::string *error) {
    node n;
    write_file(n.path("menu.scr"), file);
    counted_door d;
    start_counted_door(&d, counter, PIPE, fossil, n);
    const std::string more = "<N>onstop or <ENTER> for more? ";
    int64_t deadline = now_ns() + 300 * 1000000000LL;
    if (!d.c.wait_for(more, deadline)) {
        *error = "no more prompt";
        return -1;
    }
    size_t from = d.c.received.find(more) + more.size();
    if (!d.c.send("N") || !d.c.wait_for("Your Choice: ", deadline, from)) {
        *error = "not shown";
        return -1;
    }
    *shown = d.c.received.find("Your Choice: ", from) - from;
    long long count = d.end_and_count(60);
    if (count < 0)
        *error = "no count";
    return count;
}

// Instructions a displayed byte: the difference between a large and a small file, so the
// start, the menu and the end cancel out.
void instructions_per_byte(bool fossil) {
    instruction_counter counter = instruction_counter_here();
    size_t large = quick ? 128 * 1024 : 1024 * 1024, small = 64 * 1024;
    std::string figure = "Instructions a displayed byte (" + std::to_string(large / 1024) + " KiB minus " +
                         std::to_string(small / 1024) + " KiB shown, " + instruction_counter_name(counter) +
                         ")";
    std::string goal = "≤ 600";
    const char *driver = fossil ? "FOSSIL" : "UART";
    if (counter == NONE) {
        row(figure, "pipe", driver, "no counter here", "—", "—", goal);
        return;
    }
    std::string error;
    size_t shown_large = 0, shown_small = 0;
    long long n_large = count_door(counter, fossil, ansi_file(large), &shown_large, &error);
    long long n_small =
        error.empty() ? count_door(counter, fossil, ansi_file(small), &shown_small, &error) : -1;
    if (!error.empty() || shown_large <= shown_small) {
        row(figure, "pipe", driver, error.empty() ? "nothing shown" : error, "—", "—", goal);
        return;
    }
    double per_byte = (double)(n_large - n_small) / (double)(shown_large - shown_small);
    row(figure, "pipe", driver, fmt("%.0f", per_byte),
        fmt("%.0f in all with the small file", (double)n_small), "—", goal);
}

} // namespace

int main(int argc, char **argv) {
    parse_args(argc, argv);
    const size_t size = quick ? 64 * 1024 : 1024 * 1024;
    const int cats = quick ? 1 : 5;
    const int shows = quick ? 1 : 3;
    std::string file = ansi_file(size);
    for (bool fossil : {false, true})
        instructions_per_byte(fossil);

    for (line_kind kind : all_lines) {
        std::vector<double> cat_ns;
        std::string cat_error;
        for (int i = 0; i < cats; i++) {
            rate c = time_cat(kind, file);
            if (c.error.empty())
                cat_ns.push_back(c.ns_per_byte);
            else
                cat_error = c.error;
        }
        double cat = median(cat_ns);
        std::string baseline = cat_ns.empty()
                                   ? cat_error
                                   : "cat " + fmt_us(cat * (double)size) + " (" + fmt("%.2f ns/B", cat) + ")";
        for (bool fossil : {false, true}) {
            // The median of a few calls, as a busy host makes any one of them slow.
            rate d;
            std::vector<double> door_ns;
            for (int i = 0; i < shows && d.error.empty(); i++) {
                d = time_door(kind, fossil, file, quick ? 15 : 120);
                if (d.error.empty())
                    door_ns.push_back(d.ns_per_byte);
            }
            if (d.error.empty())
                d.ns_per_byte = median(door_ns);
            std::string figure = std::string(quick ? "64 KiB" : "1 MiB") + " ANSI display file, non-stop" +
                                 (shows > 1 ? ", median of " + std::to_string(shows) : "");
            std::string measured = d.error.empty() ? fmt_us(d.ns_per_byte * (double)size) + " (" +
                                                         fmt("%.1f ns/B", d.ns_per_byte) + ")"
                                                   : d.error;
            row(figure, line_name(kind), fossil ? "FOSSIL" : "UART", measured, baseline,
                d.error.empty() ? ratio(d.ns_per_byte, cat) : "—",
                kind == PIPE  ? "≤ 40 × cat"
                : kind == PTY ? "≤ 8 × cat"
                              : "≤ 50 × cat");
        }
    }
    return 0;
}

// What doors cost in memory: the proportional set size (Pss, the pages a door shares with
// others counted in part) of one door waiting at its menu and of many at once, beside as
// many cat processes waiting on the same kind of line; and the peak resident memory of a
// whole call, a quote created and saved on the way.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/harness.h"

using namespace bench;

namespace {

const int64_t SECOND = 1000000000;

// The keys of a call, each after the prompt it answers; false when a prompt did not come.
bool whole_call(caller &c, int64_t deadline) {
    const char *const steps[][2] = {
        {"Your Choice: ", "c"},
        {"Your choice : ", "d"},
        {"Press enter alone to quit. ", "Hello there\r"},
        {"Hello there", "\r"},
        {"Save this message? (Y/N) ", "y"},
        {"Press enter to continue.", "\r"},
        {"Your Choice: ", "q"},
    };
    size_t from = 0;
    for (auto &step : steps) {
        if (!c.wait_for(step[0], deadline, from))
            return false;
        from = c.received.find(step[0], from) + 1;
        sleep_ms(20);
        if (!c.send(step[1]))
            return false;
    }
    // Ends by itself after its farewell.
    while (c.pump(100) && now_ns() < deadline) {
    }
    return true;
}

// Processes of cat waiting on sockets, each known to be waiting once it has passed a byte on.
std::vector<std::unique_ptr<caller>> waiting_cats(int count) {
    std::vector<std::unique_ptr<caller>> cats;
    for (int i = 0; i < count; i++) {
        cats.push_back(std::make_unique<caller>(start_program(SOCKET, {"/bin/cat"})));
        cats.back()->send("!");
        cats.back()->wait_bytes(1, now_ns() + 10 * SECOND);
    }
    return cats;
}

long total_pss(const std::vector<std::unique_ptr<caller>> &group) {
    long kib = 0;
    for (auto &c : group)
        kib += pss_kib(c->pid);
    return kib;
}

std::string mib(long kib) { return fmt("%.1f MiB", (double)kib / 1024); }

// Doors at their menus, each in a node of its own, half of them on the FOSSIL; their Pss
// together once all are there (how many reached it in *at_menu).
long doors_at_menu_pss(int count, bool fossil_only, bool uart_only, int *at_menu, long *anon_kib = nullptr) {
    std::vector<std::unique_ptr<node>> nodes;
    std::vector<std::unique_ptr<caller>> doors;
    for (int i = 0; i < count; i++) {
        bool fossil = fossil_only || (!uart_only && i % 2 == 1);
        nodes.push_back(std::make_unique<node>());
        doors.push_back(std::make_unique<caller>(start_door(SOCKET, fossil, *nodes.back())));
    }
    *at_menu = 0;
    for (auto &d : doors)
        if (d->wait_for("Your Choice: ", now_ns() + 60 * SECOND))
            ++*at_menu;
    sleep_ms(500);
    if (anon_kib) {
        *anon_kib = 0;
        for (auto &d : doors)
            *anon_kib += pss_anon_kib(d->pid);
    }
    return total_pss(doors);
}

} // namespace

int main(int argc, char **argv) {
    parse_args(argc, argv);
    long cat_pss;
    {
        auto cats = waiting_cats(1);
        cat_pss = total_pss(cats);
    }
    for (bool fossil : {false, true}) {
        int at_menu;
        long anon;
        long kib = doors_at_menu_pss(1, fossil, !fossil, &at_menu, &anon);
        // Alone, a door carries the whole of the program's text; its own pages are the rest.
        row("Proportional memory (Pss) of a door at its menu, alone", line_name(SOCKET),
            fossil ? "FOSSIL" : "UART",
            at_menu ? mib(kib) + ", " + mib(anon) + " of it its own" : "no menu within 60 s",
            "cat waiting " + mib(cat_pss), ratio((double)kib, (double)cat_pss), "≤ 0.5 MiB");
    }
    const int many = quick ? 10 : 200;
    {
        int at_menu;
        long kib = doors_at_menu_pss(many, false, false, &at_menu);
        long cats_kib = total_pss(waiting_cats(many));
        std::string drivers =
            std::to_string(many - many / 2) + " UART, " + std::to_string(many / 2) + " FOSSIL";
        row(std::to_string(many) + " doors at their menus at once (" + std::to_string(at_menu) +
                " reached it), Pss together",
            line_name(SOCKET), drivers, mib(kib) + fmt(", %.2f MiB a door", (double)kib / 1024 / many),
            std::to_string(many) + " cats " + mib(cats_kib), ratio((double)kib, (double)cats_kib),
            quick ? "≤ 0.5 MiB a door" : "≤ 120 MiB, ≤ 0.5 MiB a door");
    }
    for (bool fossil : {false, true}) {
        node n;
        caller door = start_door(SOCKET, fossil, n);
        bool done = whole_call(door, now_ns() + 30 * SECOND);
        long door_kib = door.finish();

        caller cat = start_program(SOCKET, {"/bin/cat"});
        cat.send("!");
        cat.wait_bytes(1, now_ns() + 10 * SECOND);
        long cat_kib = cat.finish();

        row("Peak resident memory of a whole call", line_name(SOCKET), fossil ? "FOSSIL" : "UART",
            done ? fmt("%.1f MiB", (double)door_kib / 1024) : "the call did not finish within 30 s",
            "cat " + fmt("%.1f MiB", (double)cat_kib / 1024), ratio((double)door_kib, (double)cat_kib),
            "≤ 8 MiB");
    }
    return 0;
}

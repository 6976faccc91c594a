// What doors waiting at their menus cost the host: wake-ups a second and CPU of one door,
// then the CPU and proportional memory (Pss) of many remote doors idle at once. The baseline is the
// same number of cat processes waiting on the same kind of line.
#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/harness.h"

using namespace bench;

namespace {

const int64_t SECOND = 1000000000;

// Run time of all of a process's threads in seconds, to the nanosecond where the kernel
// keeps it, else in clock ticks.
double run_seconds(pid_t pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *ent = readdir(d)) {
            if (ent->d_name[0] == '.')
                continue;
            std::ifstream f(dir + "/" + ent->d_name + "/schedstat");
            unsigned long long ns = 0;
            if (f >> ns)
                total += (double)ns / 1e9;
        }
        closedir(d);
    }
    return total > 0 ? total : cpu_seconds(pid);
}

struct group_figures {
    double wakeups_per_s = 0;
    double cpu_percent = 0; // of one core, all processes together
    long pss_kib = 0;
};

group_figures measure(const std::vector<caller *> &group, int seconds) {
    double cpu0 = 0, cpu1 = 0;
    long sw0 = 0, sw1 = 0;
    for (caller *c : group) {
        cpu0 += run_seconds(c->pid);
        sw0 += voluntary_switches(c->pid);
    }
    int64_t t0 = now_ns();
    sleep_ms(seconds * 1000);
    double wall = (double)(now_ns() - t0) / 1e9;
    group_figures g;
    for (caller *c : group) {
        cpu1 += run_seconds(c->pid);
        sw1 += voluntary_switches(c->pid);
        g.pss_kib += pss_kib(c->pid);
    }
    g.wakeups_per_s = (double)(sw1 - sw0) / wall;
    g.cpu_percent = (cpu1 - cpu0) / wall * 100;
    return g;
}

// Processes of cat waiting on lines of the kind, as many as asked.
std::vector<std::unique_ptr<caller>> waiting_cats(line_kind kind, int count) {
    std::vector<std::unique_ptr<caller>> cats;
    for (int i = 0; i < count; i++) {
        cats.push_back(std::make_unique<caller>(start_program(kind, {"/bin/cat"})));
        // Known to be waiting once it has passed a byte on.
        cats.back()->send("!");
        cats.back()->wait_bytes(1, now_ns() + 10 * SECOND);
    }
    return cats;
}

std::vector<caller *> pointers(std::vector<std::unique_ptr<caller>> &v) {
    std::vector<caller *> p;
    for (auto &c : v)
        p.push_back(c.get());
    return p;
}

std::string mib(long kib) { return fmt("%.1f MiB", (double)kib / 1024); }

} // namespace

int main(int argc, char **argv) {
    parse_args(argc, argv);
    const int seconds = quick ? 1 : 10;
    const int many = quick ? 10 : 50;
    const line_kind kind = SOCKET;

    auto one_cat = waiting_cats(kind, 1);
    group_figures cat = measure(pointers(one_cat), seconds);
    for (bool fossil : {false, true}) {
        node n;
        caller door = start_door(kind, fossil, n);
        group_figures d;
        std::string error;
        if (!door.wait_for("Your Choice: ", now_ns() + 15 * SECOND))
            error = "no menu within 15 s";
        else {
            sleep_ms(1000);
            d = measure({&door}, seconds);
        }
        const char *driver = fossil ? "FOSSIL" : "UART";
        std::string over = " (" + std::to_string(seconds) + " s)";
        row("Wake-ups a second, waiting at the menu" + over, line_name(kind), driver,
            error.empty() ? fmt("%.1f", d.wakeups_per_s) : error,
            "cat waiting " + fmt("%.1f", cat.wakeups_per_s), ratio(d.wakeups_per_s, cat.wakeups_per_s),
            "≤ 1");
        row("CPU waiting at the menu, % of a core" + over, line_name(kind), driver,
            error.empty() ? fmt("%.4f %%", d.cpu_percent) : error,
            "cat waiting " + fmt("%.4f %%", cat.cpu_percent), ratio(d.cpu_percent, cat.cpu_percent),
            "≤ 0.05 %");
    }
    one_cat.clear();

    // Many callers at once, each door in a node of its own.
    std::vector<std::unique_ptr<node>> nodes;
    std::vector<std::unique_ptr<caller>> doors;
    int at_menu = 0;
    for (int i = 0; i < many; i++) {
        nodes.push_back(std::make_unique<node>());
        doors.push_back(std::make_unique<caller>(start_door(kind, i % 2 == 1, *nodes.back())));
    }
    for (auto &d : doors)
        if (d->wait_for("Your Choice: ", now_ns() + 30 * SECOND))
            at_menu++;
    sleep_ms(2000);
    group_figures all = measure(pointers(doors), seconds);
    doors.clear();
    auto cats = waiting_cats(kind, many);
    group_figures cats_figures = measure(pointers(cats), seconds);
    cats.clear();

    std::string drivers = std::to_string(many - many / 2) + " UART, " + std::to_string(many / 2) + " FOSSIL";
    std::string figure = std::to_string(many) + " doors idle at their menus at once (" +
                         std::to_string(at_menu) + " reached it)";
    row(figure + ", CPU % of a core", line_name(kind), drivers, fmt("%.3f %%", all.cpu_percent),
        std::to_string(many) + " cats " + fmt("%.3f %%", cats_figures.cpu_percent),
        ratio(all.cpu_percent, cats_figures.cpu_percent), "≤ 0.5 %");
    row(figure + ", Pss together", line_name(kind), drivers, mib(all.pss_kib),
        std::to_string(many) + " cats " + mib(cats_figures.pss_kib),
        ratio((double)all.pss_kib, (double)cats_figures.pss_kib), "≤ 30 MiB");
    return 0;
}

// What an idle door costs the host: a process waiting for a key in UIGetKey on a headless
// machine, beside a process that only sleeps for the same time, measured in the same run.
// Prints each one's CPU time and voluntary wake-ups a second, and the ratio to the sleeper.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kit/video.h"
#include "pc/machine.h"

namespace {

const double RUN_S = 3.0;

struct measure {
    double cpu_s;
    double wakeups; // voluntary context switches
    double wall_s;
};

double now_s() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

pid_t start(const char *self, const char *role) {
    pid_t pid = fork();
    if (pid == 0) {
        execl(self, self, role, (char *)nullptr);
        _exit(127);
    }
    return pid;
}

measure finish(pid_t pid, bool stop, double started) {
    int status = 0;
    struct rusage ru = {};
    if (stop) {
        if (wait4(pid, &status, WNOHANG, &ru) == pid) {
            std::fprintf(stderr, "the waiting process ended early (status %d): no figures\n", status);
            std::exit(1);
        }
        kill(pid, SIGTERM);
    }
    double deadline = now_s() + 2.0;
    for (;;) {
        pid_t w = wait4(pid, &status, WNOHANG, &ru);
        if (w == pid)
            break;
        if (w < 0 && errno != EINTR)
            break;
        if (now_s() > deadline) {
            // The machine did not act on SIGTERM in time; the figures still count.
            kill(pid, SIGKILL);
            deadline = now_s() + 60;
        }
        usleep(5000);
    }
    measure m;
    m.cpu_s = (double)ru.ru_utime.tv_sec + (double)ru.ru_utime.tv_usec / 1e6 + (double)ru.ru_stime.tv_sec +
              (double)ru.ru_stime.tv_usec / 1e6;
    m.wakeups = (double)ru.ru_nvcsw;
    m.wall_s = now_s() - started;
    return m;
}

void report(const char *name, const measure &m) {
    std::printf("%-28s cpu %8.2f ms (%6.3f ms/s)  wake-ups %6.1f/s  over %.2f s\n", name, m.cpu_s * 1e3,
                m.cpu_s * 1e3 / m.wall_s, m.wakeups / m.wall_s, m.wall_s);
}

int waiter() {
    setenv("PC_CONSOLE", "none", 1);
    pc_boot();
    for (;;)
        UIGetKey();
}

int sleeper() {
    struct timespec ts = {(time_t)RUN_S, (long)((RUN_S - (double)(time_t)RUN_S) * 1e9)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--waiter") == 0)
        return waiter();
    if (argc > 1 && std::strcmp(argv[1], "--sleeper") == 0)
        return sleeper();

    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::perror("readlink /proc/self/exe");
        return 1;
    }
    self[n] = '\0';

    double started = now_s();
    pid_t wait_pid = start(self, "--waiter");
    pid_t sleep_pid = start(self, "--sleeper");
    if (wait_pid < 0 || sleep_pid < 0) {
        std::perror("fork");
        return 1;
    }
    struct timespec ts = {(time_t)RUN_S, 0};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
    measure w = finish(wait_pid, true, started);
    measure s = finish(sleep_pid, false, started);

    std::printf("Idle cost of a door waiting for a key (headless machine, %.0f s):\n", RUN_S);
    report("waiting in UIGetKey", w);
    report("sleeping (baseline)", s);
    // A sleeper's CPU time can round to nothing; a tick of the clock is the floor.
    const double floor_cpu = 1e-3, floor_wakeups = 1.0;
    std::printf("ratio to the sleeper          cpu %.1fx  wake-ups %.1fx\n",
                w.cpu_s / (s.cpu_s > floor_cpu ? s.cpu_s : floor_cpu),
                w.wakeups / (s.wakeups > floor_wakeups ? s.wakeups : floor_wakeups));
    return 0;
}

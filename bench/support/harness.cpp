/*
 * Starts doors and comparison programs on a pipe, socket or pty line, talks to them as a caller
 * would, and measures time, CPU, memory and instructions. A start builds the line, forks, lays the
 * child's end on its standard descriptors or on 4, and hands the parent's end and the pid to a
 * caller object. Everything read from the line goes through pump into received, which grows for
 * the whole call, and the waits search or count in that string. The caller owns its process and
 * descriptors: finish reaps the process, killing it first if it still runs, and the destructor
 * then closes the line. Figures about a live process come from /proc, so they must be taken before
 * finish.
 */
#include "bench/support/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/dropfile.h"
#include "tests/support/exec.h"

namespace bench {

const line_kind all_lines[3] = {PIPE, SOCKET, PTY};
// Set once by parse_args, so a benchmark has to parse its arguments before it picks sizes and run
// counts from it.
bool quick = false;

const char *line_name(line_kind k) {
    switch (k) {
    case PIPE: return "pipe";
    case SOCKET: return "socket";
    default: return "pty";
    }
}

void parse_args(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else {
            std::fprintf(stderr, "usage: %s [--quick]\n", argv[0]);
            std::exit(2);
        }
    }
    // A write to a process that has gone then fails with EPIPE, which send reports as false,
    // instead of ending the benchmark.
    signal(SIGPIPE, SIG_IGN);
}

// The monotonic clock doesn't jump when the wall clock is set, so differences and deadlines hold.
// Deadlines throughout are absolute values of this clock, not durations.
int64_t now_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

void sleep_ms(int ms) {
    struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000};
    // nanosleep puts the time still left back into ts, so a sleep cut by a signal goes on with the
    // remainder and doesn't start over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

namespace {

// The programs sit at the top of the build tree, one folder above the benchmarks' own.
std::string program_dir() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "..";
    // readlink adds no terminator; the size passed to it left one byte free for this.
    self[n] = '\0';
    std::string s = self;
    // Two cuts, the program's name and then its folder: /b/bench/x becomes /b/bench, then /b.
    s = s.substr(0, s.rfind('/'));
    return s.substr(0, s.rfind('/'));
}

// Raw mode passes bytes unchanged and without terminal echo, so what comes back was written by the
// program itself. A descriptor that is no terminal is left alone.
void set_raw(int fd) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0)
        return;
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

void set_cooked(int fd) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0)
        return;
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_iflag |= ICRNL;
    t.c_oflag |= OPOST | ONLCR;
    tcsetattr(fd, TCSANOW, &t);
}

// How the child's end of a line is laid out: the descriptors it reads and writes.
struct line_ends {
    int caller_in = -1, caller_out = -1; // kept here
    int child_in = -1, child_out = -1;   // the child's
};

// Every end is close-on-exec, so a started program keeps only the copies child_setup makes.
// Without that, a program started later would hold earlier lines open, and their end would not be
// seen when one side closes.
line_ends make_line(line_kind kind, bool raw) {
    line_ends e;
    if (kind == PIPE) {
        int to_child[2], from_child[2];
        if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
            std::perror("pipe");
            std::exit(1);
        }
        e.child_in = to_child[0];
        e.caller_out = to_child[1];
        e.caller_in = from_child[0];
        e.child_out = from_child[1];
    } else if (kind == SOCKET) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
            std::perror("socketpair");
            std::exit(1);
        }
        // One descriptor serves both directions here and on the pty, which is why closing code
        // compares the two before closing the second.
        e.caller_in = e.caller_out = sv[0];
        e.child_in = e.child_out = sv[1];
    } else {
        int master, slave;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            std::perror("openpty");
            std::exit(1);
        }
        // openpty takes no close-on-exec flag, so it is set afterwards on both ends.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        if (raw)
            set_raw(slave);
        else
            set_cooked(slave); // as a BBS hands it over
        e.caller_in = e.caller_out = master;
        e.child_in = e.child_out = slave;
    }
    return e;
}

// The child's side after fork: its line on 0 and 1 (or on 4 with 0 and 1 on /dev/null).
void child_setup(line_kind kind, const line_ends &e, bool line_on_fd4) {
    // Only a session leader without a terminal can take one, so setsid has to come before
    // TIOCSCTTY.
    setsid();
    if (kind == PTY)
        ioctl(e.child_in, TIOCSCTTY, 0);
    // Above every descriptor the line may take, so no dup2 below overwrites it.
    int devnull = fcntl(open("/dev/null", O_RDWR | O_CLOEXEC), F_DUPFD_CLOEXEC, 16);
    if (line_on_fd4) {
        dup2(e.child_in, 4);
        fcntl(4, F_SETFD, 0); // dup2 onto itself keeps close-on-exec
        dup2(devnull, 0);
        dup2(devnull, 1);
    } else {
        dup2(e.child_in, 0);
        dup2(e.child_out, 1);
        // dup2 clears close-on-exec on the copy, but does nothing when source and target are the
        // same number; these calls cover that case.
        fcntl(0, F_SETFD, 0);
        fcntl(1, F_SETFD, 0);
    }
    dup2(devnull, 2);
}

// Takes over the parent's end after fork. The parent's copies of the child's ends must be closed
// here, or the line would stay open after the child's exit and pump would never see its end.
caller adopt(pid_t pid, line_ends &e) {
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    close(e.child_in);
    if (e.child_out != e.child_in)
        close(e.child_out);
    caller c;
    c.pid = pid;
    c.in = e.caller_in;
    c.out = e.caller_out;
    return c;
}

} // namespace

// Makes a temporary folder holding all that one door needs for a call; the destructor removes it.
// The door runs with this folder as its working directory, so the node has to outlive the door.
node::node(const char *rate) {
    dir = make_temp_dir("bench");
    if (dir.empty()) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    write_call_node(dir, "Bench BBS");
    write_file(dir + "/header.bbs", "Header line\r\n");
    write_file(dir + "/drop/DOOR.SYS", door_sys("COM1:", rate));
}

node::~node() { remove_tree(dir); }

caller::caller(caller &&o) noexcept
    : pid(o.pid), in(o.in), out(o.out), received(std::move(o.received)), status(o.status), reaped(o.reaped),
      max_rss_kib(o.max_rss_kib) {
    // The moved-from object gives up pid and descriptors, so its destructor neither kills the
    // process nor closes the line now owned here.
    o.pid = -1;
    o.in = o.out = -1;
}

caller &caller::operator=(caller &&o) noexcept {
    if (this != &o) {
        // The process and line held so far are ended before the new ones are taken over; otherwise
        // they would be lost without being reaped or closed.
        finish();
        if (in >= 0)
            close(in);
        if (out >= 0 && out != in)
            close(out);
        pid = o.pid;
        in = o.in;
        out = o.out;
        received = std::move(o.received);
        status = o.status;
        reaped = o.reaped;
        max_rss_kib = o.max_rss_kib;
        o.pid = -1;
        o.in = o.out = -1;
    }
    return *this;
}

caller::~caller() {
    finish();
    if (in >= 0)
        close(in);
    if (out >= 0 && out != in)
        close(out);
}

// Reads once, at most 64 KiB, after waiting up to ms for input. True means the line is still
// usable, even if nothing came in time or a signal interrupted; false means its end or an error. A
// loop must therefore check its own deadline as well.
bool caller::pump(int ms) {
    pollfd p = {in, POLLIN, 0};
    int r = poll(&p, 1, ms < 0 ? 0 : ms);
    if (r <= 0)
        return r == 0 || errno == EINTR;
    char buf[65536];
    ssize_t n = read(in, buf, sizeof buf);
    // Zero is the end of a pipe or socket; a pty master gives an error instead once the child's
    // side is closed. Both end the waiting.
    if (n <= 0)
        return n < 0 && errno == EINTR;
    received.append(buf, (size_t)n);
    return true;
}

static int ms_left(int64_t deadline_ns) {
    int64_t left = deadline_ns - now_ns();
    if (left <= 0)
        return -1;
    // Rounded up so that the last fraction of a millisecond is slept rather than spun through with
    // a zero timeout, and capped at one second: 2.5 ms left gives 3, five seconds give 1000.
    return (int)std::min<int64_t>(left / 1000000 + 1, 1000);
}

// Looks for text at or after from, reading more until it is there, the deadline passes or the line
// ends. It doesn't return the position, so callers that need it search received again.
bool caller::wait_for(const std::string &text, int64_t deadline_ns, size_t from) {
    size_t searched = from;
    for (;;) {
        // Only new bytes are searched, plus text.size() - 1 old ones, in case the text arrived in
        // two pieces. For a 13-byte prompt with 100 bytes searched, the next search starts at 88.
        // It never starts before from, so an earlier match isn't taken.
        size_t start = searched >= text.size() ? searched - text.size() + 1 : from;
        if (start < from)
            start = from;
        if (received.size() >= start && received.find(text, start) != std::string::npos)
            return true;
        searched = received.size();
        int ms = ms_left(deadline_ns);
        if (ms < 0 || !pump(ms))
            return false;
    }
}

// n counts from the start of the call, not from now: to wait for three more bytes, pass
// received.size() + 3.
bool caller::wait_bytes(size_t n, int64_t deadline_ns) {
    while (received.size() < n) {
        int ms = ms_left(deadline_ns);
        if (ms < 0 || !pump(ms))
            return false;
    }
    return true;
}

bool caller::send(const std::string &bytes) {
    size_t done = 0;
    int64_t deadline = now_ns() + 10 * 1000000000LL;
    while (done < bytes.size()) {
        ssize_t w = write(out, bytes.data() + done, bytes.size() - done);
        if (w > 0) {
            done += (size_t)w;
            continue;
        }
        // EAGAIN and EINTR mean try again within the ten seconds; another error, such as EPIPE,
        // ends the sending with part of the bytes possibly gone out.
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (now_ns() > deadline)
            return false;
        pump(1); // the far end may be waiting for us to read before it reads more
    }
    return true;
}

// Returns the peak resident memory in KiB, as Linux gives ru_maxrss. Calling it again is harmless:
// once reaped, the stored figure comes back and the pid, which the system may have reused, isn't
// touched.
long caller::finish() {
    if (pid <= 0 || reaped)
        return max_rss_kib;
    struct rusage ru = {};
    // A process that has already exited is reaped with its own status; only one still running is
    // killed.
    pid_t w = wait4(pid, &status, WNOHANG, &ru);
    if (w != pid) {
        kill(pid, SIGKILL);
        while ((w = wait4(pid, &status, 0, &ru)) < 0 && errno == EINTR) {
        }
    }
    reaped = true;
    max_rss_kib = ru.ru_maxrss;
    return max_rss_kib;
}

namespace {

// Builds the door's settings from scratch. The socket's fd:4 must agree with the line_on_fd4
// argument given to child_setup, which is true for sockets alone.
std::vector<std::string> door_env(line_kind kind, bool fossil,
                                  const std::vector<std::pair<std::string, std::string>> &env) {
    std::vector<std::string> envs = {"PATH=/usr/bin:/bin",
                                     "TZ=UTC",
                                     "HOME=/tmp",
                                     "TERM=xterm",
                                     "PC_CONSOLE=none",
                                     std::string("PC_FOSSIL=") + (fossil ? "1" : "0"),
                                     kind == SOCKET ? "PC_COM1=fd:4" : "PC_COM1=stdio"};
    // A setting given replaces the default of the same name.
    for (auto &kv : env) {
        // The "=" belongs to the comparison, so replacing a name leaves longer names that begin
        // with it in place.
        std::erase_if(envs, [&](const std::string &e) { return e.rfind(kv.first + "=", 0) == 0; });
        envs.push_back(kv.first + "=" + kv.second);
    }
    return envs;
}

perf_event_attr user_instructions() {
    perf_event_attr a;
    std::memset(&a, 0, sizeof a);
    a.size = sizeof a;
    a.type = PERF_TYPE_HARDWARE;
    a.config = PERF_COUNT_HW_INSTRUCTIONS;
    // Counts user space only, which the kernel also allows to unprivileged processes under
    // stricter settings than a count including the kernel.
    a.exclude_kernel = 1;
    a.exclude_hv = 1;
    a.inherit = 1; // the door's line and console threads too
    return a;
}

int perf_open(perf_event_attr *a, pid_t pid) {
    // The C library has no wrapper for this call. The two -1 mean on whichever CPU the process
    // runs, and in no counter group.
    return (int)syscall(SYS_perf_event_open, a, pid, -1, -1, PERF_FLAG_FD_CLOEXEC);
}

} // namespace

caller start_door(line_kind kind, bool fossil, const node &n,
                  const std::vector<std::pair<std::string, std::string>> &env) {
    std::string program = program_dir() + "/lumgate";
    std::vector<std::string> envs = door_env(kind, fossil, env);
    line_ends e = make_line(kind, false);
    pid_t pid = fork();
    if (pid == 0) {
        child_setup(kind, e, kind == SOCKET);
        if (chdir(n.dir.c_str()) != 0)
            _exit(126);
        exec_program(program, {"door.cfg"}, envs);
    }
    return adopt(pid, e);
}

instruction_counter instruction_counter_here() {
    perf_event_attr a = user_instructions();
    // A trial on this process itself, only to learn whether the counter can be opened; no count is
    // read from it.
    a.inherit = 0;
    int fd = perf_open(&a, 0);
    if (fd >= 0) {
        close(fd);
        return PERF;
    }
    struct stat st;
    return stat("/usr/bin/valgrind", &st) == 0 ? CALLGRIND : NONE;
}

const char *instruction_counter_name(instruction_counter k) {
    switch (k) {
    case PERF: return "perf_event_open";
    case CALLGRIND: return "callgrind";
    default: return "no counter";
    }
}

void start_counted_door(counted_door *d, instruction_counter counter, line_kind kind, bool fossil,
                        const node &n) {
    std::string program = program_dir() + "/lumgate";
    std::vector<std::string> envs = door_env(kind, fossil, {});
    d->counter = counter;
    if (counter == CALLGRIND)
        d->callgrind_out = n.path("callgrind.out");
    // The child waits for the counter to be attached before it starts the door.
    int go[2];
    if (pipe2(go, O_CLOEXEC) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    line_ends e = make_line(kind, false);
    pid_t pid = fork();
    if (pid == 0) {
        // The child must drop its own copy of the write end, or the read below could never see the
        // end of the pipe if the parent went away before the go byte.
        close(go[1]);
        char b;
        if (read(go[0], &b, 1) != 1)
            _exit(125);
        child_setup(kind, e, kind == SOCKET);
        if (chdir(n.dir.c_str()) != 0)
            _exit(126);
        if (counter == CALLGRIND)
            exec_program(
                "/usr/bin/valgrind",
                {"-q", "--tool=callgrind", "--callgrind-out-file=" + d->callgrind_out, program, "door.cfg"},
                envs);
        exec_program(program, {"door.cfg"}, envs);
    }
    close(go[0]);
    if (pid > 0 && counter == PERF) {
        perf_event_attr a = user_instructions();
        // Counting starts at the exec, so the fork and child_setup stay out of the figure. If the
        // open fails, perf_fd is negative and end_and_count returns -1.
        a.disabled = 1;
        a.enable_on_exec = 1;
        d->perf_fd = perf_open(&a, pid);
    }
    if (write(go[1], "!", 1) != 1) {
        // The child has gone already; the count says so.
    }
    close(go[1]);
    d->c = adopt(pid, e);
}

counted_door::~counted_door() {
    if (perf_fd >= 0)
        close(perf_fd);
}

// Ends the door with SIGTERM and returns its instructions, or -1 without a count. SIGTERM comes
// first because callgrind writes its file as the program ends, which SIGKILL would prevent; finish
// kills only after the timeout.
long long counted_door::end_and_count(int timeout_s) {
    if (c.pid > 0 && !c.reaped) {
        kill(c.pid, SIGTERM);
        int64_t deadline = now_ns() + (int64_t)timeout_s * 1000000000;
        while (now_ns() < deadline) {
            // Keeps emptying the line, as a door blocked on writing its last output might not get
            // to its end.
            c.pump(0);
            if (waitpid(c.pid, &c.status, WNOHANG) == c.pid) {
                // Stops finish from waiting for or killing this pid again. waitpid gives no
                // resource usage, so max_rss_kib isn't filled on this path.
                c.reaped = true;
                break;
            }
            sleep_ms(20);
        }
        c.finish();
    }
    if (counter == PERF) {
        // With no read format set, the kernel returns a single 64-bit value, which includes the
        // inherited threads' counts.
        uint64_t count = 0;
        if (perf_fd < 0 || read(perf_fd, &count, sizeof count) != (ssize_t)sizeof count)
            return -1;
        return (long long)count;
    }
    if (counter == CALLGRIND) {
        std::ifstream in(callgrind_out);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("summary: ", 0) == 0 || line.rfind("totals: ", 0) == 0) {
                // BENCH_CALLGRIND_KEEP=dir keeps the profile there for callgrind_annotate (the
                // folder is made if need be; a profile that can't be kept is said so).
                if (const char *keep = std::getenv("BENCH_CALLGRIND_KEEP")) {
                    std::string to = std::string(keep) + "/callgrind.out." + std::to_string(c.pid);
                    std::error_code error;
                    // With an error code these calls don't throw. A folder that couldn't be made
                    // shows up as a failed copy, which is what gets reported.
                    std::filesystem::create_directories(keep, error);
                    std::filesystem::copy_file(callgrind_out, to,
                                               std::filesystem::copy_options::overwrite_existing, error);
                    if (error)
                        std::fprintf(stderr, "BENCH_CALLGRIND_KEEP: %s not kept: %s\n", to.c_str(),
                                     error.message().c_str());
                }
                // Takes the number after the first space: "summary: 12345" gives 12345.
                return std::strtoll(line.c_str() + line.find(' ') + 1, nullptr, 10);
            }
    }
    return -1;
}

// Runs a program on a raw line. The argv pointers point into the local copy a, which must not
// change before execv. With stdin_fd given, the program reads from that descriptor while its
// output still goes to the line.
caller start_program(line_kind kind, const std::vector<std::string> &args, int stdin_fd) {
    std::vector<std::string> a = args;
    std::vector<char *> argv;
    for (auto &s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    line_ends e = make_line(kind, true);
    pid_t pid = fork();
    if (pid == 0) {
        child_setup(kind, e, false);
        if (stdin_fd >= 0)
            dup2(stdin_fd, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return adopt(pid, e);
}

caller start_echo_server(line_kind kind) {
    std::string self = program_dir() + "/bench/bench_native_echo";
    return start_program(kind, {self});
}

// Walks from the menu into the first line of a new quote, sending each key only after its prompt
// has come. Afterwards single keys can be typed and their echo timed.
bool enter_quote_line(caller &c, int64_t deadline_ns) {
    if (!c.wait_for("Your Choice: ", deadline_ns) || !c.send("c"))
        return false;
    if (!c.wait_for("Your choice : ", deadline_ns) || !c.send("d"))
        return false;
    if (!c.wait_for("Press enter alone to quit. ", deadline_ns))
        return false;
    size_t at = c.received.find("Press enter alone to quit. ");
    // Searched from the last prompt on, so blank lines sent earlier don't pass for the one that
    // precedes the entry line.
    return c.wait_for("\n\r\n\r", deadline_ns, at);
}

double cpu_seconds(pid_t pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The second field is the command name in parentheses and may itself hold spaces or ")", so
    // fields are counted from the last ")". Skipping it and the space lands on field 3.
    size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos)
        return 0;
    std::istringstream in(stat.substr(close_paren + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields from the state on: state(3) ... utime(14) stime(15).
    for (int i = 3; i <= 15 && in >> field; i++) {
        if (i == 14)
            utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15)
            stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

static long status_field(const std::string &path, const char *name) {
    std::ifstream f(path);
    std::string line;
    size_t len = std::strlen(name);
    while (std::getline(f, line))
        if (line.compare(0, len, name) == 0 && line.size() > len && line[len] == ':')
            return std::strtol(line.c_str() + len + 1, nullptr, 10);
    return 0;
}

// Summed over the task folder because a process's own status file counts its main thread only.
// Threads that have ended are no longer included, so a difference between two calls assumes the
// same threads.
long voluntary_switches(pid_t pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    long total = 0;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return 0;
    while (dirent *ent = readdir(d)) {
        if (ent->d_name[0] == '.')
            continue;
        total += status_field(dir + "/" + ent->d_name + "/status", "voluntary_ctxt_switches");
    }
    closedir(d);
    return total;
}

long rss_kib(pid_t pid) { return status_field("/proc/" + std::to_string(pid) + "/status", "VmRSS"); }

long pss_kib(pid_t pid) { return status_field("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss"); }
long pss_anon_kib(pid_t pid) {
    return status_field("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss_Anon");
}

// Nearest rank, without interpolation: of 3 values p50 gives ceil(1.5) = 2, index 1; of 400, p99
// gives index 395. Of an even number, p50 is the lower middle one. Sorts the caller's vector in
// place and returns 0 when it is empty.
double percentile(std::vector<double> &v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t i = (size_t)std::ceil(p / 100.0 * (double)v.size());
    if (i > 0)
        i--;
    return v[std::min(i, v.size() - 1)];
}

// Takes a copy, so the caller's order stays as it was.
double median(std::vector<double> v) { return percentile(v, 50); }

// The format must take exactly one double; a result longer than 63 bytes is cut.
std::string fmt(const char *format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Takes nanoseconds and picks the unit: 45300 gives 45.3 µs, 2500000 gives 2.5 ms, and from 100 ms
// on the decimal is dropped.
std::string fmt_us(double ns) {
    if (ns >= 1e8)
        return fmt("%.0f ms", ns / 1e6);
    if (ns >= 1e6)
        return fmt("%.1f ms", ns / 1e6);
    return fmt("%.1f µs", ns / 1e3);
}

std::string ratio(double measured, double baseline) {
    // An empty baseline has a median of 0, so it gives a dash here instead of a division by zero.
    if (baseline <= 0)
        return "—";
    double r = measured / baseline;
    // Keeps about three digits: 1.25, 12.5, 125.
    return fmt(r >= 100 ? "%.0f ×" : r >= 10 ? "%.1f ×" : "%.2f ×", r);
}

void table_header() {
    std::printf("| Figure | Line | Driver | Measured | Baseline (same run) | Ratio | Goal |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
}

void row(const std::string &figure, const std::string &line, const std::string &driver,
         const std::string &measured, const std::string &baseline, const std::string &ratio_text,
         const std::string &goal) {
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", figure.c_str(), line.c_str(), driver.c_str(),
                measured.c_str(), baseline.c_str(), ratio_text.c_str(), goal.c_str());
    // Each row goes out at once, so finished figures are kept in a pipe or file if a later
    // measurement is stopped.
    std::fflush(stdout);
}

} // namespace bench

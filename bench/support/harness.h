// What every whole-process benchmark shares: a scratch node for a remote call, the door
// started on a pipe, a socket or a pseudo-terminal with the caller's end kept here, a
// baseline program on the same kind of line, figures read from /proc, and the table rows.
#ifndef BENCH_SUPPORT_HARNESS_H
#define BENCH_SUPPORT_HARNESS_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"

namespace bench {

// The three ways a BBS hands a door its caller.
enum line_kind { PIPE, SOCKET, PTY };
const char *line_name(line_kind k);
extern const line_kind all_lines[3];

// Set by parse_args: --quick runs every figure once, small and short (what CI runs).
extern bool quick;
void parse_args(int argc, char **argv);

int64_t now_ns();
void sleep_ms(int ms);

// A scratch node: door.cfg naming <dir>/drop, lumrick.dat, header.bbs and a DOOR.SYS for a
// caller on COM1 at 38400 bps or the rate given. Removed when it goes.
struct node {
    std::string dir;
    explicit node(const char *rate = "38400");
    ~node();
    node(const node &) = delete;
    node &operator=(const node &) = delete;
    std::string path(const char *name) const { return dir + "/" + name; }
};

// The caller's end of a line with a process on the other end.
struct caller {
    pid_t pid = -1;
    int in = -1;  // what the caller reads
    int out = -1; // what the caller writes (the same descriptor but on a pipe)
    std::string received;
    int status = -1;
    bool reaped = false;

    caller() = default;
    caller(const caller &) = delete;
    caller &operator=(const caller &) = delete;
    caller(caller &&o) noexcept;
    caller &operator=(caller &&o) noexcept;
    ~caller();

    // Reads what has arrived, waiting up to ms for the first of it; false on end of line.
    bool pump(int ms);
    // Waits until text has arrived the given number of times since byte from; false at the deadline.
    bool wait_for(const std::string &text, int64_t deadline_ns, size_t from = 0);
    // Waits until at least n bytes have arrived in all; false at the deadline.
    bool wait_bytes(size_t n, int64_t deadline_ns);
    bool send(const std::string &bytes);
    // Ends the process (SIGKILL unless it has ended) and collects it; its peak RSS in KiB.
    long finish();
    long max_rss_kib = 0;
};

// Starts build/lumgate on node n with the caller on a line of the kind given.
caller start_door(line_kind kind, bool fossil, const node &n,
                  const std::vector<std::pair<std::string, std::string>> &env = {});

// How the instructions a door runs in user space are counted: the hardware counter through
// perf_event_open where the machine offers one (its child threads included), otherwise
// callgrind (much slower, so on a smaller file); NONE when neither is to be had.
enum instruction_counter { PERF, CALLGRIND, NONE };
instruction_counter instruction_counter_here();
const char *instruction_counter_name(instruction_counter k);
// A door started as start_door does, its user-space instructions counted by the counter given;
// read them with counted_door::instructions once the door has ended.
struct counted_door {
    caller c;
    instruction_counter counter = NONE;
    int perf_fd = -1;
    std::string callgrind_out;
    counted_door() = default;
    counted_door(const counted_door &) = delete;
    counted_door &operator=(const counted_door &) = delete;
    ~counted_door();
    // Ends the door through SIGTERM (its exit runs) and returns its instruction count, or -1.
    long long end_and_count(int timeout_s);
};
void start_counted_door(counted_door *d, instruction_counter counter, line_kind kind, bool fossil,
                        const node &n);
// Starts a program (argv[0] a path) with its standard input and output on a line of the kind,
// or its standard input on stdin_fd when that is given.
caller start_program(line_kind kind, const std::vector<std::string> &argv, int stdin_fd = -1);
// The native echo program (bench_native_echo): answers each key as the door's line editor
// does, one read and one write at a time.
caller start_echo_server(line_kind kind);

// Drives a door to the first line of a new quote: C, a colour, and the entry prompt.
bool enter_quote_line(caller &c, int64_t deadline_ns);

// Figures of a running process from /proc, all its threads together.
double cpu_seconds(pid_t pid);
long voluntary_switches(pid_t pid);
long rss_kib(pid_t pid);
// Proportional set size: the pages a process shares are counted in part.
long pss_kib(pid_t pid);
// The part of it that is the process's own memory (not the program's and libraries' files).
long pss_anon_kib(pid_t pid);

// Percentiles of a sample (sorted in place); 0 when empty.
double percentile(std::vector<double> &v, double p);
double median(std::vector<double> v);

// Figures in table form: | figure | line | driver | measured | baseline | ratio | goal |
std::string fmt_us(double ns);
std::string fmt(const char *format, double v);
std::string ratio(double measured, double baseline);
void row(const std::string &figure, const std::string &line, const std::string &driver,
         const std::string &measured, const std::string &baseline, const std::string &ratio,
         const std::string &goal);
void table_header();

} // namespace bench

#endif

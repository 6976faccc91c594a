// The machine as a whole: building it, the catch-up that every entry into pc/ passes
// (pc_catch_up), and the idle wait of a polling program.
#include "pc/machine.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <time.h>
#include <unistd.h>

#include "pc/base/diag.h"
#include "pc/base/pacing.h"
#include "pc/base/serial_line.h"
#include "pc/base/settings.h"
#include "pc/devices/cga.h"
#include "pc/devices/clock.h"
#include "pc/devices/cpu.h"
#include "pc/devices/machine_hooks.h"
#include "pc/devices/mem.h"
#include "pc/devices/multitasker.h"
#include "pc/devices/pic.h"
#include "pc/devices/ports.h"
#include "pc/devices/uart.h"
#include "pc/dos/dos.h"
#include "pc/firmware/bios.h"
#include "pc/firmware/fossil.h"
#include "pc/firmware/screen_feed.h"
#include "pc/firmware/term_check.h"
#include "pc/host/host.h"
#include "pc/wiring.h"

uint32_t pc_idle_waits, pc_idle_wakeups;
uint32_t pc_activity_counter;
uint32_t pc_entries_until_due = 1;
// A back-end has something for the machine; the controllers have an IRQ to give.
std::atomic<uint32_t> pc_attention{0};

namespace {

#define MAX_POLLERS    8
#define MAX_DELIVERIES 64 // an IRQ that is never quietened can't stall the program
// On the host clock the host side of the service (pollers, the BIOS tick count, the
// console) runs at every entry where a back-end has news, and otherwise every so many entries.
#define FULL_SERVICE_EVERY 128

void (*pollers[MAX_POLLERS])(void);
int poller_count;
void (*hangup_handler)(void);
pc_idle_run idle_run;
bool in_service; // pc_catch_up's host part is running
// The machine is blocked in its idle wait.
std::atomic<bool> blocked{false};
int pending_end = -1; // an end asked for from inside a device, taken in pc_catch_up

const char *program_name = nullptr;
bool program_has_callers = false; // the program talks to a caller on its ports (the door)

// A caller's line is set on standard input and output: a port left at its default or set to
// stdio. Looked at as given, whole or not: a value that can't be read counts as stdio when it
// begins so.
bool callers_on_stdio() {
    if (!program_has_callers)
        return false;
    for (int i = 1; i <= 4; i++) {
        const char *value = settings_lookup(("PC_COM" + std::to_string(i)).c_str());
        pc_line_setting line;
        std::string why;
        if (!value || (settings_parse_line(value, &line, &why) ? line.kind == LINE_STDIO
                                                               : std::strncmp(value, "stdio", 5) == 0))
            return true;
    }
    return false;
}

// One clear line where the sysop may look, and the end: the settings may not be whole yet,
// so whether there is a console and where the log is are read as they were given.
void refuse(const std::string &error) {
    const char *console = settings_lookup("PC_CONSOLE");
    const char *log = settings_lookup("PC_LOG");
    // An empty value is refused, and may be a BBS template's blank: no console, to be safe.
    bool no_console = console && std::strcmp(console, "auto") != 0;
    diag_refusal(program_name, error, no_console, callers_on_stdio(), log ? log : "");
    std::exit(1);
}

// The local time of day, in microseconds, at machine time 0: the start time when one is
// set, otherwise the host's local time now less the machine time already gone.
int64_t clock_origin(const char *start) {
    struct tm tm;
    if (start && *start && clock_parse_local(start, &tm))
        return ((int64_t)tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * 1000000;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t t = ts.tv_sec;
    localtime_r(&t, &tm);
    int64_t sod = ((int64_t)tm.tm_hour * 3600 + tm.tm_min * 60 + (tm.tm_sec > 59 ? 59 : tm.tm_sec));
    return sod * 1000000 + ts.tv_nsec / 1000 - clock_now_us();
}

void act_on_signals(uint32_t signals) {
    if (signals & (1u << SIGUSR1) && !pc_config.screen_dump.empty())
        local_screen_dump(pc_config.screen_dump.c_str());
    if (signals & (1u << SIGHUP)) {
        if (hangup_handler) {
            hangup_handler();
        } else if (!dos_exiting()) {
            // No line on the terminal to drop the carrier of: the hang-up ends the program
            // as a lost carrier does.
            pc_diagnostic("Hung up (SIGHUP): ending");
            dos_exit(0);
        }
    }
    if (signals & (1u << SIGTERM | 1u << SIGINT) && !dos_exiting()) {
        pc_diagnostic("Told to end (%s): ending", signals & (1u << SIGTERM) ? "SIGTERM" : "SIGINT");
        dos_exit(1);
    }
}

} // namespace

void pc_build(void) {
    const char *clock_start = pc_config.clock_start.empty() ? nullptr : pc_config.clock_start.c_str();
    mem_reset();
    cpu_reset();
    ports_reset();
    poller_count = 0;
    hangup_handler = nullptr;
    pc_activity_counter = 0;
    idle_run = pc_idle_run();
    pc_entries_until_due = 1;
    pc_idle_waits = pc_idle_wakeups = 0;
    in_service = false;
    pending_end = -1;
    term_check_reset();
    pic_reset();
    cga_reset();
    mt_reset((pc_multitasker)pc_config.multitasker);
    dos_reset();
    bios_reset((pc_adapter)pc_config.video);
    bios_set_clock_origin(clock_origin(clock_start));
    rom_service(INT_VIDEO, bios_int10);
    rom_service(INT_KEYBOARD, bios_int16);
    rom_service(INT_DOS, dos_int21);
    rom_service(INT_SYSTEM, mt_int15);
    rom_service(INT_MULTIPLEX, mt_int2f);
    serial_setup();
    fossil_setup(pc_config.fossil);
}

void pc_take_interrupts(void) {
    // Not from inside a poller or the console: their device state may be half updated.
    if (in_service || !(pc_attention.load(std::memory_order_relaxed) & PC_ATTENTION_IRQ))
        return;
    for (int n = 0; n < MAX_DELIVERIES && pc_interrupts_enabled(); n++) {
        int irq = pic_next();
        if (irq < 0)
            break;
        int vector = pic_acknowledge(irq);
        pc_activity_counter++;
        cpu_hardware_interrupt(vector);
    }
}

namespace {

// The host's side of the service: pollers, the BIOS tick count, the console, signals and an
// end asked for; then the interrupts.
void serve_host(void) {
    // On the host clock the next look is a few entries away, unless news comes first; under
    // the virtual clock every entry is one, as tests change their lines directly.
    pc_entries_until_due = clock_is_virtual() ? 1 : FULL_SERVICE_EVERY;
    if (in_service)
        return;
    uint32_t signals = host_signals_take();
    if (pc_attention.load(std::memory_order_relaxed) & PC_ATTENTION_NEWS)
        pc_attention.fetch_and(~(uint32_t)PC_ATTENTION_NEWS);
    {
        // The host's part runs once, not again from inside a poller or the console; the
        // guard is let go even when a test's exit hook unwinds through a poller.
        struct guard {
            guard() { in_service = true; }
            ~guard() { in_service = false; }
        } held;
        for (int i = 0; i < poller_count; i++)
            pollers[i]();
        bios_update_ticks();
        screen_feed_refresh(HOST_REFRESH_PACED);
    }
    // Outside the guard: the exit routines an exit runs use the whole machine.
    if (signals)
        act_on_signals(signals);
    if (term_check_refused() && !dos_exiting())
        dos_exit(1);
    if (pending_end >= 0 && !dos_exiting())
        dos_exit(pending_end);
    pc_take_interrupts();
}

} // namespace

void pc_catch_up_host(void) {
    if (pc_entries_until_due == 0 || pc_news_waiting(std::memory_order_relaxed))
        serve_host();
    else
        pc_take_interrupts();
}

void pc_boot(const char *program, bool has_callers) {
    program_name = program;
    program_has_callers = has_callers;
    std::string error;
    if (!settings_parse_arguments_and_environment(&pc_config, &error))
        refuse(error);
    // Relative names (the program's arguments, PC_LOG, a DOOR32.SYS) are found from PC_CWD.
    if (!pc_config.cwd.empty() && chdir(pc_config.cwd.c_str()) != 0)
        refuse("PC_CWD: '" + settings_quote(pc_config.cwd) + "' cannot be entered: " + std::strerror(errno));
    if (!diag_setup(program, pc_config.log, !pc_config.console, callers_on_stdio(), &error))
        refuse(error);
    std::string dump, why;
    bool device;
    if (!pc_config.screen_dump.empty() && !host_sysop_file(pc_config.screen_dump, &dump, &device, &why))
        refuse("PC_SCREEN_DUMP: '" + settings_quote(pc_config.screen_dump) + "' " + why);
    const char *start = pc_config.clock_start.empty() ? nullptr : pc_config.clock_start.c_str();
    if (!clock_configure(start, pc_config.clock_rate))
        refuse("PC_CLOCK_START or PC_CLOCK_RATE is not usable");
    pc_build();
    void (*on_hangup)(void) = nullptr;
    if (!serial_boot(&error, &on_hangup))
        refuse(error);
    pc_set_hangup_handler(on_hangup);
    host_terminal_init(pc_config.console);
    if (!pc_config.console_socket.empty() &&
        !host_viewers_open(pc_config.console_socket.c_str(), pc_config.console_group.c_str(), pc_wake,
                           &error))
        refuse(error);
    host_signals_install();
}

void pc_end_program(int code) {
    if (pending_end < 0)
        pending_end = code;
}

void pc_received(size_t count) {
    pc_activity_counter++;
    pc_idle_received(&idle_run, count);
}

namespace {

// Whether anything waits for the program now: a key, an interrupt it can take, a received
// byte a port can hand it. *due_us: when a line that is paced has its next byte.
bool pending(int64_t *due_us) {
    if (bios_key_waiting())
        return true;
    if (pc_interrupts_enabled() && pic_next() >= 0)
        return true;
    bool uart_input = serial_input_pending(due_us);
    bool fossil_input = fossil_input_pending(due_us);
    return uart_input || fossil_input;
}

// Whether the last wake-up by a line's descriptor brought nothing (a line not reading what is
// waiting, for want of room): its descriptor is then left out of the next wait, so it cannot
// keep the machine awake.
bool lines_quiet = false;

// The lines the idle wait watches, and their descriptors, each once (the four ports may
// share one line, or lines the standard input and output).
struct line_watch {
    com_line *lines[4];
    int fds[4];
    int line_count = 0, fd_count = 0;
};

// Every line hears that the program waits now; unless quiet, those that have input on its
// way when a descriptor becomes readable give that descriptor.
void lines_begin_wait(line_watch *w, bool quiet) {
    for (int com = 1; com <= 4; com++) {
        com_line *line = serial_line(com);
        bool seen = line == nullptr;
        for (int i = 0; i < w->line_count && !seen; i++)
            seen = w->lines[i] == line;
        if (seen)
            continue;
        int fd = line->begin_input_wait(!quiet);
        if (fd < 0)
            continue;
        w->lines[w->line_count++] = line;
        seen = false;
        for (int i = 0; i < w->fd_count && !seen; i++)
            seen = w->fds[i] == fd;
        if (!seen)
            w->fds[w->fd_count++] = fd;
    }
}

// The wait is over: true when a line has handed over what woke it.
bool lines_end_wait(const line_watch &w, bool ready) {
    bool handed = false;
    for (int i = 0; i < w.line_count; i++)
        handed |= w.lines[i]->end_input_wait(ready);
    return handed;
}

// Blocks until a back-end has news, a signal or a key arrives, a line's input is on its way,
// or the machine time deadline. The machine waits on the lines' descriptors itself, and a
// line may read what woke it on this thread; otherwise the line's thread, woken with it,
// hands the input over at once.
void block_until(int64_t deadline_us) {
    serial_lines_poll();
    screen_feed_refresh(HOST_REFRESH_NOW);
    pc_idle_waits++;
    int64_t wait_us = clock_host_us_until(deadline_us);
    line_watch watch;
    lines_begin_wait(&watch, lines_quiet);
    bool line_ready = false;
    blocked.store(true);
    bool woken =
        pc_news_waiting() || (wait_us > 0 && host_wait_us(wait_us, watch.fds, watch.fd_count, &line_ready));
    blocked.store(false);
    if (woken)
        pc_idle_wakeups++;
    lines_quiet = false;
    bool handed = lines_end_wait(watch, line_ready);
    if (line_ready && !handed) {
        // The line's thread woke with this one and is reading: its bytes follow at once.
        auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(PC_IDLE_HANDOVER_SPIN_US);
        // Yielding, not spinning: on a busy host the line's thread may be waiting for this
        // very processor.
        while (!pc_news_waiting(std::memory_order_acquire) && std::chrono::steady_clock::now() < end)
            sched_yield();
        lines_quiet = !pc_news_waiting();
    }
    pc_look_at_next_entry();
}

} // namespace

void pc_empty_poll(pc_poll_kind kind) {
    if (clock_is_virtual()) {
        clock_empty_poll();
        return;
    }
    if (!pc_idle_poll(&idle_run, pc_activity_counter, kind == PC_POLL_INPUT))
        return;
    pc_idle_view view;
    view.next_tick_us = bios_next_tick_us();
    view.next_second_us = clock_next_second_us();
    view.pending = pending(&view.due_us);
    int64_t deadline;
    if (!pc_idle_sleep(idle_run, view, &deadline))
        return;
    block_until(deadline);
    pc_idle_slept(&idle_run, pc_activity_counter);
}

void pc_idle(void) { pc_empty_poll(PC_POLL_INPUT); }

void pc_wake(void) {
    pc_attention.fetch_or(PC_ATTENTION_NEWS);
    // The idle wait says it blocks before it looks for news, so one of the two sides
    // always sees the other.
    if (!blocked.load())
        return;
    int fd = host_wake_fd();
    if (fd < 0)
        return;
    uint64_t one = 1;
    if (write(fd, &one, sizeof one) < 0) {
        // The counter is full: the machine is woken already.
    }
}

void pc_register_poller(void (*poll)(void)) {
    for (int i = 0; i < poller_count; i++)
        if (pollers[i] == poll)
            return;
    if (poller_count < MAX_POLLERS)
        pollers[poller_count++] = poll;
}

void pc_set_hangup_handler(void (*on_hangup)(void)) { hangup_handler = on_hangup; }

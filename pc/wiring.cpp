// Connects each COM port to the line its PC_COMn setting names, and decides what the lines'
// events mean: a wake-up or a lost carrier has the machine look at its ports; a line that
// takes the host's terminal makes the console headless and moves DOS standard output aside;
// the terminal hanging up drops that line's carrier, or, when no line has the terminal,
// ends the program as a lost carrier would. What the back-ends noted for the sysop (bytes
// a hang-up dropped, a viewer let go) goes into the diagnostics from here.
#include "pc/wiring.h"

#include "pc/base/diag.h"
#include "pc/base/settings.h"
#include "pc/devices/machine_hooks.h"
#include "pc/devices/uart.h"
#include "pc/dos/dos.h"
#include "pc/dos/dosstdio.h"
#include "pc/firmware/screen_feed.h"
#include "pc/firmware/term_check.h"
#include "pc/host/host.h"
#include "pc/host/serial_lines.h"

namespace {

com_line *terminal_line; // the line on standard input and output, if any port has it
fd_line *host_lines[4];  // each port's line, when it is one of the host's

// On the machine's thread, at its service: one line for each hang-up that dropped what the
// caller had sent (a line shared by several ports tells it once), and the back-ends' notes.
void take_notes(void) {
    for (int i = 0; i < 4; i++) {
        bool told = false; // by the first of the ports that share the line
        for (int j = 0; j < i && !told; j++)
            told = host_lines[j] == host_lines[i];
        size_t dropped = host_lines[i] && !told ? host_lines[i]->take_dropped_at_hang_up() : 0;
        if (dropped > 0)
            pc_diagnostic("COM%d: the caller hung up with %zu bytes not yet read; they were dropped", i + 1,
                          dropped);
    }
    if (!host_notes_queued.load(std::memory_order_relaxed))
        return;
    std::string note;
    while (host_note_take(&note))
        pc_diagnostic("%s", note.c_str());
}

void took_terminal(void) {
    if (host_terminal_active())
        screen_feed_release();
    host_terminal_disown();
    dos_line_took_stdio();
    term_check_stdio_taken();
}

void terminal_hung_up(void) {
    if (terminal_line && terminal_line->terminal_hung_up())
        return;
    if (!dos_exiting()) {
        pc_diagnostic("Hung up (SIGHUP): ending");
        dos_exit(0);
    }
}

// A back-end's reason may name the device or DOOR32.SYS path again: it is quoted there as
// the value is, so that a refusal never carries a huge path whole.
std::string quote_path_in(std::string why, const std::string &path) {
    if (path.empty())
        return why;
    std::string quoted = settings_quote(path);
    for (size_t at = why.find(path); at != std::string::npos; at = why.find(path, at + quoted.size()))
        why.replace(at, path.size(), quoted);
    return why;
}

} // namespace

bool serial_boot(std::string *error, void (**on_hangup)(void)) {
    line_events events;
    events.wake = pc_wake;
    events.carrier_lost = pc_wake;
    events.took_terminal = took_terminal;
    terminal_line = nullptr;
    for (fd_line *&l : host_lines)
        l = nullptr;
    for (int i = 0; i < 4; i++) {
        const std::string &value = pc_config.com[i];
        std::string name = "PC_COM" + std::to_string(i + 1);
        pc_line_setting s;
        std::string why;
        if (!settings_parse_line(value.c_str(), &s, &why)) {
            *error = name + "=" + settings_quote(value) + " " + why;
            return false;
        }
        com_line *line = nullptr;
        switch (s.kind) {
        case LINE_NONE: break;
        case LINE_STDIO: line = terminal_line = line_stdio(); break;
        case LINE_FD: line = line_fd_open(s.fd, s.telnet, &why); break;
        case LINE_TCP: line = line_tcp_open(s.host, s.port, s.telnet, &why); break;
        case LINE_LISTEN: line = line_listen_open(s.host, s.port, &why); break;
        case LINE_DEVICE: line = line_device_open(s.path, &why); break;
        case LINE_DOOR32:
            if (!line_door32_open(s.path, s.telnet, &line, &why)) {
                *error = name + "=" + settings_quote(value) + ": " + quote_path_in(why, s.path);
                return false;
            }
            break;
        }
        if (s.kind != LINE_NONE && s.kind != LINE_DOOR32 && !line) {
            *error = name + "=" + settings_quote(value) + ": " + quote_path_in(why, s.path);
            return false;
        }
        if (line)
            line->set_events(events);
        // Every port left at its default shares the one line on standard input and output:
        // the port whose setting asks for UTF-8 decides.
        static_assert(LINE_UTF8_OFF == fd_line::UTF8_OFF && LINE_UTF8_ON == fd_line::UTF8_ON &&
                      LINE_UTF8_AUTO == fd_line::UTF8_AUTO);
        auto *host_line = dynamic_cast<fd_line *>(line);
        if (host_line && s.utf8 != LINE_UTF8_OFF)
            host_line->set_utf8(s.utf8);
        host_lines[i] = host_line;
        serial_attach(i + 1, line);
        if (s.kind == LINE_NONE)
            serial_set_none(i + 1);
        if (s.irq)
            uart_set_irq(i + 1, s.irq);
    }
    *on_hangup = terminal_line ? terminal_hung_up : nullptr;
    pc_register_poller(take_notes);
    return true;
}

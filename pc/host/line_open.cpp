// Connects each COM port to the line its PC_COMn setting names.
#include "pc/devices/uart.h"
#include "pc/host/lines.h"
#include "pc/settings.h"

// Takes the four ports in order: parses each setting, opens the line it names and attaches that to
// the port. The first setting that fails to parse or open ends the loop with false and a message
// quoting it.
bool serial_boot(std::string *error) {
    for (int i = 0; i < 4; i++) {
        const std::string &value = pc_config.com[i];
        std::string name = "PC_COM" + std::to_string(i + 1);
        pc_line_setting s;
        std::string why;
        if (!settings_parse_line(value.c_str(), &s, &why)) {
            *error = name + "=" + value + " " + why;
            return false;
        }
        com_line *line = nullptr;
        switch (s.kind) {
        case LINE_NONE: break;
        case LINE_STDIO: line = line_stdio(); break;
        case LINE_FD: line = line_fd_open(s.fd, s.telnet, &why); break;
        case LINE_TCP: line = line_tcp_open(s.host, s.port, s.telnet, &why); break;
        case LINE_LISTEN: line = line_listen_open(s.host, s.port, &why); break;
        case LINE_DEVICE: line = line_device_open(s.path, &why); break;
        }
        // A null line is an error only for the other kinds; with LINE_NONE it is passed on to
        // serial_attach.
        if (s.kind != LINE_NONE && !line) {
            *error = name + "=" + value + ": " + why;
            return false;
        }
        serial_attach(i + 1, line);
        // An irq of 0 skips this call.
        if (s.irq)
            uart_set_irq(i + 1, s.irq);
    }
    return true;
}

// A DOOR.SYS drop file for tests that start a remote call: Ann Example on the given port line
// and speed, with ANSI and an hour left.
#ifndef TESTS_SUPPORT_DROPFILE_H
#define TESTS_SUPPORT_DROPFILE_H

#include <string>
#include <vector>

// line_end is the line end to write, or "mixed" for CR LF and LF by turns.
inline std::string door_sys(const char *port, const char *rate, const char *line_end = "\r\n") {
    std::vector<std::string> lines(36);
    lines[0] = port;
    lines[1] = rate;
    lines[3] = "1";
    lines[9] = "Ann Example";
    lines[10] = "Town";
    lines[11] = "555-0100";
    lines[14] = "10";
    lines[18] = "60";
    lines[19] = "GR";
    lines[35] = "Ann";
    std::string s;
    for (size_t i = 0; i < lines.size(); i++) {
        std::string end = std::string(line_end) == "mixed" ? (i % 2 ? "\n" : "\r\n") : line_end;
        s += lines[i] + end;
    }
    return s;
}

#endif

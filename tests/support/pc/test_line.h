// The test line: a serial line whose far end is the test.
#ifndef TESTS_SUPPORT_PC_TEST_LINE_H
#define TESTS_SUPPORT_PC_TEST_LINE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/base/serial_line.h"

// The test line: its far end is the test. Scripted caller bytes go in with feed(), sent
// bytes are captured in sent; the modem lines are set directly. Hooks let a test act as a
// terminal (answer what was sent) or as a modem (drop the carrier when DTR falls).
class test_line : public com_line {
public:
    std::vector<uint8_t> sent;  // every byte the program sent, in order
    std::vector<uint8_t> input; // caller bytes not yet taken by the device
    bool carrier = true;        // DCD
    bool cts = true;
    bool dsr = true;
    bool ring = false;
    bool full = false; // the connection can take no more for now
    int modem_out = 0; // LINE_DTR/RTS as last set
    int activations = 0;
    int input_wait_fd = -1; // what begin_input_wait gives: a descriptor the idle wait watches
    std::vector<line_params> params_set;
    void (*on_write)(test_line *line, uint8_t byte) = nullptr;
    void (*on_modem)(test_line *line, int old_lines, int new_lines) = nullptr;

    void feed(const std::string &bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }
    // As a line that keeps a change count, whose thread says when its modem lines changed.
    void keep_change_count() { keeps_change_count_ = true; }
    void changed() { note_change(); }
    std::string sent_text() const { return std::string(sent.begin(), sent.end()); }

    void activate() override { activations++; }
    size_t write(const uint8_t *bytes, size_t count) override {
        if (carrier && full)
            return 0;
        for (size_t i = 0; i < count; i++) {
            if (carrier)
                sent.push_back(bytes[i]);
            if (on_write)
                on_write(this, bytes[i]);
        }
        return count;
    }
    bool can_write() override { return !carrier || !full; }
    size_t read(uint8_t *bytes, size_t room) override {
        size_t n = 0;
        while (n < room && n < input.size()) {
            bytes[n] = input[n];
            n++;
        }
        input.erase(input.begin(), input.begin() + (long)n);
        return n;
    }
    bool has_input() override { return !input.empty(); }
    int begin_input_wait(bool watch) override { return watch ? input_wait_fd : -1; }
    bool set_params(const line_params &params) override {
        params_set.push_back(params);
        return true;
    }
    int modem_status() override {
        if (!carrier)
            return LINE_CTS;
        return (cts ? LINE_CTS : 0) | (dsr ? LINE_DSR : 0) | (ring ? LINE_RI : 0) | LINE_DCD;
    }
    void set_modem(int lines) override {
        int old = modem_out;
        modem_out = lines;
        if (on_modem)
            on_modem(this, old, lines);
    }
};

// A test line attached to COM port com (1-4) of the test machine; it lives until the
// process ends.
test_line *serial_test_line(int com);

#endif

// Peak resident memory of a whole call: the door from start to end, a quote created and
// saved on the way, beside cat passing a byte on the same kind of line.
#include <cstdio>
#include <string>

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

} // namespace

int main(int argc, char **argv) {
    parse_args(argc, argv);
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

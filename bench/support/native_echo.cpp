// The native program a door's echo is measured against: it answers each key on its standard
// input as the door's line editor does (a Backspace as Backspace, space, Backspace; any
// other byte as itself), one read and one write at a time, on the same kind of line.
#include <unistd.h>

#include <cerrno>
#include <cstddef>

int main() {
    char in[4096];
    char out[3 * sizeof in];
    for (;;) {
        ssize_t n = read(0, in, sizeof in);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        size_t len = 0;
        for (ssize_t i = 0; i < n; i++) {
            if (in[i] == '\b') {
                out[len++] = '\b';
                out[len++] = ' ';
            }
            out[len++] = in[i];
        }
        for (size_t done = 0; done < len;) {
            ssize_t w = write(1, out + done, len - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return 0;
            done += (size_t)w;
        }
    }
}

/*
 * Runs a child with its three standard streams on pipes and serves them all from one poll loop, so
 * that neither side stalls on a full pipe. The loop ends when both output pipes reach their end or
 * the deadline passes; the child is then reaped and its status split into exit code or signal.
 */
#include "tests/support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/exec.h"

run_result run_program(const std::string &program, const run_options &options) {
    run_result result;
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err))
        return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The duplicates on 0, 1 and 2 are enough. If the child kept in[1], it would hold its own
        // input open and never read an end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        // The child sees these and options.env only, nothing of the test's own environment.
        std::vector<std::string> envs = {"PATH=/usr/bin:/bin", "TZ=UTC", "HOME=/tmp"};
        for (auto &kv : options.env)
            envs.push_back(kv.first + "=" + kv.second);
        exec_program(program, options.args, envs);
    }
    // While the parent held the write ends, its reads of out and err would never come to an end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A child that ends without reading its input then makes write fail instead of killing the
    // test.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    int in_fd = in[1];
    // A blocking write of a large input could wait for a child that is itself waiting for its
    // output to be read.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
    if (options.input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count();
        if (left <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        struct pollfd fds[3];
        int n = 0;
        // Positions in fds shift as pipes close: with the input closed, out is at 0 and err at 1.
        // A -1 means not polled this round.
        int io = -1, oo = -1, eo = -1;
        if (in_fd >= 0) {
            io = n;
            fds[n++] = {in_fd, POLLOUT, 0};
        }
        if (out_open) {
            oo = n;
            fds[n++] = {out[0], POLLIN, 0};
        }
        if (err_open) {
            eo = n;
            fds[n++] = {err[0], POLLIN, 0};
        }
        // After an interrupted poll the revents are still 0, so the round does nothing and the
        // time left is worked out anew.
        if (poll(fds, n, left) < 0 && errno != EINTR)
            break;
        char buf[4096];
        if (io >= 0 && fds[io].revents) {
            ssize_t w = write(in_fd, options.input.data() + written, options.input.size() - written);
            if (w > 0)
                written += (size_t)w;
            // Closing after the last byte gives the child its end of file; a failed write gives up
            // the rest of the input.
            if (w < 0 || written == options.input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
        // Any event counts, a hang-up too: read then returns the remaining bytes first and 0 at
        // the end.
        if (oo >= 0 && fds[oo].revents) {
            ssize_t r = read(out[0], buf, sizeof buf);
            if (r > 0)
                result.out.append(buf, (size_t)r);
            else
                out_open = false;
        }
        if (eo >= 0 && fds[eo].revents) {
            ssize_t r = read(err[0], buf, sizeof buf);
            if (r > 0)
                result.err.append(buf, (size_t)r);
            else
                err_open = false;
        }
    }
    if (in_fd >= 0)
        close(in_fd);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

std::string build_program(const char *name) { return std::string(LUMRICK_BUILD_DIR) + "/" + name; }
std::string probe_program(const char *name) { return std::string(LUMRICK_PROBE_DIR) + "/" + name; }

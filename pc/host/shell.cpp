// The sysop's shell: the command runs on the terminal while the program waits, as
// COMMAND.COM would, and the terminal comes back as the program left it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pc/host/host.h"

namespace {

// The child: default signal handling (the parent ignores or notes signals the shell must
// see), then the command. An exec failure is reported through the pipe.
[[noreturn]] void run_child(const char *command, int report_fd) {
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s = 1; s < NSIG; s++) {
        if (s == SIGKILL || s == SIGSTOP)
            continue;
        sigaction(s, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execl("/bin/sh", "sh", "-c", command, (char *)nullptr);
    int err = errno;
    ssize_t r = write(report_fd, &err, sizeof err);
    (void)r;
    _exit(127);
}

} // namespace

int host_run_shell(const char *command) {
    if (command == nullptr || *command == '\0')
        return -1;
    std::fflush(nullptr);
    bool console = host_terminal_active();
    if (console)
        host_terminal_suspend();

    struct termios modes;
    bool tty = isatty(0) && tcgetattr(0, &modes) == 0;

    struct sigaction ignore = {}, old_int, old_quit;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);

    int status = -1;
    int report[2];
    if (pipe2(report, O_CLOEXEC) == 0) {
        pid_t pid = fork();
        if (pid == 0)
            run_child(command, report[1]);
        close(report[1]);
        if (pid > 0) {
            int err = 0;
            ssize_t got;
            do
                got = read(report[0], &err, sizeof err);
            while (got < 0 && errno == EINTR);
            int wstatus = 0;
            pid_t w;
            do
                w = waitpid(pid, &wstatus, 0);
            while (w < 0 && errno == EINTR);
            if (got > 0 || w != pid)
                status = -1;
            else if (WIFEXITED(wstatus))
                status = WEXITSTATUS(wstatus);
            else if (WIFSIGNALED(wstatus))
                status = 128 + WTERMSIG(wstatus);
        }
        close(report[0]);
    }

    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    if (tty)
        tcsetattr(0, TCSADRAIN, &modes);
    if (console)
        host_terminal_resume();
    return status;
}

// Stand-ins for the host back-ends while they are absent from the library; the real ones
// replace these wherever they are linked.
#include "pc/host/host.h"

__attribute__((weak)) void host_console_init(bool) {}
__attribute__((weak)) void host_console_refresh(bool) {}
__attribute__((weak)) void host_console_keys(void) {}
__attribute__((weak)) bool host_wait(int) { return false; }
__attribute__((weak)) int host_wake_fd(void) { return -1; }
__attribute__((weak)) void host_signals_install(void) {}
__attribute__((weak)) uint32_t host_signals_take(void) { return 0; }
__attribute__((weak)) void host_screen_dump(const char *) {}
__attribute__((weak)) bool host_console_present(void) { return false; }
__attribute__((weak)) bool host_console_active(void) { return false; }
__attribute__((weak)) void host_console_take(void) {}
__attribute__((weak)) void host_console_disown(void) {}
__attribute__((weak)) void host_console_suspend(void) {}
__attribute__((weak)) void host_console_resume(void) {}
__attribute__((weak)) void host_console_release(void) {}

// The machine's own entry point: a DOS program's main runs on a machine built from the
// settings, and every end of it goes through the run time's exit.
#include "pc/base/settings.h"
#include "pc/cli.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"

int main(int argc, char **argv) {
    int answered = pc_cli_answer(argc, argv, pc_program, stdout);
    if (answered >= 0)
        return answered;
    settings_take_arguments(&argc, argv);
    pc_boot(pc_program.name, pc_program.has_callers);
    dos_exit(dos_main(argc, argv));
}

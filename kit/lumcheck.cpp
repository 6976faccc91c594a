// LUMCHECK: the door's start-up reading only (settings file, door configuration file, then
// the local logon or the drop-file reader), with the call record printed as Name=value.
// It opens no port and draws no screen, so a sysop can try a node's set-up from any shell.
#include "kit/callrec.h"
#include "kit/doorcfg.h"
#include "pc/cli.h"
#include "pc/dos/dos.h"
#include "pc/dos/dosfile.h"
#include "pc/dos/dosstdio.h"

const pc_program_info pc_program = {
    "lumcheck",
    "checks a node's door set-up and prints the call record it gives",
    "  lumcheck CONFIG         read CONFIG and the drop file it names, as the door does\n"
    "  lumcheck CONFIG LOCAL   read CONFIG, then ask for the local caller's name\n",
    "CONFIG is the node's door configuration file (door.cfg); run it in the door's directory,\n"
    "which holds lumrick.dat. It prints the call record, one Name=value a line, or the door's\n"
    "own error message. It opens no port and draws no screen.\n",
};

int dos_main(int argc, char **argv) {
    DFILE *settings = dos_fopen("lumrick.dat", "r");
    if (!settings) {
        dos_cputs("Please run LUMRSET.EXE");
        return 1;
    }
    dos_fclose(settings);

    td_argc = argc;
    td_argv = argv;
    TDReadConfig();

    dos_printf("TDUserName=%s\n", TDUserName);
    dos_printf("TDAlias=%s\n", TDAlias);
    dos_printf("TDCityState=%s\n", TDCityState);
    dos_printf("TDPhoneNumber=%s\n", TDPhoneNumber);
    dos_printf("TDAnsiColor=%d\n", TDAnsiColor);
    dos_printf("TDSecurityLevel=%d\n", TDSecurityLevel);
    dos_printf("TDMinutesLeft=%d\n", TDMinutesLeft);
    dos_printf("TDNode=%d\n", TDNode);
    dos_printf("TDErrorCorrecting=%d\n", TDErrorCorrecting);
    dos_printf("TDBaudRate=%ld\n", (long)TDBaudRate);
    dos_printf("TDSerialPort=%d\n", TDSerialPort);
    dos_printf("TDBBSName=%s\n", TDBBSName);
    dos_printf("TDSysopName=%s\n", TDSysopName);
    dos_printf("TDLockedBaudRate=%ld\n", (long)TDLockedBaudRate);
    dos_printf("doorfilepath=%s\n", doorfilepath);
    return 0;
}

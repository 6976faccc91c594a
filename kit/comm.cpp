// The local-call driver: the TDComm operations as a call without a caller on the line sees
// them. Nothing is sent, no key ever arrives and the carrier is always there, so a local
// call runs completely. The serial driver (FOSSIL and direct UART) takes this file's place.
#include "kit/comm.h"

#include "kit/callrec.h"
#include "pc/cpu.h"
#include "pc/mem.h"

#define INT_FOSSIL 0x14
#define FOSSIL_SIGNATURE 0x1954     // the word at offset 6 of a FOSSIL driver's entry point

int16_t TDDetectFOSSIL(void) {
    farptr_t entry = getvect(INT_FOSSIL);
    TDFOSSIL = peek(FP_SEG(entry), (uint16_t)(FP_OFF(entry) + 6)) == FOSSIL_SIGNATURE ? 1 : 0;
    return TDFOSSIL;
}

void TDCommOpen(int16_t) {}
void TDCommClose(void) {}
void TDCommSetPort(int32_t, int16_t, int16_t, int16_t) {}
void TDCommSetBaudRate(int32_t) {}
void TDCommSetDataFormat(int16_t, int16_t, int16_t) {}
void TDCommSetFIFO(int16_t) {}
int16_t TDCommGetch(void) { return 0; }
void TDCommPutch(int16_t) {}
void TDCommPuts(const char *) {}
int16_t TDCommKeyPressed(void) { return 0; }
int16_t TDCommIsCarrier(void) { return 1; }
void TDCommSetDTR(int16_t) {}

// The serial port operations the rest of the kit uses: one set over the FOSSIL path
// (interrupt 14h) and the direct path (the UART and its interrupt routine).
#ifndef KIT_COMM_H
#define KIT_COMM_H

#include <cstdint>

int16_t TDDetectFOSSIL(void);
void TDCommOpen(int16_t port);
void TDCommClose(void);
void TDCommSetPort(int32_t rate, int16_t databits, int16_t parity, int16_t stopbits);
void TDCommSetBaudRate(int32_t rate);
void TDCommSetDataFormat(int16_t databits, int16_t parity, int16_t stopbits);
void TDCommSetFIFO(int16_t level);
int16_t TDCommGetch(void);
void TDCommPutch(int16_t ch);
void TDCommPuts(const char *s);
int16_t TDCommKeyPressed(void);
int16_t TDCommIsCarrier(void);
void TDCommSetDTR(int16_t on);

#endif

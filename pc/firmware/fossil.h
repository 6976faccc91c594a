// The FOSSIL driver on interrupt 14h (PC_FOSSIL=1): functions 00h-06h and 0Fh, with
// receive and transmit buffers of its own, over the COM port's serial line. Its entry point
// carries the driver's 1954h signature at offset 6, where programs look for it.
#ifndef PC_FIRMWARE_FOSSIL_H
#define PC_FIRMWARE_FOSSIL_H

#include <cstdint>

#define INT_FOSSIL         0x14
#define FOSSIL_SIGNATURE   0x1954
#define FOSSIL_BUFFER_SIZE 2048

// Function 03h status: AH ...
#define FOSSIL_AH_RDA  0x01 /* a received character is waiting */
#define FOSSIL_AH_OVRN 0x02 /* the receive buffer overflowed */
#define FOSSIL_AH_THRE 0x20 /* room in the transmit buffer */
#define FOSSIL_AH_TSRE 0x40 /* the transmit buffer is empty */
// ... and AL.
#define FOSSIL_AL_ALWAYS 0x08 /* always set */
#define FOSSIL_AL_DCD    0x80 /* carrier detect */
// Function 0Fh flow control.
#define FOSSIL_FLOW_XONXOFF_TX 0x01
#define FOSSIL_FLOW_CTSRTS     0x02
#define FOSSIL_FLOW_XONXOFF_RX 0x08

// Machine side: loads the driver (or, when loaded is false, leaves interrupt 14h alone).
void fossil_setup(bool loaded);
// Moves received bytes into the active ports' receive buffers and their transmit buffers
// out to the lines (a poller of the machine, after the UARTs').
void fossil_poll(void);
// Whether a port the driver owns has a byte in its receive buffer, or its line one that may
// come now; *due_us is lowered to when a paced line's next byte may come.
bool fossil_input_pending(int64_t *due_us);

#endif

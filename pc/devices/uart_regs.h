// The 8250/16550 UART's registers (offsets from its base port) and their bits: the chip's
// names, shared by its model and by the programs that drive it.
#ifndef PC_DEVICES_UART_REGS_H
#define PC_DEVICES_UART_REGS_H

#define UART_RX               0    /* In:  Receive buffer (DLAB=0) */
#define UART_TX               0    /* Out: Transmit buffer (DLAB=0) */
#define UART_DLL              0    /* Out: Divisor Latch Low (DLAB=1) */
#define UART_DLM              1    /* Out: Divisor Latch High (DLAB=1) */
#define UART_IER              1    /* Out: Interrupt Enable Register */
#define UART_IER_MSI          0x08 /* Enable Modem status interrupt */
#define UART_IER_RLSI         0x04 /* Enable receiver line status interrupt */
#define UART_IER_THRI         0x02 /* Enable Transmitter holding register int. */
#define UART_IER_RDI          0x01 /* Enable receiver data interrupt */
#define UART_IER_MASK         0x0f /* the bits IER keeps */
#define UART_IIR              2    /* In:  Interrupt ID Register */
#define UART_IIR_NO_INT       0x01 /* No interrupts pending */
#define UART_IIR_ID           0x0e /* Mask for the interrupt ID */
#define UART_IIR_MSI          0x00 /* Modem status interrupt */
#define UART_IIR_THRI         0x02 /* Transmitter holding register empty */
#define UART_IIR_RDI          0x04 /* Receiver data interrupt */
#define UART_IIR_RLSI         0x06 /* Receiver line status interrupt */
#define UART_IIR_CTI          0x0c /* Character timeout */
#define UART_IIR_FIFO         0xc0 /* FIFOs enabled (16550) */
#define UART_FCR              2    /* Out: FIFO Control Register */
#define UART_FCR_ENABLE_FIFO  0x01
#define UART_FCR_CLEAR_RCVR   0x02
#define UART_FCR_CLEAR_XMIT   0x04
#define UART_FCR_TRIGGER_MASK 0xc0 /* 1, 4, 8 or 14 bytes */
#define UART_FCR_TRIGGER_1    0x00
#define UART_FCR_TRIGGER_4    0x40
#define UART_FCR_TRIGGER_8    0x80
#define UART_FCR_TRIGGER_14   0xc0
#define UART_LCR              3    /* Out: Line Control Register */
#define UART_LCR_DLAB         0x80 /* Divisor latch access bit */
#define UART_LCR_SBC          0x40 /* Set break control */
#define UART_LCR_SPAR         0x20 /* Stick parity */
#define UART_LCR_EPAR         0x10 /* Even parity select */
#define UART_LCR_PARITY       0x08 /* Parity Enable */
#define UART_LCR_STOP         0x04 /* Stop bits: 0=1 bit, 1=2 bits */
#define UART_LCR_WLEN         0x03 /* Word length - 5 */
#define UART_MCR              4    /* Out: Modem Control Register */
#define UART_MCR_LOOP         0x10 /* Enable loopback test mode */
#define UART_MCR_OUT2         0x08 /* Out2 complement: gates the IRQ onto the bus */
#define UART_MCR_OUT1         0x04 /* Out1 complement */
#define UART_MCR_RTS          0x02 /* RTS complement */
#define UART_MCR_DTR          0x01 /* DTR complement */
#define UART_MCR_MASK         0x1f /* the bits MCR keeps */
#define UART_LSR              5    /* In:  Line Status Register */
#define UART_LSR_FIFOE        0x80 /* Fifo error */
#define UART_LSR_TEMT         0x40 /* Transmitter empty */
#define UART_LSR_THRE         0x20 /* Transmit-hold-register empty */
#define UART_LSR_BI           0x10 /* Break interrupt indicator */
#define UART_LSR_FE           0x08 /* Frame error indicator */
#define UART_LSR_PE           0x04 /* Parity error indicator */
#define UART_LSR_OE           0x02 /* Overrun error indicator */
#define UART_LSR_DR           0x01 /* Receiver data ready */
#define UART_LSR_INT_ANY      0x1e /* Any of the line status interrupt bits (BI/FE/PE/OE) */
#define UART_MSR              6    /* In:  Modem Status Register */
#define UART_MSR_DCD          0x80 /* Data Carrier Detect */
#define UART_MSR_RI           0x40 /* Ring Indicator */
#define UART_MSR_DSR          0x20 /* Data Set Ready */
#define UART_MSR_CTS          0x10 /* Clear to Send */
#define UART_MSR_DDCD         0x08 /* Delta DCD */
#define UART_MSR_TERI         0x04 /* Trailing edge ring indicator */
#define UART_MSR_DDSR         0x02 /* Delta DSR */
#define UART_MSR_DCTS         0x01 /* Delta CTS */
#define UART_MSR_ANY_DELTA    0x0f /* Any of the delta bits */
#define UART_SCR              7    /* I/O: Scratch Register */

#endif

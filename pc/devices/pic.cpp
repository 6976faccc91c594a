// Two 8259s in the AT's cascade. Only what a DOS program uses is modelled: the mask, the
// in-service bits with non-specific and specific end of interrupt, IRR/ISR reads, and an
// initialisation sequence that sets the vector base. Fully nested mode, no rotation.
#include "pc/devices/pic.h"

#include "pc/devices/ports.h"

namespace {

struct pic8259 {
    uint8_t imr;    // interrupt mask
    uint8_t isr;    // in service
    uint8_t vector; // vector of the controller's first IRQ
    bool read_isr;  // OCW3 chose ISR for command port reads
    int init_step;  // 0: running; 2-4: the ICW expected next on the data port
    bool want_icw3, want_icw4;
};

pic8259 pics[2];

uint16_t direct_levels; // what pic_set_irq drives, one bit per IRQ
int sources_wanted;     // how many sources want an interrupt now
bool irq_due;           // the IRQ bit of pc_attention, as last set

} // namespace

struct pic_irq {
    int irq;
    bool wanted;
};

namespace {

#define MAX_SOURCES 16

pic_irq sources[MAX_SOURCES];
int source_count;

// The requests as the devices drive them, one bit per IRQ: high while any source on it is.
uint16_t levels(void) {
    uint16_t high = direct_levels;
    for (int i = 0; i < source_count; i++)
        if (sources[i].wanted)
            high |= (uint16_t)(1 << sources[i].irq);
    return high;
}

uint8_t requests(int c) {
    uint16_t high = levels();
    uint8_t irr = (uint8_t)(high >> (c * 8));
    if (c == 0 && (uint8_t)(high >> 8 & ~pics[1].imr))
        irr |= 1 << PIC_CASCADE_IRQ;
    return irr;
}

// The highest-priority in-service bit of a controller goes on EOI.
void eoi(pic8259 &p) {
    for (int i = 0; i < 8; i++)
        if (p.isr & (1 << i)) {
            p.isr &= (uint8_t) ~(1 << i);
            return;
        }
}

// The first IRQ of a controller, in priority order, that may interrupt: -1 when an IRQ in
// service or nothing pending stops the search. *blocked tells the two apart.
int next_of(int c, bool *blocked) {
    const pic8259 &p = pics[c];
    uint8_t irr = requests(c);
    *blocked = false;
    for (int i = 0; i < 8; i++) {
        if (p.isr & (1 << i)) {
            *blocked = true;
            return -1;
        }
        if (!(irr & ~p.imr & (1 << i)))
            continue;
        if (c == 0 && i == PIC_CASCADE_IRQ) {
            bool slave_blocked;
            int s = next_of(1, &slave_blocked);
            if (s >= 0)
                return 8 + s;
            continue;
        }
        return i;
    }
    return -1;
}

int next_irq(void) {
    if (!direct_levels && !sources_wanted)
        return -1; // nothing requested: the common case, answered at once
    bool blocked;
    return next_of(0, &blocked);
}

// After every change of a request, a mask or an in-service bit: whether an entry must look
// at the interrupts. The shared word is touched only when the answer changes.
void update_attention(void) {
    bool due = next_irq() >= 0;
    if (due == irq_due)
        return;
    irq_due = due;
    if (due)
        pc_attention.fetch_or(PC_ATTENTION_IRQ);
    else
        pc_attention.fetch_and(~(uint32_t)PC_ATTENTION_IRQ);
}

uint8_t pic_read(void *device, uint16_t port) {
    int c = port >= PIC2_CMD ? 1 : 0;
    (void)device;
    if (port & 1)
        return pics[c].imr;
    return pics[c].read_isr ? pics[c].isr : requests(c);
}

void write_register(uint16_t port, uint8_t value) {
    int c = port >= PIC2_CMD ? 1 : 0;
    pic8259 &p = pics[c];
    if (port & 1) {
        switch (p.init_step) {
        case 2:
            p.vector = value & 0xF8;
            p.init_step = p.want_icw3 ? 3 : p.want_icw4 ? 4 : 0;
            return;
        case 3: p.init_step = p.want_icw4 ? 4 : 0; return;
        case 4: p.init_step = 0; return;
        default: p.imr = value; return;
        }
    }
    if (value & PIC_ICW1_INIT) {
        p.imr = 0;
        p.isr = 0;
        p.read_isr = false;
        p.init_step = 2;
        p.want_icw3 = !(value & PIC_ICW1_SINGLE);
        p.want_icw4 = value & PIC_ICW1_ICW4;
        return;
    }
    if (value & PIC_OCW3) {
        if (value & 0x02)
            p.read_isr = (value & PIC_OCW3_READ_ISR) == PIC_OCW3_READ_ISR;
        return;
    }
    if ((value & 0xE0) == PIC_OCW2_EOI)
        eoi(p);
    else if ((value & 0xE0) == PIC_OCW2_SEOI)
        p.isr &= (uint8_t) ~(1 << (value & 7));
}

void pic_write(void *device, uint16_t port, uint8_t value) {
    (void)device;
    write_register(port, value);
    update_attention();
}

} // namespace

pic_irq *pic_irq_connect(int irq) {
    if (irq < 0 || irq > 15 || source_count == MAX_SOURCES)
        return nullptr;
    sources[source_count] = {irq, false};
    return &sources[source_count++];
}

void pic_irq_set(pic_irq *source, bool wanted) {
    if (source && source->wanted != wanted) {
        source->wanted = wanted;
        sources_wanted += wanted ? 1 : -1;
        update_attention();
    }
}

void pic_irq_move(pic_irq *source, int irq) {
    if (source && irq >= 0 && irq <= 15) {
        source->irq = irq;
        update_attention();
    }
}

void pic_set_irq(int irq, bool high) {
    if (irq < 0 || irq > 15)
        return;
    if (high)
        direct_levels |= (uint16_t)(1 << irq);
    else
        direct_levels &= (uint16_t) ~(1 << irq);
    update_attention();
}

uint8_t pic_mask(int controller) { return pics[controller & 1].imr; }
uint8_t pic_in_service(int controller) { return pics[controller & 1].isr; }
uint8_t pic_requests(int controller) { return requests(controller & 1); }

int pic_next(void) { return next_irq(); }

int pic_acknowledge(int irq) {
    int vector;
    if (irq < 8) {
        pics[0].isr |= (uint8_t)(1 << irq);
        vector = pics[0].vector + irq;
    } else {
        pics[1].isr |= (uint8_t)(1 << (irq - 8));
        pics[0].isr |= 1 << PIC_CASCADE_IRQ;
        vector = pics[1].vector + irq - 8;
    }
    update_attention();
    return vector;
}

// No device of this machine sits on the slave's IRQs, so the BIOS leaves them all masked;
// a program that uses one (a card jumpered to IRQ 10) unmasks it itself.
void pic_reset(void) {
    pics[0] = {0xB8, 0, PIC1_VECTOR, false, 0, false, false};
    pics[1] = {0xFF, 0, PIC2_VECTOR, false, 0, false, false};
    direct_levels = 0;
    source_count = 0;
    sources_wanted = 0;
    irq_due = false;
    pc_attention.fetch_and(~(uint32_t)PC_ATTENTION_IRQ);
    port_register(PIC1_CMD, PIC1_DATA, pic_read, pic_write, nullptr);
    port_register(PIC2_CMD, PIC2_DATA, pic_read, pic_write, nullptr);
}

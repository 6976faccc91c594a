// Hardware interrupts through the two 8259s: a test device raises a line, and its handler
// runs at the next call into the machine, only while the interrupt flag is set.
#include "fixture.h"

#include <random>
#include <string>

#include "pc/devices/pic.h"
#include "pc/devices/ports.h"
#include "tests/support/pc/test_machine.h"

namespace {

// The test device: each line's handler notes its line, and, unless told otherwise, lowers
// the line (the device is served) and ends the interrupt as a program's handler does.
std::string order;
int runs[16];
bool lower_on_run = true, send_eoi = true, master_eoi_only = false;
bool flag_in_handler = true;

template <int LINE>
void device_handler(REGS *) {
    runs[LINE]++;
    order += std::to_string(LINE) + " ";
    flag_in_handler = pc_interrupts_enabled();
    if (lower_on_run)
        pic_set_irq(LINE, false);
    if (!send_eoi)
        return;
    if (LINE >= 8 && !master_eoi_only)
        outportb(PIC2_CMD, PIC_OCW2_EOI);
    outportb(PIC1_CMD, PIC_OCW2_EOI);
}

template <int LINE>
void install() {
    setvect(LINE < 8 ? PIC1_VECTOR + LINE : PIC2_VECTOR + LINE - 8, device_handler<LINE>);
}

void unmask(int line) {
    uint16_t port = line < 8 ? PIC1_DATA : PIC2_DATA;
    outportb(port, (uint8_t)(inportb(port) & ~(1 << (line % 8))));
}

class PicTest : public machine_test {
protected:
    void SetUp() override {
        machine_test::SetUp();
        order.clear();
        for (int &r : runs)
            r = 0;
        lower_on_run = send_eoi = true;
        master_eoi_only = false;
        install<1>();
        install<3>();
        install<4>();
        install<5>();
        install<10>();
        install<11>();
        for (int line : {3, 4, 5, 10, 11})
            unmask(line);
    }
};

TEST_F(PicTest, ResetLeavesTheMasksAsTheBiosDoes) {
    pc_boot_test();
    EXPECT_EQ(inportb(PIC1_DATA), 0xB8);
    EXPECT_EQ(inportb(PIC2_DATA), 0xFF);
    EXPECT_EQ(pic_in_service(0), 0);
}

TEST_F(PicTest, TheHandlerRunsAtTheNextCallWithTheFlagCleared) {
    pic_set_irq(4, true);
    EXPECT_EQ(runs[4], 0); // nothing runs between calls into the machine
    inportb(0x80);
    EXPECT_EQ(runs[4], 1);
    EXPECT_FALSE(flag_in_handler);
    EXPECT_TRUE(pc_interrupts_enabled());
    EXPECT_EQ(pic_in_service(0), 0);
    inportb(0x80);
    EXPECT_EQ(runs[4], 1);
}

TEST_F(PicTest, DisableHoldsAnInterruptOffUntilEnable) {
    disable();
    pic_set_irq(4, true);
    inportb(0x80);
    outportb(0x80, 0);
    EXPECT_EQ(runs[4], 0);
    enable();
    EXPECT_EQ(runs[4], 1);
}

TEST_F(PicTest, AMaskedLineWaitsUntilItIsUnmasked) {
    outportb(PIC1_DATA, inportb(PIC1_DATA) | 0x10);
    pic_set_irq(4, true);
    inportb(0x80);
    EXPECT_EQ(runs[4], 0);
    EXPECT_EQ(pic_requests(0) & 0x10, 0x10);
    EXPECT_EQ(inportb(PIC1_CMD) & 0x10, 0x10); // the command port reads IRR
    unmask(4);
    EXPECT_EQ(runs[4], 1);
}

TEST_F(PicTest, ALineStillHighAfterEoiIsDeliveredAgain) {
    lower_on_run = false;
    pic_set_irq(4, true);
    inportb(0x80);
    EXPECT_GT(runs[4], 1);
    int so_far = runs[4];
    pic_set_irq(4, false);
    inportb(0x80);
    EXPECT_EQ(runs[4], so_far);
}

TEST_F(PicTest, ALineInServiceBlocksItselfAndLowerLinesUntilEoi) {
    send_eoi = false;
    pic_set_irq(4, true);
    inportb(0x80);
    EXPECT_EQ(runs[4], 1);
    EXPECT_EQ(pic_in_service(0), 0x10);
    pic_set_irq(4, true);
    pic_set_irq(5, true);
    pic_set_irq(3, true); // a higher line still gets through
    inportb(0x80);
    EXPECT_EQ(order, "4 3 ");
    send_eoi = true;
    outportb(PIC1_CMD, PIC_OCW2_EOI); // ends 3's service (highest priority first)
    EXPECT_EQ(pic_in_service(0), 0x10);
    outportb(PIC1_CMD, PIC_OCW2_EOI); // and now 4's
    EXPECT_EQ(order, "4 3 4 5 ");
}

TEST_F(PicTest, PendingLinesRunInPriorityOrder) {
    struct {
        const char *raised;
        const char *expected;
    } cases[] = {
        {"4 3", "3 4 "},
        {"5 10", "10 5 "}, // the slave's lines come in at the master's line 2
        {"10 1", "1 10 "},
        {"11 10 3", "10 11 3 "},
    };
    for (auto &c : cases) {
        order.clear();
        disable();
        std::string raised = c.raised;
        for (size_t at = 0; at < raised.size();) {
            size_t end = raised.find(' ', at);
            if (end == std::string::npos)
                end = raised.size();
            pic_set_irq(std::stoi(raised.substr(at, end - at)), true);
            at = end + 1;
        }
        enable();
        EXPECT_EQ(order, c.expected) << "raised " << c.raised;
    }
}

TEST_F(PicTest, ASlaveLineNeedsTheCascadeAndBothEndOfInterrupts) {
    outportb(PIC1_DATA, inportb(PIC1_DATA) | 0x04); // cascade masked
    pic_set_irq(10, true);
    inportb(0x80);
    EXPECT_EQ(runs[10], 0);
    unmask(2);
    EXPECT_EQ(runs[10], 1);
    EXPECT_EQ(pic_in_service(0), 0);
    EXPECT_EQ(pic_in_service(1), 0);

    // An end of interrupt sent only to the master leaves the slave's line in service: the
    // slave's lines wait, the master's lower lines do not.
    master_eoi_only = true;
    pic_set_irq(10, true);
    inportb(0x80);
    EXPECT_EQ(pic_in_service(1), 0x04);
    pic_set_irq(11, true);
    pic_set_irq(3, true);
    inportb(0x80);
    EXPECT_EQ(runs[11], 0);
    EXPECT_EQ(runs[3], 1);
    master_eoi_only = false;
    outportb(PIC2_CMD, PIC_OCW2_EOI);
    EXPECT_EQ(runs[11], 1);
}

TEST_F(PicTest, Ocw3SelectsIsrForReadsAndSpecificEoiClearsOneLine) {
    send_eoi = false;
    pic_set_irq(4, true);
    inportb(0x80);
    outportb(PIC1_CMD, PIC_OCW3 | PIC_OCW3_READ_ISR);
    EXPECT_EQ(inportb(PIC1_CMD), 0x10);
    outportb(PIC1_CMD, PIC_OCW3 | 0x02);
    EXPECT_EQ(inportb(PIC1_CMD), 0x00);
    outportb(PIC1_CMD, PIC_OCW2_SEOI | 4);
    EXPECT_EQ(pic_in_service(0), 0);
}

TEST_F(PicTest, InitialisationSetsTheVectorBase) {
    outportb(PIC1_CMD, PIC_ICW1_INIT | PIC_ICW1_ICW4);
    outportb(PIC1_DATA, 0x50); // ICW2: vectors 50h-57h
    outportb(PIC1_DATA, 0x04); // ICW3
    outportb(PIC1_DATA, 0x01); // ICW4
    setvect(0x54, device_handler<4>);
    outportb(PIC1_DATA, 0xEF);
    pic_set_irq(4, true);
    inportb(0x80);
    EXPECT_EQ(runs[4], 1);
}

// An entry looks at the interrupts only through one word: it must say "look" exactly when the
// controllers have an IRQ to give, through every change of a request, a mask and a service,
// and an entry with the flag set must leave nothing that could be given.
TEST_F(PicTest, AnEntryLooksAtTheInterruptsExactlyWhenOneCanBeGiven) {
    const int lines[] = {1, 3, 4, 5, 10, 11};
    std::mt19937 rng(20);
    for (int step = 0; step < 3000; step++) {
        pc_entries_until_due = 1000; // only the word sends an entry to the interrupts
        int line = lines[rng() % 6];
        bool master = line < 8;
        switch (rng() % 8) {
        case 0:
        case 1: pic_set_irq(line, rng() % 2 != 0); break;
        case 2: {
            uint16_t port = master ? PIC1_DATA : PIC2_DATA;
            outportb(port, (uint8_t)(inportb(port) ^ (1 << (line % 8))));
            break;
        }
        case 3: outportb(rng() % 2 ? PIC1_CMD : PIC2_CMD, PIC_OCW2_EOI); break;
        case 4: outportb(master ? PIC1_CMD : PIC2_CMD, (uint8_t)(PIC_OCW2_SEOI | line % 8)); break;
        case 5: rng() % 2 ? disable() : enable(); break;
        case 6: // served and ended, served and left in service, or neither
            lower_on_run = rng() % 3 != 0;
            send_eoi = lower_on_run && rng() % 2;
            break;
        default: inportb(0x80); break;
        }
        bool look = pc_attention.load() & PC_ATTENTION_IRQ;
        ASSERT_EQ(look, pic_next() >= 0) << "step " << step;
        if (pc_interrupts_enabled()) {
            inportb(0x80);
            ASSERT_LT(pic_next(), 0) << "step " << step;
        }
    }
    enable();
}

} // namespace

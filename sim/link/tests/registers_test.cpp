// The link chip's register file as the driver and the device library use it.
#include <functional>

#include <gtest/gtest.h>

#include "link_driver.h"

namespace sim::test {
namespace {

// No deck is attached, so the registers change only through the test's own accesses. The board
// stands first because the two references bind to its parts.
class LinkRegisters : public ::testing::Test {
protected:
    BoardFixture board{DeckOptions{}, false};
    LinkDriver& d = board.driver;
    LinkChip& chip = board.chip;
};

TEST_F(LinkRegisters, PlainRegistersKeepWhatIsWritten)
{
    // The device library's presence test writes 0x24 and reads it back.
    for (std::uint32_t address : {0x16u, 0x18u, 0x20u, 0x24u, 0x30u, 0x100u, 0x10Eu, 0x112u}) {
        d.write(address, 0x04A0);
        EXPECT_EQ(d.read(address), 0x04A0) << std::hex << address;
    }
    d.write(0x12, 0x304D);
    EXPECT_EQ(d.read(0x12), 0x304D);
    EXPECT_EQ(board.faults.count(), 0u);
}

TEST_F(LinkRegisters, PageOneGivesFourRegistersASecondMeaning)
{
    d.write(0x120, 0x1234); // offset bits 47-32 of a request
    d.write(0x110, 488);
    // Written after page 0 already holds other values, so a register that was really shared by
    // both pages would lose its 0x1234 or 488.
    d.write_page1(0x120, 0x403F);
    d.write_page1(0x110, 0x2C00);
    d.write_page1(0x130, 0x403F);
    EXPECT_EQ(d.read(0x120), 0x1234);
    EXPECT_EQ(d.read(0x110), 488);
    EXPECT_EQ(d.read_page1(0x120), 0x403F);
    EXPECT_EQ(d.read_page1(0x110), 0x2C00);
    EXPECT_EQ(d.read_page1(0x130), 0x403F);
    // Page 0's 0x130 shows the bus, not what page 1 holds.
    EXPECT_EQ(d.read(0x130), 0);
    d.write(0x13E, 1);
    EXPECT_EQ(d.read(0x13E), 1);
    d.write(0x16, 5);
    d.write(0x13E, 0);
    EXPECT_EQ(d.read(0x16), 5) << "unpaged registers are the same on both pages";
}

TEST_F(LinkRegisters, AccessGate)
{
    EXPECT_EQ(d.read(0x22), 0);
    d.write(0x22, 0);
    EXPECT_EQ(d.read(0x22) & 0x100, 0x100);
    d.write(0x22, 1);
    EXPECT_EQ(d.read(0x22) & 0x100, 0);
    // The interrupt routine's 7 and the programs' 3 and 5 give it back too.
    for (std::uint16_t release : {3, 5, 7}) {
        // The gate is taken afresh for each value; otherwise the first release would make the
        // later checks pass by themselves.
        d.write(0x22, 0);
        d.write(0x22, release);
        EXPECT_EQ(d.read(0x22) & 0x100, 0) << release;
    }
}

TEST_F(LinkRegisters, ByteAccessesUseTheRegistersLanes)
{
    // The even address is the low byte and the odd one the high byte: 0x1122 splits into 0x22 at
    // 0x24 and 0x11 at 0x25, and writing 0x33 at 0x25 leaves 0x3322.
    d.write(0x24, 0x1122);
    EXPECT_EQ(chip.debi_read(0x24, 1), 0x22u);
    EXPECT_EQ(chip.debi_read(0x25, 1), 0x11u);
    chip.debi_write(0x25, 0x33, 1);
    EXPECT_EQ(d.read(0x24), 0x3322);
    d.write(0x104, 0x0200); // link start: a token waits
    EXPECT_EQ(chip.debi_read(0x102, 1) & 0x80, 0x80u);
    // Reading 0x106 takes the token, so bit 0x80 of the status falls and a second read gives 0.
    EXPECT_EQ(d.read(0x106), 0xF1);
    EXPECT_EQ(chip.debi_read(0x102, 1) & 0x80, 0u);
    EXPECT_EQ(d.read(0x106), 0) << "no token";
}

TEST_F(LinkRegisters, ImpossibleAccessesAreReportedAndChangeNothing)
{
    d.write(0x24, 0x4A0);
    // Pairs an access with text its report must contain. The page 1 case makes three writes, and
    // only the middle one may be reported.
    struct Case {
        const char* fault;
        std::function<void()> access;
    };
    const Case cases[] = {
        {"2-byte write of 0x1 at 0x25", [&] { chip.debi_write(0x25, 1, 2); }},
        {"4-byte write of 0x5 at 0x24", [&] { chip.debi_write(0x24, 5, 4); }},
        {"2-byte write of 0x7 at 0x140", [&] { chip.debi_write(0x140, 7, 2); }},
        {"read-only register 0x102", [&] { d.write(0x102, 0x40); }},
        {"read-only register 0x128", [&] { d.write(0x128, 5); }},
        {"page select 0x0002", [&] { d.write(0x13E, 2); }},
        {"access gate written with 0x0010", [&] { d.write(0x22, 0x10); }},
        {"unknown command word 0x7777", [&] { d.write(0x104, 0x7777); }},
        {"data word 0x1234 with no transmit prepared", [&] { d.write(0x10A, 0x1234); }},
        {"isochronous enable 0x0010", [&] { d.write_page1(0x13C, 0x10); }},
        {"80-byte block read at 0x20", [&] { std::uint8_t b[80]; chip.debi_block_read(0x20, b, 80); }},
        {"8-byte block write at 0x12", [&] { std::uint8_t b[8] = {}; chip.debi_block_write(0x12, b, 8); }},
    };
    for (const auto& c : cases) {
        // Comparing with the count before each access catches both a silent access and one
        // reported twice.
        std::size_t before = board.faults.count();
        c.access();
        EXPECT_EQ(board.faults.count(), before + 1) << c.fault;
        EXPECT_TRUE(board.faults.contains(c.fault)) << c.fault;
    }
    // These are registers the cases tried to change: 0x24 keeps the value from the top, and page
    // select and isochronous enable stay 0.
    EXPECT_EQ(d.read(0x24), 0x4A0);
    EXPECT_EQ(d.read(0x13E), 0);
    EXPECT_EQ(d.read_page1(0x13C), 0);
    // An impossible read gives all ones in the width asked for: 0xFFFF for two bytes, 0xFF for
    // one.
    EXPECT_EQ(chip.debi_read(0x141, 2), 0xFFFFu);
    EXPECT_EQ(chip.debi_read(0x300, 1), 0xFFu);
}

} // namespace
} // namespace sim::test

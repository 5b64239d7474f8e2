/*
 * Checks config-space reads, writes and lookup on a simulated PCI bus holding three functions. Two
 * of them share vendor and device ids but sit on different buses, which gives the lookup an order
 * to keep. Well-formed reads of empty slots raise no fault, while malformed accesses do.
 */
#include <gtest/gtest.h>

#include "sim/pci.h"

namespace sim {
namespace {

class Pci : public ::testing::Test {
protected:
    Pci()
    {
        // Offset 0x10 is a 4-byte base address whose mask leaves the low nine bits fixed: a
        // 512-byte window.
        bar.preset(0x10, 0xE0000000, 4, 0xFFFFFE00);
        bus.attach({0, 0, 0}, host);
        bus.attach({0, 9, 0}, bar);
        bus.attach({1, 3, 1}, other);
    }
    FaultLog faults;
    PciBus bus{faults};
    PciFunction host{{0x8086, 0x122D, 0x060000, 2, 0, 0}};
    PciFunction bar{{0x1131, 0x7146, 0x048000, 1, 0x4B56, 0x0D01}};
    PciFunction other{{0x1131, 0x7146, 0x048000, 1, 0x1111, 0x2222}};
};

TEST_F(Pci, WalkSeesFunctionsAndEmptySlotsReadAllOnes)
{
    EXPECT_EQ(bus.bus_count(), 2u);
    EXPECT_TRUE(bus.present({0, 9, 0}));
    EXPECT_FALSE(bus.present({0, 9, 1}));
    EXPECT_EQ(bus.read_config({0, 9, 0}, 0, 4), 0x71461131u);
    EXPECT_EQ(bus.read_config({0, 9, 0}, 0x2C, 4), 0x0D014B56u);
    EXPECT_EQ(bus.read_config({0, 9, 0}, 0x0B, 1), 0x04u);
    EXPECT_EQ(bus.read_config({0, 5, 0}, 0, 2), 0xFFFFu);
    EXPECT_EQ(bus.read_config({0, 5, 0}, 0, 4), 0xFFFFFFFFu);
    EXPECT_EQ(faults.count(), 0u);
}

TEST_F(Pci, OnlyWritableBitsChange)
{
    bus.write_config({0, 9, 0}, 0, 0x12345678, 4);
    EXPECT_EQ(bus.read_config({0, 9, 0}, 0, 4), 0x71461131u);
    bus.write_config({0, 9, 0}, 0x0D, 0x40, 1);
    EXPECT_EQ(bus.read_config({0, 9, 0}, 0x0D, 1), 0x40u);
    // Of the sixteen bits written, only 0, 1, 2, 6 and 8 read back set.
    bus.write_config({0, 9, 0}, 0x04, 0xFFFF, 2);
    EXPECT_EQ(bus.read_config({0, 9, 0}, 0x04, 2), 0x0147u);
    // Sizing the base address: all ones read back as the 512-byte window's mask.
    bus.write_config({0, 9, 0}, 0x10, 0xFFFFFFFF, 4);
    EXPECT_EQ(bus.read_config({0, 9, 0}, 0x10, 4), 0xFFFFFE00u);
    bus.write_config({0, 5, 0}, 0x0D, 0x40, 1);
}

// The index counts matches from 0, so 1 skips the function on bus 0, and 2 runs out of matches and
// gives an empty result.
TEST_F(Pci, FindWalksInOrder)
{
    EXPECT_EQ(bus.find(0x1131, 0x7146, 0), (PciAddress{0, 9, 0}));
    EXPECT_EQ(bus.find(0x1131, 0x7146, 1), (PciAddress{1, 3, 1}));
    EXPECT_FALSE(bus.find(0x1131, 0x7146, 2));
    EXPECT_FALSE(bus.find(0x102B, 0x0521, 0));
}

TEST_F(Pci, MalformedAccessesAreFaults)
{
    struct Case {
        PciAddress where;
        unsigned offset, size;
    };
    // In order: device above 31, function above 7, misaligned offset, size 3, and two offsets past
    // the 256-byte space. Each case is read once and written once, hence two faults.
    const Case cases[] = {{{0, 32, 0}, 0, 4}, {{0, 0, 8}, 0, 4}, {{0, 0, 0}, 2, 4},
                          {{0, 0, 0}, 0, 3}, {{0, 0, 0}, 256, 1}, {{0, 0, 0}, 0x1FE, 2}};
    for (const auto& c : cases) {
        faults.clear();
        EXPECT_EQ(bus.read_config(c.where, c.offset, c.size), 0xFFFFFFFFu);
        bus.write_config(c.where, c.offset, 0, c.size);
        EXPECT_EQ(faults.count(), 2u) << c.offset << "/" << c.size;
    }
}

} // namespace
} // namespace sim

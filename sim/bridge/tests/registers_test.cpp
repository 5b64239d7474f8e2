/*
 * Drives the bridge's registers as a host would and checks the answers, the fault log, the
 * interrupt line and the devices behind DEBI and I2C. The helpers load the transfer registers,
 * write MC2 with matching mask and value bits to issue the transfer, then look at the result.
 * Small RPS programs are written to DMA memory and started through RPS_ADDR0 and MC1. Faults add
 * up within a test until they are cleared, so the expected counts cover everything done before
 * them.
 */
#include <gtest/gtest.h>

#include "sim/bridge.h"
#include "sim/testing/fakes.h"
#include "sim/testing/rps_writer.h"

#include <vector>

namespace sim {
namespace {

using testing::RpsWriter;

constexpr std::uint32_t kBase = 0x10000000;
constexpr std::uint32_t kReady = 1u << 17;
constexpr std::uint32_t kPeriod = 1u << 18;

class BridgeRegisters : public ::testing::Test, protected testing::BridgeBench {
protected:
    BridgeRegisters() : BridgeBench(kBase, 0x20000, kReady, kPeriod) {}

    // A DEBI single transfer as the drivers make it.
    void debi_write(std::uint32_t address, std::uint32_t value, unsigned size)
    {
        bridge.write(Bridge::DEBI_AD, value);
        // The byte count sits from bit 17 up. Data and command must be in place before the MC2
        // write, which is what issues the transfer.
        bridge.write(Bridge::DEBI_COMMAND, (size << 17) | address);
        bridge.write(Bridge::MC2, 0x00020002);
    }
    std::uint32_t debi_read(std::uint32_t address, unsigned size)
    {
        // 0x10000 turns the transfer into a read. DEBI_AD is not set first, so after a refused
        // read it still holds the caller's earlier value; ImpossibleDebiTransfersAreRefused relies
        // on that.
        bridge.write(Bridge::DEBI_COMMAND, (size << 17) | 0x10000 | address);
        bridge.write(Bridge::MC2, 0x00020002);
        return bridge.read(Bridge::DEBI_AD);
    }

    // The I2C steps of the device library: a write of bytes in groups of three
    // with start and stop attributes, and a single-byte read.
    bool i2c_wait()
    {
        // No polling: a transfer is expected to be over once MC2 has been written, so a set busy
        // bit counts as failure. Error bits sit in status 0x7E and in transfer bit 1.
        if (bridge.read(Bridge::I2C_TRANSFER) & 1)
            return false;
        return !(bridge.read(Bridge::I2C_STATUS) & 0x7E) && !(bridge.read(Bridge::I2C_TRANSFER) & 2);
    }
    bool i2c_write(std::vector<std::uint8_t> bytes)
    {
        // Bit 0 of the address byte is the direction, cleared here for a write. bytes must not be
        // empty.
        bytes[0] &= 0xFE;
        bridge.write(Bridge::I2C_STATUS, bridge.read(Bridge::I2C_STATUS) & ~0x7Eu);
        for (std::size_t g = 0; g < bytes.size(); g += 3) {
            std::uint32_t word = 0;
            for (std::size_t k = 0; k < 3 && g + k < bytes.size(); ++k) {
                const bool last = g + k + 1 == bytes.size();
                // Attribute 3 is start, 2 continue and 1 stop; the first byte gets 3 even if it is
                // also the last. {0xA0, 5} becomes 0xA00500D0: data from bit 24 down, attributes 3
                // and 1 in bits 7-6 and 5-4, and the unused third place left 0.
                std::uint32_t attr = (g + k == 0) ? 3 : last ? 1 : 2;
                word |= std::uint32_t(bytes[g + k]) << (24 - 8 * k);
                word |= attr << (6 - 2 * k);
            }
            bridge.write(Bridge::I2C_TRANSFER, word);
            bridge.write(Bridge::MC2, 0x00010001);
            if (!i2c_wait())
                return false;
        }
        return true;
    }
    bool i2c_read_byte(std::uint8_t device, std::uint8_t& out)
    {
        bridge.write(Bridge::I2C_STATUS, bridge.read(Bridge::I2C_STATUS) & ~0x7Eu);
        // 0x010000D0 sets the read bit in the address byte and the attributes start and stop, so
        // 0xA0 gives 0xA10000D0. device must be even, or the addition carries into its next bit.
        bridge.write(Bridge::I2C_TRANSFER, (std::uint32_t(device) << 24) + 0x010000D0);
        bridge.write(Bridge::MC2, 0x00010001);
        if (!i2c_wait())
            return false;
        // The byte read arrives in the second place, bits 23-16; out is left alone when the
        // transfer fails.
        out = static_cast<std::uint8_t>(bridge.read(Bridge::I2C_TRANSFER) >> 16);
        return true;
    }
};

TEST_F(BridgeRegisters, MaskedWritesChangeOnlyMaskedBits)
{
    struct Step {
        std::uint32_t offset, value, expect;
    };
    // The upper half selects the bits that the lower half sets or clears. From 0x8700, 0xA8000000
    // clears bits 15, 13 and 11 and leaves 0x0700, while a zero upper half, as in 0x00000980,
    // changes nothing.
    const Step steps[] = {
        {Bridge::MC1, 0x09800980, 0x0980}, {Bridge::MC1, 0x0FFF0D80, 0x0D80}, {Bridge::MC1, 0x80000000, 0x0D80},
        {Bridge::MC1, 0x00000980, 0x0D80}, {Bridge::MC2, 0x077F0700, 0x0700}, {Bridge::MC2, 0x08000800, 0x0F00},
        {Bridge::MC2, 0x80008000, 0x8F00}, {Bridge::MC2, 0x08000000, 0x8700}, {Bridge::MC2, 0xA8000000, 0x0700},
    };
    for (const auto& s : steps) {
        bridge.write(s.offset, s.value);
        EXPECT_EQ(bridge.read(s.offset), s.expect) << std::hex << "after writing " << s.value;
    }
    EXPECT_EQ(faults.count(), 0u);
}

TEST_F(BridgeRegisters, UnusedRegistersKeepWhatIsWritten)
{
    for (std::uint32_t off : {0x48u, 0x4Cu, 0x50u, 0x78u, 0x94u, 0xE0u, 0x1FCu}) {
        bridge.write(off, 0x14151515 ^ off);
        EXPECT_EQ(bridge.read(off), 0x14151515 ^ off);
    }
}

TEST_F(BridgeRegisters, BadOffsetsAndReadOnlyWritesAreFaults)
{
    // 0x200 is just past the last register at 0x1FC, and 0x7E below is not word-aligned. With the
    // PSR write that makes three faults; reading PSR adds none.
    EXPECT_EQ(bridge.read(0x200), 0xFFFFFFFFu);
    bridge.write(0x7E, 1);
    bridge.write(Bridge::PSR, 0xFFFFFFFF);
    EXPECT_EQ(bridge.read(Bridge::PSR), 0u);
    EXPECT_EQ(faults.count(), 3u);
    EXPECT_TRUE(faults.contains("read-only PSR"));
}

TEST_F(BridgeRegisters, ProgramInterruptRaisesLineOnlyWhenEnabled)
{
    RpsWriter w(dma.data(), kBase);
    w.interrupt();
    w.stop();
    bridge.write(Bridge::RPS_ADDR0, kBase);
    bridge.write(Bridge::MC1, 0x10001000);
    EXPECT_EQ(bridge.read(Bridge::ISR) & Bridge::kIsrRps0, Bridge::kIsrRps0);
    EXPECT_FALSE(line.level);

    bridge.write(Bridge::IER, 0x08000000);
    EXPECT_TRUE(line.level);
    bridge.write(Bridge::IER, 0);
    EXPECT_FALSE(line.level);
    EXPECT_NE(bridge.read(Bridge::ISR) & Bridge::kIsrRps0, 0u);

    // The interrupt is still pending in ISR, so enabling it again raises the line a second time
    // without another program run. Writing its ISR bit as 1 then clears it and lowers the line.
    bridge.write(Bridge::IER, 0x08000000);
    bridge.write(Bridge::ISR, 0x08000000);
    EXPECT_FALSE(line.level);
    EXPECT_EQ(bridge.read(Bridge::ISR), 0u);
    EXPECT_EQ(line.raises, 2);
}

// The routine a raised line wakes reads the bridge at once: its waiter is
// woken only once the program's run is over, so that the routine never waits
// for the rest of it and finds its later stores done; the level itself
// changes at the interrupt command, as the hardware's does.
TEST_F(BridgeRegisters, LineWakesItsWaiterWhenTheAccessThatChangedItIsOver)
{
    constexpr std::uint32_t kMark = 0x12345678;
    constexpr std::uint32_t kMarkAt = kBase + 0x800;
    struct Heard {
        bool wake; // else a level change
        bool level;
        std::uint32_t mark;
    };
    struct MarkReadingLine final : InterruptLine {
        explicit MarkReadingLine(RpsWriter& memory) : memory(memory) {}
        void set_level(bool raised) override
        {
            level = raised;
            heard.push_back({false, raised, memory.peek(kMarkAt)});
        }
        void wake() override { heard.push_back({true, level, memory.peek(kMarkAt)}); }
        RpsWriter& memory;
        bool level = false;
        std::vector<Heard> heard;
    };
    RpsWriter w(dma.data(), kBase);
    MarkReadingLine reading(w);
    bridge.set_interrupt_line(&reading);
    w.interrupt();
    w.load(0x48, kMark);
    w.store(0x48, kMarkAt);
    w.stop();
    bridge.write(Bridge::IER, Bridge::kIsrRps0);
    bridge.write(Bridge::RPS_ADDR0, kBase);
    bridge.write(Bridge::MC1, 0x10001000);
    bridge.write(Bridge::ISR, Bridge::kIsrRps0);

    // The level when attached; the raise and its wake; the lowering and its wake.
    ASSERT_EQ(reading.heard.size(), 5u);
    // At the raise the store has not run yet and the mark is still 0; by the wake the program has
    // stopped and the mark is there. Acknowledging in ISR adds the last two entries.
    const Heard expected[] = {
        {false, false, 0}, {false, true, 0}, {true, true, kMark}, {false, false, kMark}, {true, false, kMark},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(reading.heard[i].wake, expected[i].wake) << i;
        EXPECT_EQ(reading.heard[i].level, expected[i].level) << i;
        EXPECT_EQ(reading.heard[i].mark, expected[i].mark) << i;
    }
    EXPECT_EQ(faults.count(), 0u);
}

TEST_F(BridgeRegisters, DebiSingleTransfersReachTheLocalBus)
{
    debi_write(0x12, 0x304D, 2);
    EXPECT_EQ(link.reg(0x12), 0x304Du);
    EXPECT_EQ(debi_read(0x12, 2), 0x304Du);
    EXPECT_EQ(debi_read(0x12, 1), 0x4Du);
    // Only the low two bytes travel with size 2, so 0x1234 is dropped.
    debi_write(0x24, 0x123404A0, 2);
    EXPECT_EQ(link.reg(0x24), 0x04A0u);
    EXPECT_EQ(faults.count(), 0u);
}

TEST_F(BridgeRegisters, PsrShowsDebiBusyForTheConfiguredReads)
{
    bridge.set_debi_busy_reads(3);
    debi_write(0x22, 0, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(bridge.read(Bridge::PSR) & Bridge::kPsrDebiBusy, 0u);
    EXPECT_EQ(bridge.read(Bridge::PSR) & Bridge::kPsrDebiBusy, 0u);

    bridge.set_debi_busy_reads(0);
    debi_write(0x22, 1, 2);
    EXPECT_EQ(bridge.read(Bridge::PSR) & Bridge::kPsrDebiBusy, 0u);
}

TEST_F(BridgeRegisters, ImpossibleDebiTransfersAreRefused)
{
    bridge.write(Bridge::DEBI_AD, 0x5555);
    EXPECT_EQ(debi_read(0x9000, 2), 0x5555u);
    EXPECT_TRUE(faults.contains("no device at local-bus address 0x9000"));

    debi_write(0x12, 0xABCDEF, 3);
    EXPECT_TRUE(faults.contains("3-byte transfer"));

    // Blocks to or from outside the buffer: below it, past its end, straddling it.
    for (std::uint32_t ad : {kBase - 0x1000, kBase + 0x20000, kBase + 0x1FF00}) {
        // Cleared for each address so that an earlier fault cannot satisfy the check. The 512-byte
        // block at 0x1FF00 ends at 0x20100, 256 bytes beyond the buffer.
        faults.clear();
        bridge.write(Bridge::DEBI_AD, ad);
        bridge.write(Bridge::DEBI_COMMAND, (0x200u << 17) | 0x10000 | 0x10);
        bridge.write(Bridge::MC2, 0x00020002);
        EXPECT_TRUE(faults.contains("outside the DMA buffer")) << std::hex << ad;
    }
}

TEST_F(BridgeRegisters, DebiBlockWriteMovesBufferBytesToThePort)
{
    for (int i = 0; i < 100; ++i)
        dma.data()[0x1000 + i] = static_cast<std::uint8_t>(i * 7);
    bridge.write(Bridge::DEBI_AD, kBase + 0x1000);
    bridge.write(Bridge::DEBI_COMMAND, (100u << 17) | 0x10);
    bridge.write(Bridge::MC2, 0x00020002);
    auto got = link.written(0x10);
    ASSERT_EQ(got.size(), 100u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), dma.data() + 0x1000));
}

TEST_F(BridgeRegisters, EepromReadsBackThroughI2cAndCarriesTheSerialChain)
{
    bridge.set_eeprom(make_board_eeprom(0x01020304, 7, 9));
    bridge.write(Bridge::I2C_STATUS, 0x100);
    std::uint8_t e[128];
    for (int i = 0; i < 128; ++i) {
        ASSERT_TRUE(i2c_write({0xA0, static_cast<std::uint8_t>(i)}));
        ASSERT_TRUE(i2c_read_byte(0xA0, e[i]));
    }
    EXPECT_EQ(0, std::memcmp(e, make_board_eeprom(0x01020304, 7, 9).data(), 128));

    // The chain the device library walks.
    std::uint8_t p = e[16] + 16;
    // Each record starts with its length, so adding e[p] moves to the next. The serial lies low
    // byte first after its length byte. A first byte of 0xFF marks the end, where p stops moving
    // and the values still to be read fall back to 1.
    p = p + e[p];
    ASSERT_LT(p + 5, 128);
    const std::uint32_t serial = e[p + 1] | e[p + 2] << 8 | e[p + 3] << 16 | std::uint32_t(e[p + 4]) << 24;
    p = p + e[p];
    const int a = e[p] == 0xFF ? 1 : e[p + 1];
    p = e[p] == 0xFF ? p : p + e[p];
    const int b = e[p] == 0xFF ? 1 : e[p + 1];
    EXPECT_EQ(serial, 0x01020304u);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 9);
    EXPECT_EQ(faults.count(), 0u);
}

TEST_F(BridgeRegisters, EepromWithoutVariantRecordsReadsFF)
{
    auto image = make_board_eeprom(42, std::nullopt, std::nullopt);
    EXPECT_EQ(image[0x2D], 0xFF);
    EXPECT_EQ(image[0x29], 42);
}

TEST_F(BridgeRegisters, I2cToAnAbsentDeviceReportsNoAcknowledge)
{
    std::uint8_t b;
    EXPECT_FALSE(i2c_read_byte(0xA2, b));
    EXPECT_NE(bridge.read(Bridge::I2C_STATUS) & I2cEngine::kStatusNoAck, 0u);
    // A data byte with no transaction open is a protocol fault.
    bridge.write(Bridge::I2C_TRANSFER, 0x00000010);
    bridge.write(Bridge::MC2, 0x00010001);
    EXPECT_NE(bridge.read(Bridge::I2C_TRANSFER) & 2, 0u);
    EXPECT_TRUE(faults.contains("without a start"));
}

} // namespace
} // namespace sim

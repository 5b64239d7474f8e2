/*
 * Exercises the FPGA configuration port behind the bridge's local bus with matching, mismatched
 * and truncated images. Port accesses go through the bridge: the helpers fill DEBI_AD and
 * DEBI_COMMAND, then write MC2 to issue the transfer. A test calls make_board first, then reset,
 * stream and finish in that order. Bridge and port share one fault log, which shows what was
 * refused.
 */
#include <gtest/gtest.h>

#include "sim/bridge.h"
#include "sim/fpga.h"
#include "fpga/image.h"
#include "sim/testing/fakes.h"

namespace sim {
namespace {

constexpr std::uint32_t kBase = 0x10000000;
constexpr std::uint32_t kStaging = 0x14000;

// Loads an image the way the device library does: reset, then the image
// expanded to two port bytes per bit and streamed by DEBI block writes from
// two alternating staging halves, then the finishing clocks and the done poll.
class FpgaLoad : public ::testing::TestWithParam<int> {
protected:
    void make_board(int board_type)
    {
        fpga = std::make_unique<FpgaPort>(faults, board_type);
        bridge.attach_local_bus(FpgaPort::kAddress, 2, *fpga);
        bridge.set_dma_space(&dma);
        bridge.write(Bridge::DEBI_CONFIG, 0x03C60000);
    }
    void port_write(std::uint8_t v)
    {
        bridge.write(Bridge::DEBI_AD, v);
        bridge.write(Bridge::DEBI_COMMAND, (1u << 17) | FpgaPort::kAddress);
        bridge.write(Bridge::MC2, 0x00020002);
    }
    // The answer comes back in DEBI_AD, which the read overwrites; 0x10000 in the command selects
    // the read direction and 1 << 17 a count of one byte.
    std::uint8_t port_read()
    {
        bridge.write(Bridge::DEBI_COMMAND, (1u << 17) | 0x10000 | FpgaPort::kAddress);
        bridge.write(Bridge::MC2, 0x00020002);
        return static_cast<std::uint8_t>(bridge.read(Bridge::DEBI_AD));
    }
    // Succeeds when status bits 0x30 are both clear while the port is held at 0. Only the last of
    // the three reads counts, and the port is released again before returning, so data can follow
    // at once.
    bool reset()
    {
        port_write(1);
        for (int i = 0; i < 3; ++i)
            port_read();
        port_write(0);
        std::uint8_t r = 0;
        for (int i = 0; i < 3; ++i)
            r = port_read();
        port_write(1);
        return !(r & 0x30);
    }
    void stream(std::span<const std::uint8_t> image)
    {
        std::uint32_t half = 0;
        for (std::size_t at = 0; at < image.size(); at += 256, half ^= 4096) {
            const std::size_t n = std::min<std::size_t>(256, image.size() - at);
            std::uint8_t* out = dma.data() + kStaging + half;
            for (std::size_t i = 0; i < n; ++i)
                for (int bit = 0; bit < 8; ++bit) {
                    // Bits go out lowest first, each as two bytes that differ only in bit 1, the
                    // clock; bit 2 carries the data and bit 0 keeps the port out of reset. Image
                    // byte 0x01 therefore starts 5, 7, 1, 3.
                    const bool one = (image[at + i] >> bit) & 1;
                    *out++ = one ? 5 : 1;
                    *out++ = one ? 7 : 3;
                }
            bridge.write(Bridge::DEBI_CONFIG, 0x10420000);
            bridge.write(Bridge::DEBI_AD, kBase + kStaging + half);
            // The count is in port bytes: a full 256-byte piece makes 4096, exactly one staging
            // half. The last piece of a 98023-byte image has 231 bytes, so 3696.
            bridge.write(Bridge::DEBI_COMMAND, (std::uint32_t(n * 16) << 17) | FpgaPort::kAddress);
            bridge.write(Bridge::MC2, 0x00020002);
        }
    }
    bool finish()
    {
        port_write(1);
        for (int i = 0; i < 20; ++i) {
            port_write(3);
            port_write(1);
        }
        port_write(1);
        bool done = false;
        // Bounded, so a refused image ends in false instead of an endless poll.
        for (int i = 0; i < 65536 && !done; ++i)
            done = port_read() & 0x10;
        for (int i = 0; i < 20; ++i) {
            port_write(3);
            port_write(1);
        }
        port_write(1);
        return done;
    }

    SteppedClock clock;
    FaultLog faults;
    Bridge bridge{clock, faults};
    testing::VectorDma dma{kBase, kStaging + 8192};
    std::unique_ptr<FpgaPort> fpga;
};

TEST_P(FpgaLoad, TheBoardTypesOwnImageCompletes)
{
    const int type = GetParam();
    make_board(type);
    EXPECT_EQ(port_read() >> 6, type);
    ASSERT_TRUE(reset());
    stream(fpga::image(type));
    EXPECT_TRUE(finish());
    EXPECT_TRUE(fpga->configured());
    EXPECT_EQ(faults.count(), 0u);

    // Holding it in reset again loses the configuration.
    EXPECT_TRUE(reset());
    EXPECT_FALSE(fpga->configured());
}

TEST_P(FpgaLoad, AnotherTypesImageNeverCompletes)
{
    const int type = GetParam();
    make_board(type);
    ASSERT_TRUE(reset());
    // type ^ 1 pairs 0 with 1 and 2 with 3, whose images have equal sizes, so the mismatch cannot
    // show up as a wrong length.
    stream(fpga::image(type ^ 1));
    EXPECT_FALSE(finish());
    EXPECT_TRUE(faults.contains("differs from the board type"));
}

INSTANTIATE_TEST_SUITE_P(BoardTypes, FpgaLoad, ::testing::Values(0, 1, 2, 3));

TEST_F(FpgaLoad, ATruncatedImageNeverCompletes)
{
    make_board(2);
    ASSERT_TRUE(reset());
    auto image = fpga::image(2);
    stream(image.first(image.size() - 1));
    EXPECT_FALSE(finish());
}

TEST_F(FpgaLoad, StatusBitsFollowResetAndRelease)
{
    make_board(3);
    EXPECT_EQ(port_read() & 0x30, 0) << "held in reset at power-up";
    port_write(1);
    EXPECT_EQ(port_read() & 0x30, 0x20) << "released and ready for data";
    port_write(0);
    EXPECT_EQ(port_read(), 0xC0);
}

TEST(FpgaImages, SizesFollowTheBoardTypeAndImagesDiffer)
{
    EXPECT_EQ(fpga::image(0).size(), 50756u);
    EXPECT_EQ(fpga::image(1).size(), 50756u);
    EXPECT_EQ(fpga::image(2).size(), 98023u);
    EXPECT_EQ(fpga::image(3).size(), 98023u);
    EXPECT_TRUE(fpga::image(4).empty());
    EXPECT_TRUE(fpga::image(-1).empty());
    // The three-iterator std::equal needs the second image to be at least as long as the first;
    // both are 50756 bytes.
    EXPECT_FALSE(std::equal(fpga::image(0).begin(), fpga::image(0).end(), fpga::image(1).begin()));
}

} // namespace
} // namespace sim

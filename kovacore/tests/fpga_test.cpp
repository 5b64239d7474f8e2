/*
 * Tests how an FPGA image is expanded into port bytes and loaded into the board model. Each image
 * bit becomes two bytes, so the output needs 16 times the image's size. The expansion is checked
 * alone, then against the model's port, then through the full load with matching and mismatched
 * board types.
 */
#include "fpga.h"
#include "board_model_window.h"

#include "kovadrv/kovabuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(KovaFpga, EachImageBitBecomesAClockedPair)
{
    // Bits go out lowest first: 0x01 gives its set bit as the first pair, 0x80 as the last. A set
    // bit is 5, 7 and a clear one 1, 3.
    const std::uint8_t image[] = {0x01, 0x80};
    std::vector<std::uint8_t> out(32);
    KovaFpgaExpand(image, out.data());
    const std::vector<std::uint8_t> want = {5, 7, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3,
                                            1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 5, 7};
    EXPECT_EQ(out, want);
}

TEST(KovaFpga, TheExpandedImageConfiguresTheModelsPort)
{
    for (int type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        sim::FaultLog faults;
        sim::FpgaPort port(faults, type);
        const auto image = KovaFpgaImage(type);
        EXPECT_EQ(image.size(), type < 2 ? 50756u : 98023u);
        std::vector<std::uint8_t> bits(image.size() * 16);
        KovaFpgaExpand(image, bits.data());
        port.debi_write(sim::FpgaPort::kAddress, 1, 1);
        port.debi_block_write(sim::FpgaPort::kAddress, bits.data(), bits.size());
        EXPECT_TRUE(port.configured());
        EXPECT_EQ(faults.count(), 0u);
    }
}

class KovaFpgaLoad : public ::testing::Test {
protected:
    void Make(int type)
    {
        sim::BoardOptions o;
        o.stepped_clock = true;
        o.board_type = type;
        rig_.Make(o);
    }
    // The type here picks the image, while Make sets the board's own type; Make must come first.
    bool Load(int type)
    {
        const sim::DmaBuffer& buffer = rig_.Buffer();
        return KovaLoadFpga(rig_.Io(), type, buffer.bus_address + KOVA_FRAME_RING, buffer.data + KOVA_FRAME_RING);
    }

    BoardModelRig rig_;
};

TEST_F(KovaFpgaLoad, TheBoardsOwnImageIsDone)
{
    Make(3);
    ASSERT_TRUE(Load(3));
    EXPECT_TRUE(rig_.Board().fpga().configured());
    EXPECT_TRUE(BoardFaults(rig_.Board()).empty()) << BoardFaults(rig_.Board()).front();
}

TEST_F(KovaFpgaLoad, AnotherTypesImageNeverReportsDone)
{
    // Images 0 and 1 are both 50756 bytes long, so the length cannot reveal the mismatch.
    Make(1);
    EXPECT_FALSE(Load(0));
    EXPECT_FALSE(rig_.Board().fpga().configured());
}

TEST_F(KovaFpgaLoad, ALoadedBoardIsResetAndLoadedAgain)
{
    Make(0);
    ASSERT_TRUE(Load(0));
    ASSERT_TRUE(Load(0));
    EXPECT_TRUE(rig_.Board().fpga().configured());
}

} // namespace

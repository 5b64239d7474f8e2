// Bus resets, device discovery and bus events against the board model with a
// DV deck on its cable, for both bindings.
#include <gtest/gtest.h>

#include "rig.h"

namespace kovadrv::testing {
namespace {

class Bus : public ::testing::TestWithParam<BindingKind> {
protected:
    RigOptions options()
    {
        RigOptions o;
        o.binding = GetParam();
        return o;
    }
};

TEST_P(Bus, ResetAndDiscoveryFindTheDeckAndConnectIt)
{
    Rig rig(options());
    rig.start_receive(-1);
    auto& s = rig.status();
    EXPECT_EQ(KovaShared(s.deviceStatus).load(), KOVA_DEVICE_SEARCHING);
    EXPECT_EQ(KovaShared(s.dvFormatCode).load(), KOVA_DV_FORMAT_CODE);

    ASSERT_TRUE(rig.connect());
    EXPECT_EQ(KovaShared(s.deviceStatus).load(), KOVA_DEVICE_FOUND + 1);
    EXPECT_EQ(KovaShared(s.connected).load(), 1u);
    EXPECT_NE(rig.driver().target_node(), 63);
    EXPECT_FALSE(rig.board().faults().contains("rps:")) << faults_text(rig.board());
}

TEST_P(Bus, UnpluggingTakesTheBusEventPathAndFindsNoDevice)
{
    Rig rig(options());
    rig.start_receive(-1);
    ASSERT_TRUE(rig.connect());
    auto& s = rig.status();
    // Transport state polls run: the stopped deck shows deck mode 2.
    rig.steps(5);
    EXPECT_EQ(rig.info()[0x24E], 2);

    rig.board().deck().unplug();
    rig.step();
    rig.step();
    EXPECT_EQ(KovaShared(s.connected).load(), 0u);
    EXPECT_EQ(KovaShared(s.timecodeValue).load(), -1);
    ASSERT_TRUE(rig.step_until([&] { return KovaShared(s.deviceStatus).load() != KOVA_DEVICE_SEARCHING; }, 100));
    EXPECT_EQ(KovaShared(s.deviceStatus).load(), KOVA_DEVICE_NOT_FOUND);
    EXPECT_EQ(KovaShared(s.connected).load(), 0u);

    // Plugged in again, the deck is found once more.
    rig.board().deck().plug();
    ASSERT_TRUE(rig.connect());
    EXPECT_EQ(KovaShared(s.deviceStatus).load(), KOVA_DEVICE_FOUND + 1);
}

// With the compatibility flag the board takes the root back through a PHY
// register write and resets the bus until it holds it; the device is then
// connected without a discovery.
TEST_P(Bus, CompatibilityFlagTakesTheRootBack)
{
    Rig rig(options());
    rig.start_receive(-1);
    ASSERT_TRUE(rig.connect());
    auto& s = rig.status();
    EXPECT_EQ(rig.link_read(0x12A) & 0x8000, 0) << "the deck holds the root";

    rig.driver().set_audio_flag(1);
    rig.board().bus().initiate_reset();
    ASSERT_TRUE(rig.step_until([&] { return KovaShared(s.connected).load() == 0; }, 5));
    ASSERT_TRUE(rig.step_until([&] { return KovaShared(s.connected).load() == 1; }, 200));
    EXPECT_EQ(rig.link_read(0x12A) & 0x8000, 0x8000) << "the board holds the root";
    EXPECT_EQ(KovaShared(s.deviceStatus).load(), KOVA_DEVICE_SEARCHING);
    EXPECT_FALSE(rig.board().faults().contains("link:")) << faults_text(rig.board());
}

INSTANTIATE_TEST_SUITE_P(Bindings, Bus, ::testing::Values(BindingKind::Nt, BindingKind::Win9x),
                         [](const auto& info) { return info.param == BindingKind::Nt ? "Nt" : "Win9x"; });

} // namespace
} // namespace kovadrv::testing

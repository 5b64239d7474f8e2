/*
 * Checks how the bus numbers its nodes after a reset, which node a write or isochronous data
 * reaches, and how time maps to frame periods. The fixture joins a fake board and up to two fake
 * devices under a clock that the tests step. Changes to the cabling or the root show in a node's
 * topology only once the reset time has passed, so each test calls settle() before it reads node
 * numbers.
 */
#include "sim/bus.h"

#include <gtest/gtest.h>

#include "fake_board.h"

namespace sim::test {
namespace {

class BusTest : public ::testing::Test {
protected:
    // The fake nodes are destroyed before the bus, so they leave it first. This also runs for
    // devices a test never plugged in, which unplug() has to accept.
    ~BusTest() override
    {
        bus.unplug(device1);
        bus.unplug(device2);
        bus.detach_board(board);
    }
    void settle() { clock.advance(Bus::kResetTime); }

    SteppedClock clock;
    FaultLog faults;
    Bus bus{clock, faults};
    FakeBoard board, device1, device2;
};

TEST_F(BusTest, BoardAloneIsNodeZero)
{
    bus.attach_board(board);
    EXPECT_EQ(board.resets, 0) << "a reset takes its time";
    settle();
    EXPECT_EQ(board.resets, 1);
    EXPECT_EQ(board.topology.node, 0);
    EXPECT_EQ(board.topology.highest, 0);
    EXPECT_TRUE(board.topology.root_holdoff);
    EXPECT_EQ(board.topology.port_peer[0], kNoNode);
    EXPECT_FALSE(board.topology.cable_change);
}

TEST_F(BusTest, BoardHoldsTheRootUntilForcedAway)
{
    bus.attach_board(board);
    settle();
    ASSERT_TRUE(bus.plug(device1, 1));
    settle();
    EXPECT_TRUE(board.topology.cable_change);
    // The root gets the highest number, so of two nodes the board is 1 and the device 0.
    EXPECT_EQ(board.topology.node, 1);
    EXPECT_EQ(board.topology.highest, 1);
    EXPECT_EQ(board.topology.port_peer[0], 0);
    EXPECT_EQ(device1.topology.node, 0);

    bus.force_root(device1.topology.node);
    bus.initiate_reset();
    bus.initiate_reset(); // one reset for both
    settle();
    // One reset each for attaching the board and plugging the device, and one shared by the two
    // requests.
    EXPECT_EQ(board.resets, 3);
    EXPECT_FALSE(board.topology.cable_change);
    EXPECT_EQ(board.topology.node, 0);
    EXPECT_FALSE(board.topology.root_holdoff);
    EXPECT_EQ(device1.topology.node, 1);
    EXPECT_TRUE(device1.topology.root_holdoff);
    EXPECT_EQ(board.topology.port_peer[0], 1);
}

TEST_F(BusTest, NodesAreNumberedFromTheRootDepthFirst)
{
    bus.attach_board(board);
    // Port 2 is plugged before port 1 to show that the numbers follow the ports and not the order
    // of plugging.
    bus.plug(device2, 2);
    bus.plug(device1, 1);
    settle();
    EXPECT_EQ(device1.topology.node, 0);
    EXPECT_EQ(device2.topology.node, 1);
    EXPECT_EQ(board.topology.node, 2);
    EXPECT_EQ(board.topology.port_peer[0], 0);
    EXPECT_EQ(board.topology.port_peer[1], 1);

    // The 0 is device1's number before the reset. Counting from device1 as root, device2 lies
    // deepest behind the board and gets 0, the board 1 and the root 2.
    bus.force_root(0);
    bus.initiate_reset();
    settle();
    EXPECT_EQ(device2.topology.node, 0);
    EXPECT_EQ(board.topology.node, 1);
    EXPECT_EQ(device1.topology.node, 2);
}

TEST_F(BusTest, APortTakesOneCable)
{
    bus.attach_board(board);
    EXPECT_TRUE(bus.plug(device1, 1));
    EXPECT_FALSE(bus.plug(device2, 1));
    EXPECT_FALSE(bus.plug(device2, 3));
    EXPECT_TRUE(faults.contains("port 1 already has a cable"));
    EXPECT_TRUE(faults.contains("no board port 3"));
    EXPECT_TRUE(bus.port_attached(1));
    EXPECT_FALSE(bus.port_attached(2));
}

TEST_F(BusTest, RequestsGoToTheAddressedNodeOnly)
{
    bus.attach_board(board);
    bus.plug(device1, 1);
    settle();
    AsyncRequest request;
    request.source = board.id();
    request.tcode = Tcode::WriteQuadlet;
    request.data = {1, 2, 3, 4};

    struct Case {
        std::uint16_t destination;
        Ack ack;
    };
    const Case cases[] = {
        {static_cast<std::uint16_t>(kLocalBusId | device1.topology.node), Ack::Complete},
        {static_cast<std::uint16_t>(kLocalBusId | 5), Ack::Missing},             // nobody has node 5
        {static_cast<std::uint16_t>(0x0000 | device1.topology.node), Ack::Missing}, // another bus
        {kLocalBusId | kNoNode, Ack::Missing},                                  // broadcast: no acknowledge
    };
    for (const auto& c : cases) {
        request.destination = c.destination;
        EXPECT_EQ(bus.write(request), c.ack) << std::hex << c.destination;
    }
    // Of the four cases only the first may arrive.
    EXPECT_EQ(device1.writes.size(), 1u);

    bus.unplug(device1);
    // Node 0 was the device's number; the write already goes missing before the reset has
    // renumbered the bus.
    request.destination = static_cast<std::uint16_t>(kLocalBusId | 0);
    EXPECT_EQ(bus.write(request), Ack::Missing);
    settle();
    EXPECT_TRUE(board.topology.cable_change);
    EXPECT_EQ(board.topology.port_peer[0], kNoNode);
}

TEST_F(BusTest, IsochronousFramesReachEveryOtherNode)
{
    bus.attach_board(board);
    bus.plug(device1, 1);
    settle();
    const std::uint8_t data[3] = {7, 8, 9};
    bus.send_iso(device1, kDvChannel, data, sizeof data);
    ASSERT_EQ(board.frames.size(), 1u);
    EXPECT_EQ(board.channels[0], kDvChannel);
    EXPECT_TRUE(device1.frames.empty());

    // The count stays at 1 because a node without a cable reaches nobody.
    bus.send_iso(device2, kDvChannel, data, sizeof data); // not on the cable
    EXPECT_EQ(board.frames.size(), 1u);
}

TEST(FramePeriods, FollowTheStandardsRates)
{
    EXPECT_EQ(frame_period_start(VideoStandard::PAL, 25), 1'000'000'000);
    EXPECT_EQ(frame_period_start(VideoStandard::NTSC, 30), 1'001'000'000);
    // An NTSC period is no whole number of nanoseconds, so rounding could put a boundary in the
    // wrong period; each start must belong to n and the nanosecond before it to n - 1.
    for (std::int64_t n : {1, 2, 3, 29, 30, 1000, 30001}) {
        SimTime start = frame_period_start(VideoStandard::NTSC, n);
        EXPECT_EQ(frame_period_at(VideoStandard::NTSC, start), n);
        EXPECT_EQ(frame_period_at(VideoStandard::NTSC, start - 1), n - 1);
    }
}

} // namespace
} // namespace sim::test

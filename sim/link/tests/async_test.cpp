// The asynchronous primitives through the registers: bus resets and the
// device search, read requests, write requests and their acknowledges, and
// the receive of the deck's FCP responses.
#include <gtest/gtest.h>

#include "link_driver.h"
#include "sim/testing/test_frames.h"

namespace sim::test {
namespace {

class LinkAsync : public ::testing::Test {
protected:
    LinkAsync()
    {
        DeckOptions options;
        options.tape_path = make_tape(dir, "t.dv", VideoStandard::NTSC, 4);
        options.response_delay = 2'000'000;
        board = std::make_unique<BoardFixture>(options);
    }

    std::vector<std::uint16_t> codes() const
    {
        std::vector<std::uint16_t> out;
        for (const auto& r : board->events)
            out.push_back(r[0]);
        return out;
    }

    // The next acknowledge event after a send.
    Record next_event()
    {
        board->driver.take_gate();
        auto seen = board->driver.drain_events();
        board->driver.give_gate();
        EXPECT_FALSE(seen.empty());
        return seen.empty() ? Record(5) : seen.front();
    }

    TempDir dir;
    std::unique_ptr<BoardFixture> board;
};

TEST_F(LinkAsync, BusResetsMakeTheDeviceTheRootAndDiscoveryFindsIt)
{
    ASSERT_TRUE(board->bring_up());
    // The plug-in reset (the PHY's reset and reset done), then the reset
    // that moved the root to the deck.
    EXPECT_EQ(codes(), (std::vector<std::uint16_t>{1, 5, 5}));
    auto state = board->driver.bus_state();
    EXPECT_EQ(state.own, 0);
    EXPECT_EQ(state.highest, 1);
    EXPECT_EQ(state.attached, 1);
    EXPECT_TRUE(state.port1);
    EXPECT_FALSE(state.port2);
    EXPECT_FALSE(state.root_holdoff);
    EXPECT_EQ(board->target, 1);
    EXPECT_EQ(board->model, 1u);
    EXPECT_EQ(board->faults.count(), 0u);
}

TEST(LinkPorts, ADeckOnPortTwoShowsThere)
{
    TempDir dir;
    DeckOptions options;
    options.tape_path = make_tape(dir, "t.dv", VideoStandard::NTSC, 2);
    options.port = 2;
    BoardFixture board(options);
    ASSERT_TRUE(board.bring_up());
    auto state = board.driver.bus_state();
    EXPECT_FALSE(state.port1);
    EXPECT_TRUE(state.port2);
    EXPECT_EQ(state.attached, board.target);
}

TEST_F(LinkAsync, TheCompatibilitySequenceGivesTheBoardTheRoot)
{
    ASSERT_TRUE(board->bring_up());
    auto& d = board->driver;
    ASSERT_FALSE(d.bus_state().root_holdoff);
    d.take_gate();
    d.write(0x104, 0x0100);
    EXPECT_EQ(d.read(0x102) & 0x100, 0x100);
    d.write(0x104, 0x6400);
    d.write(0x13E, 0);
    d.write(0x130, 1);
    d.write(0x132, 0);
    d.write(0x104, 0x0200);
    EXPECT_TRUE(d.wait_token(5));
    EXPECT_TRUE(d.bus_state().root_holdoff);
    d.write(0x104, 0x222C);
    d.write(0x104, 0x1100);
    d.give_gate();
    board->advance(Bus::kResetTime);
    auto state = d.bus_state();
    EXPECT_TRUE(state.root_holdoff);
    EXPECT_EQ(state.own, state.highest) << "the board is the root again";
    EXPECT_EQ(board->faults.count(), 0u);
}

TEST_F(LinkAsync, ReadRequestsNeedAnAnsweringNode)
{
    ASSERT_TRUE(board->bring_up());
    // Nobody at node 5: no acknowledge, no token.
    EXPECT_FALSE(board->driver.read_quadlet(5, 0xF0000400));
    EXPECT_EQ(board->driver.read(0x102) & 0x80, 0);
    // The deck answers outside its ROM with an address error and no data.
    EXPECT_EQ(board->driver.read_quadlet(board->target, 0xF0000800), 0u);
    EXPECT_EQ(board->driver.read_quadlet(board->target, 0xF0000404), 0x31333934u);
}

TEST_F(LinkAsync, WriteRequestsAreAcknowledgedAsEvents)
{
    ASSERT_TRUE(board->bring_up());
    auto& d = board->driver;
    struct Case {
        unsigned busy;          // the deck's FCP register refuses this many
        std::uint8_t node;
        std::uint16_t code;     // event code
        std::uint16_t ack;      // bits 7-4 of the record's second word
    };
    const Case cases[] = {
        {0, board->target, 129, 1}, // complete
        {1, board->target, 129, 4}, // busy
        {0, 5, 147, 0},             // nobody there
    };
    for (const auto& c : cases) {
        board->deck->set_busy_acks(c.busy);
        d.take_gate();
        EXPECT_TRUE(d.send_fcp(c.node, control(0xC4, 0x60)));
        d.give_gate();
        Record r = next_event();
        EXPECT_EQ(r[0], c.code);
        EXPECT_EQ((r[1] & 0xFF) >> 4, c.ack);
        EXPECT_EQ((r[2] & 0xFF) >> 4, 0u) << "quadlet write";
    }
}

TEST_F(LinkAsync, ResponsesArriveAsReceivedPackets)
{
    ASSERT_TRUE(board->bring_up());
    // A 4-byte command goes as a quadlet write; its 4-byte answer comes back as one.
    EXPECT_EQ(board->avc(status(0xD0, {0x7F})), (std::vector<std::uint8_t>{0x0C, 0x20, 0xC4, 0x60}));
    auto packet = std::find_if(board->events.begin(), board->events.end(), [](auto& r) { return r[0] == 161; });
    ASSERT_NE(packet, board->events.end());
    EXPECT_EQ(((*packet)[2] & 0xFF) >> 4, 0u);
    EXPECT_EQ((*packet)[1], 0xFFC0 | board->target);

    // A 10-byte command goes as three quadlets; the echo comes back whole.
    std::vector<std::uint8_t> odd = {0x01, 0x20, 0x52, 1, 2, 3, 4, 5, 6, 7};
    auto echo = odd;
    echo[0] = 0x08;
    EXPECT_EQ(board->avc(odd), echo);
    EXPECT_EQ(board->events.back()[3], 10);
    // Five bytes: the remainder takes one more word.
    EXPECT_EQ(board->avc(status(0xDA, {0x7F, 0x7F})), (std::vector<std::uint8_t>{0x0C, 0x20, 0xDA, 0x31, 0x30}));
}

TEST_F(LinkAsync, AResetOrAFlushDropsWhatWasNotRead)
{
    ASSERT_TRUE(board->bring_up());
    auto& d = board->driver;
    d.take_gate();
    d.send_fcp(board->target, status(0xD0, {0x7F}));
    d.give_gate();
    board->advance(5'000'000);
    d.take_gate();
    d.receive_flush();
    EXPECT_FALSE(d.receive(4)) << "the flush took the packet";
    d.give_gate();

    d.take_gate();
    d.send_fcp(board->target, status(0xD0, {0x7F}));
    d.give_gate();
    board->advance(5'000'000);
    d.write(0x104, 0x1100);
    board->advance(Bus::kResetTime);
    d.take_gate();
    EXPECT_FALSE(d.receive(4)) << "the reset dropped the packet";
    d.give_gate();
}

TEST_F(LinkAsync, MalformedRequestsAreReportedAndNotSent)
{
    ASSERT_TRUE(board->bring_up());
    auto& d = board->driver;
    struct Case {
        std::uint16_t length, label_code, command;
        const char* fault;
    };
    const Case cases[] = {
        {4, 0x0010, 0x3000, "write request with transaction code 1"},
        {8, 0x0000, 0x3000, "write request of 8 bytes"},
        {0, 0x0010, 0x3100, "write request of 0 bytes"},
        {600, 0x0010, 0x3100, "write request of 600 bytes"},
        {0, 0x0000, 0x3300, "read request with transaction code 0"},
    };
    for (const auto& c : cases) {
        d.write(0x114, static_cast<std::uint16_t>(0xFFC0 | board->target));
        d.write(0x118, c.length);
        d.write(0x116, c.label_code);
        d.write(0x104, c.command);
        EXPECT_TRUE(board->faults.contains(c.fault)) << c.fault;
        EXPECT_EQ(d.read(0x102) & 0x8040, 0) << "nothing prepared";
    }
    // A prepared transmit can be cancelled.
    d.write(0x118, 4);
    d.write(0x116, 0);
    d.write(0x104, 0x3000);
    EXPECT_EQ(d.read(0x102) & 0x8040, 0x8040);
    d.write(0x104, 0x6200);
    EXPECT_EQ(d.read(0x102) & 0x8040, 0);
}

} // namespace
} // namespace sim::test

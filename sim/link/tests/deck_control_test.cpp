// The deck driven through the link chip as the device library drives it: the
// device-independent deck commands, the transport states that the driver
// turns into deck modes, time code, unit and medium information, the
// driver's retries, camera mode and unplugging.
#include <optional>

#include <gtest/gtest.h>

#include "link_driver.h"
#include "sim/testing/test_frames.h"

namespace sim::test {
namespace {

// The driver's table from a reported transport state to the deck mode the
// callers wait for; nullopt where the pair maps to no mode.
std::optional<int> deck_mode(std::uint8_t opcode, std::uint8_t operand)
{
    // Both ends are included, so in(0x30, 0x34) accepts 0x30 and 0x34.
    auto in = [operand](int lo, int hi) { return operand >= lo && operand <= hi; };
    switch (opcode) {
    case 0xC1:
        return 1;
    case 0xC2:
        // The ranges leave gaps: 0x35 here and 0x45 below match neither list and end as nullopt.
        if (in(0x30, 0x34) || in(0x36, 0x38) || operand == 0x75)
            return 5;
        if (in(0x40, 0x44) || in(0x46, 0x48) || operand == 0x7D)
            return 6;
        return std::nullopt;
    case 0xC3:
        // The operands tested for 0xC3 don't overlap, so the order of the tests doesn't matter.
        // Together they cover 0x30 to 0x4F without a gap, plus 0x65, 0x6D, 0x75 and 0x7D.
        if (operand == 0x75) return 7;
        if (operand == 0x3F) return 8;
        if (operand == 0x4F) return 9;
        if (operand == 0x30 || operand == 0x7D) return 10;
        if (in(0x35, 0x37)) return 12;
        if (in(0x39, 0x3B)) return 13;
        if (operand == 0x40 || operand == 0x6D) return 14;
        if (in(0x31, 0x34)) return 15;
        if (operand == 0x38) return 16;
        if (in(0x3C, 0x3E)) return 17;
        if (in(0x41, 0x44)) return 19;
        if (in(0x45, 0x47)) return 20;
        if (operand == 0x48 || operand == 0x65) return 21;
        if (in(0x49, 0x4B)) return 22;
        if (in(0x4C, 0x4E)) return 23;
        return std::nullopt;
    case 0xC4:
        if (operand == 0x30 || operand == 0x31 || operand == 0x60) return 2;
        if (operand == 0x75) return 3;
        if (operand == 0x45 || operand == 0x65) return 4;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The board exists only after start(), so each test fills in its options and calls that before
// touching the board.
class DeckControl : public ::testing::Test {
protected:
    // Sets the mode change delay over whatever the caller chose: 30 ms, as times here are in
    // nanoseconds. The function returns void because ASSERT_TRUE needs that.
    void start(DeckOptions options)
    {
        options.mode_change_delay = 30'000'000;
        board = std::make_unique<BoardFixture>(options);
        ASSERT_TRUE(board->bring_up());
    }

    // The deck's stable transport state, polled as the driver polls it.
    std::vector<std::uint8_t> settled_state()
    {
        // Asks at most 20 times, one frame apart. A missing answer or a first byte other than 0x0C
        // counts as not settled yet. Giving up returns an empty vector, so callers check the size
        // before they index it.
        for (int poll = 0; poll < 20; ++poll) {
            auto state = board->avc(status(0xD0, {0x7F}));
            if (state && state->at(0) == 0x0C)
                return *state;
            board->advance_frames(1);
        }
        return {};
    }

    // Members are destroyed in reverse order, so the board goes before the directory that holds
    // its tape.
    TempDir dir;
    std::unique_ptr<BoardFixture> board;
};

TEST_F(DeckControl, DeviceIndependentCommandsReachTheirDeckModes)
{
    DeckOptions options;
    options.tape_path = make_tape(dir, "t.dv", VideoStandard::NTSC, 10);
    options.tape_length = 200000; // a long cassette: no command here reaches an end
    start(options);
    // The deck comes up reporting 0xC4 0x60, which is what the first case asks for. Moving it to
    // mode 3 beforehand makes that case a real change.
    board->avc(control(0xC4, 0x75));
    board->advance(1'000'000'000);

    struct Case {
        int code; // the device library's code 128 + n
        std::uint8_t opcode, operand;
        int mode;
    };
    // Code 129 has to stay last: it takes the tape out, as the check after the loop shows, and the
    // other cases need one.
    const Case cases[] = {
        {130, 0xC4, 0x60, 2},  {131, 0xC4, 0x75, 3},  {132, 0xC4, 0x65, 4},  {133, 0xC2, 0x75, 5},
        {134, 0xC2, 0x7D, 6},  {135, 0xC3, 0x75, 7},  {136, 0xC3, 0x3F, 8},  {137, 0xC3, 0x4F, 9},
        {138, 0xC3, 0x7D, 10}, {139, 0xC3, 0x30, 10}, {140, 0xC3, 0x35, 12}, {141, 0xC3, 0x39, 13},
        {142, 0xC3, 0x6D, 14}, {143, 0xC3, 0x32, 15}, {144, 0xC3, 0x38, 16}, {145, 0xC3, 0x3E, 17},
        {146, 0xC3, 0x40, 14}, {147, 0xC3, 0x42, 19}, {148, 0xC3, 0x45, 20}, {149, 0xC3, 0x48, 21},
        {150, 0xC3, 0x49, 22}, {151, 0xC3, 0x4E, 23}, {129, 0xC1, 0x60, 1},
    };
    for (const auto& c : cases) {
        // The immediate answer only accepts the command, 0x09 with opcode and operand echoed. The
        // transport may still be changing, hence the separate wait for a settled state.
        auto response = board->avc(control(c.opcode, c.operand));
        ASSERT_TRUE(response) << c.code;
        EXPECT_EQ(*response, (std::vector<std::uint8_t>{0x09, 0x20, c.opcode, c.operand})) << c.code;
        auto state = settled_state();
        ASSERT_EQ(state.size(), 4u) << c.code;
        // Only the mode is compared, not the operand. Code 143 sends 0xC3 0x32; any reported
        // operand from 0x31 to 0x34 gives mode 15 and passes.
        EXPECT_EQ(deck_mode(state[2], state[3]), c.mode) << c.code;
    }
    EXPECT_FALSE(board->deck->has_tape());
    EXPECT_EQ(board->faults.count(), 0u);
}

TEST_F(DeckControl, TimeCodeUnitAndMediumInformation)
{
    DeckOptions options;
    // The tape starts at frame 754 * 25 + 7 = 18857, which is 12 minutes, 34 seconds and 7 frames
    // at PAL's 25 frames a second.
    options.tape_path = make_tape(dir, "t.dv", VideoStandard::PAL, 30, (12 * 60 + 34) * 25 + 7);
    start(options);
    // The time code comes back with two decimal digits to a byte, smallest unit first: frames 07,
    // seconds 34, minutes 12, hours 00.
    EXPECT_EQ(board->avc(status(0x51, {0x71, 0xFF, 0xFF, 0xFF, 0xFF})),
              (std::vector<std::uint8_t>{0x0C, 0x20, 0x51, 0x71, 0x07, 0x34, 0x12, 0x00}));
    EXPECT_EQ(board->avc(status(0x30, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFF)),
              (std::vector<std::uint8_t>{0x0C, 0xFF, 0x30, 0x07, 0x20, 0x4B, 0x4F, 0x56}));
    EXPECT_EQ(board->avc(status(0xDA, {0x7F, 0x7F})), (std::vector<std::uint8_t>{0x0C, 0x20, 0xDA, 0x31, 0x30}));
    // Playing moves the time code with the tape.
    board->avc(control(0xC3, 0x75));
    board->advance(1'000'000'000);
    auto later = board->avc(status(0x51, {0x71, 0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(later);
    // Byte 5 holds the seconds. From 34 seconds and 7 frames, a move of 18 to 42 frames reads as
    // 35, so the start-up delay of playback doesn't upset the check.
    EXPECT_EQ((*later)[5], 0x35) << "a second later";
}

TEST_F(DeckControl, TheDriversRetriesGetThroughABusyDeck)
{
    DeckOptions options;
    options.tape_path = make_tape(dir, "t.dv", VideoStandard::NTSC, 10);
    options.busy_acks = 3;
    start(options);
    auto& d = board->driver;
    // Busy acknowledges are answered by sending the command again, label 1.
    int sends = 0;
    for (std::uint8_t label = 0;; label = 1) {
        d.take_gate();
        ASSERT_TRUE(d.send_fcp(board->target, status(0xD0, {0x7F}), label));
        // Records that arrive while the gate is held wait aside, so it is given back and taken
        // again before the acknowledge can be drained.
        d.give_gate();
        d.take_gate();
        auto events = d.drain_events();
        d.give_gate();
        ++sends;
        ASSERT_FALSE(events.empty());
        ASSERT_EQ(events[0][0], 129);
        // Bits 7-4 of the second word hold the acknowledge; 4 means busy, and anything else ends
        // the retries.
        if (((events[0][1] & 0xFF) >> 4) != 4)
            break;
        ASSERT_LT(sends, 10);
    }
    // Three busy acknowledges and the send that got through.
    EXPECT_EQ(sends, 4);
    EXPECT_EQ(board->next_response(100'000'000), (std::vector<std::uint8_t>{0x0C, 0x20, 0xC4, 0x60}));
}

TEST_F(DeckControl, UnpluggingAndPluggingBackResetsTheBus)
{
    DeckOptions options;
    options.tape_path = make_tape(dir, "t.dv", VideoStandard::NTSC, 10);
    start(options);
    board->events.clear();
    board->deck->unplug();
    board->advance(Bus::kResetTime);
    auto& d = board->driver;
    d.take_gate();
    auto events = d.drain_events();
    auto state = d.bus_state();
    // Commands now go nowhere.
    EXPECT_TRUE(d.send_fcp(board->target, status(0xD0, {0x7F})));
    d.give_gate();
    d.take_gate();
    auto after = d.drain_events();
    d.give_gate();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0][0], 1);
    EXPECT_EQ(events[1][0], 5);
    EXPECT_EQ(state.attached, kNoNode);
    EXPECT_FALSE(state.port1);
    // Alone on the bus, the board is node 0 and also the highest node.
    EXPECT_EQ(state.own, 0);
    EXPECT_EQ(state.highest, 0);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0][0], 147);

    board->deck->plug();
    // The device search has to run again, since the reset left no attached node.
    ASSERT_TRUE(board->bring_up());
    EXPECT_EQ(board->avc(status(0xD0, {0x7F})).value().at(0), 0x0C);
}

TEST_F(DeckControl, CameraModeStreamsWhileItsTransportStands)
{
    DeckOptions options;
    options.kind = DeckKind::Camera;
    options.tape_path = make_tape(dir, "t.dv", VideoStandard::NTSC, 4);
    start(options);
    auto state = settled_state();
    ASSERT_EQ(state.size(), 4u);
    // No command was sent: a camera deck reports mode 6 by itself, and it rejects play with 0x0A.
    EXPECT_EQ(deck_mode(state[2], state[3]), 6);
    EXPECT_EQ(board->avc(control(0xC3, 0x75)).value().at(0), 0x0A);

    // Sets the FIFO bit, without which the FIFOs stay in reset, and leaves the PAL bit clear to
    // match the NTSC tape.
    board->driver.write(0x12, 0x08);
    board->driver.receive_path(true);
    board->advance_frames(3);
    EXPECT_TRUE(board->chip.signal(LinkChip::Signal::Frame)) << "the live picture comes in";
}

// Uses no fixture, because start() insists that a device is found.
TEST(DeckControlNoDevice, NothingIsFoundOnAnEmptyCable)
{
    DeckOptions options;
    options.kind = DeckKind::NoDevice;
    BoardFixture board(options);
    EXPECT_FALSE(board.bring_up());
    auto state = board.driver.bus_state();
    EXPECT_EQ(state.attached, kNoNode);
    EXPECT_EQ(state.own, 0);
    EXPECT_FALSE(state.port1);
    EXPECT_FALSE(state.port2);
}

} // namespace
} // namespace sim::test

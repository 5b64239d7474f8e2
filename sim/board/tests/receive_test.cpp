// The whole receive path on the assembled board: the deck plays its tape onto
// the bus, the link chip takes the frames into its FIFO, and a hand-built
// register program moves each one by DEBI block reads into the next ring slot
// of the DMA buffer and interrupts. The test answers each interrupt as the
// driver does: stop the program with the stop signal, acknowledge, restart.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "kova/testsupport.h"
#include "sim/testing/board_driver.h"

namespace sim {
namespace {

// The receive program's slot index word: each step means a slot was filled.
std::uint32_t SlotIndex(const DmaBuffer* buffer)
{
    std::uint32_t v;
    std::memcpy(&v, buffer->data, 4);
    return v;
}

using namespace sim::testing;

class BoardReceive : public ::testing::TestWithParam<VideoStandard> {};

TEST_P(BoardReceive, HandBuiltProgramFillsSlotsWithTheTapesFrames)
{
    const VideoStandard standard = GetParam();
    const auto frame_size = static_cast<std::uint32_t>(dv_frame_size(standard));
    constexpr unsigned kSlots = 8;
    kova::test::PrivateFolders dir;
    const auto tape = write_marked_tape(dir.Path("tape.dv"), standard, 60);
    ASSERT_EQ(tape.size(), 60u);

    BoardOptions options;
    options.standard = standard;
    options.stepped_clock = true;
    options.deck.tape_path = dir.Path("tape.dv");
    options.deck.mode_change_delay = 10'000'000;
    Board board(options);
    BoardDriver driver(board);
    SteppedClock& clock = *board.stepped_clock();
    const DmaBuffer* buffer = board.allocate_dma_buffer(0x14000 + kSlots * frame_size, nullptr);
    ASSERT_TRUE(buffer);
    clock.advance(Bus::kResetTime + 1'000'000);

    driver.receive_on(standard);
    ASSERT_EQ(driver.play(), Ack::Complete);
    const ReceiveProgram program = driver.start_receive_program(*buffer, kSlots, frame_size);
    ASSERT_LE(program.end, buffer->bus_address + 0x10000);

    std::vector<int> markers;
    std::uint32_t slot = SlotIndex(buffer);
    std::int64_t period = frame_period_at(standard, clock.now());
    for (int n = 0; n < 40; ++n) {
        clock.advance_to(frame_period_start(standard, ++period));
        if (board.interrupt_raised()) {
            ASSERT_TRUE(driver.service_interrupt());
        }
        if (SlotIndex(buffer) == slot)
            continue;
        const std::uint8_t* filled = buffer->data + 0x14000 + slot * frame_size;
        const int marker = marker_of(filled);
        ASSERT_GE(marker, 0);
        ASSERT_LT(marker, static_cast<int>(tape.size()));
        EXPECT_EQ(0, std::memcmp(filled, tape[marker].data(), frame_size)) << "slot " << slot;
        markers.push_back(marker);
        EXPECT_EQ(SlotIndex(buffer), (slot + 1) % kSlots);
        slot = SlotIndex(buffer);
    }
    // The deck plays after its mode change; from then on every period brings the next tape frame.
    ASSERT_GE(markers.size(), 30u);
    for (std::size_t i = 1; i < markers.size(); ++i)
        EXPECT_EQ(markers[i], markers[i - 1] + 1);
    EXPECT_EQ(board.faults().count(), 0u) << board.faults().entries().front();
}

INSTANTIATE_TEST_SUITE_P(Standards, BoardReceive, ::testing::Values(VideoStandard::NTSC, VideoStandard::PAL));

// A loaded host runs the board's clock thread and the driver's interrupt
// thread late: here the clock's thread and the routine, while it keeps the
// program stopped, each by 2.5 frame periods now and then, and the thread's
// wake for an interrupt now and then by more periods than the ring has slots.
// The test's host waits on the line as the driver's interrupt thread does,
// ready to run the routine at once, so the board waits for it as a real board
// waits for a routine that runs at device level. The board's own timing is
// unchanged by all that, so every tape frame still reaches the ring.
TEST(BoardReceiveRealTime, AHostThatRunsTheBoardOrTheInterruptRoutineLateLosesNoFrame)
{
    constexpr VideoStandard kStandard = VideoStandard::NTSC;
    constexpr auto kFrameSize = static_cast<std::uint32_t>(dv_frame_size(kStandard));
    constexpr unsigned kSlots = 8;
    constexpr std::size_t kFrames = 60;
    constexpr SimTime kPeriod = frame_period_start(kStandard, 1);
    constexpr std::chrono::nanoseconds kLate(5 * kPeriod / 2);
    constexpr std::chrono::nanoseconds kLateWake((kSlots + 2) * kPeriod);
    kova::test::PrivateFolders dir;
    const auto tape = write_marked_tape(dir.Path("tape.dv"), kStandard, 150);
    ASSERT_EQ(tape.size(), 150u);

    BoardOptions options;
    options.standard = kStandard;
    options.deck.tape_path = dir.Path("tape.dv");
    options.deck.mode_change_delay = 10'000'000;
    Board board(options);
    BoardDriver driver(board);
    const DmaBuffer* buffer = board.allocate_dma_buffer(0x14000 + kSlots * kFrameSize, nullptr);
    ASSERT_TRUE(buffer);
    driver.receive_on(kStandard);
    // The deck answers once the bus reset at power-up has ended.
    ASSERT_TRUE(kova::test::WaitUntil([&] { return driver.play() == Ack::Complete; }, std::chrono::seconds(10)));
    driver.start_receive_program(*buffer, kSlots, kFrameSize);
    board.set_interrupt_dispatch_ready(true);

    // The clock's thread held up every ten periods, between the deck's frame and the next tick.
    const std::int64_t first = frame_period_at(kStandard, board.clock().now()) + 5;
    for (std::int64_t n = first; n < first + 50; n += 10)
        board.clock().schedule(frame_period_start(kStandard, n) + 3 * kPeriod / 4,
                               [late = kLate] { std::this_thread::sleep_for(late); });

    std::vector<int> markers;
    std::uint32_t slot = SlotIndex(buffer);
    int interrupts = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (markers.size() < kFrames && std::chrono::steady_clock::now() < deadline) {
        if (!board.wait_interrupt(std::chrono::milliseconds(100)))
            continue;
        // Every twentieth interrupt's thread wakes longer after the line rose than the ring alone could bridge.
        if (++interrupts % 20 == 0)
            std::this_thread::sleep_for(kLateWake);
        // Every seventh routine's thread is held up while the program is stopped.
        ASSERT_TRUE(driver.service_interrupt(interrupts % 7 == 0 ? kLate : std::chrono::nanoseconds{}));
        for (const std::uint32_t now = SlotIndex(buffer); slot != now; slot = (slot + 1) % kSlots)
            markers.push_back(marker_of(buffer->data + 0x14000 + slot * kFrameSize));
    }
    ASSERT_GE(markers.size(), kFrames);
    for (std::size_t i = 1; i < markers.size(); ++i)
        EXPECT_EQ(markers[i], markers[i - 1] + 1) << "after frame " << markers[i - 1];
    EXPECT_EQ(board.faults().count(), 0u) << board.faults().entries().front();
}

} // namespace
} // namespace sim

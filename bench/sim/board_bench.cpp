// Frames per second through the whole board with the clock stepped as fast as
// it goes: a camcorder streams its picture onto the bus, the link chip takes
// each frame into its FIFO, the receive program moves it into the ring by
// DEBI and interrupts, and the bench answers the interrupt as the driver does.
#include <benchmark/benchmark.h>

#include "kova/testsupport.h"
#include "sim/testing/board_driver.h"

namespace {

using namespace sim;
using namespace sim::testing;

void BM_BoardReceive(benchmark::State& state)
{
    const auto standard = static_cast<VideoStandard>(state.range(0));
    const auto frame_size = static_cast<std::uint32_t>(dv_frame_size(standard));
    constexpr unsigned kSlots = 32;
    kova::test::PrivateFolders dir;
    if (write_marked_tape(dir.Path("picture.dv"), standard, 30).empty()) {
        state.SkipWithError("cannot write the camera's picture");
        return;
    }
    BoardOptions options;
    options.standard = standard;
    options.stepped_clock = true;
    options.deck.kind = DeckKind::Camera;
    options.deck.tape_path = dir.Path("picture.dv");
    Board board(options);
    BoardDriver driver(board);
    SteppedClock& clock = *board.stepped_clock();
    const DmaBuffer* buffer = board.allocate_dma_buffer(0x14000 + kSlots * frame_size, nullptr);
    clock.advance(Bus::kResetTime + 1'000'000);
    driver.receive_on(standard);
    driver.start_receive_program(*buffer, kSlots, frame_size);

    std::int64_t period = frame_period_at(standard, clock.now());
    std::int64_t frames = 0;
    std::uint32_t slot = 0;
    for (auto _ : state) {
        clock.advance_to(frame_period_start(standard, ++period));
        if (board.interrupt_raised())
            driver.service_interrupt();
        std::uint32_t now;
        std::memcpy(&now, buffer->data, 4);
        if (now != slot)
            ++frames;
        slot = now;
    }
    if (board.faults().count() != 0)
        state.SkipWithError(board.faults().entries().front().c_str());
    state.SetBytesProcessed(frames * frame_size);
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BoardReceive)
    ->Arg(static_cast<int>(VideoStandard::NTSC))
    ->Arg(static_cast<int>(VideoStandard::PAL))
    ->ArgNames({"pal"});

} // namespace

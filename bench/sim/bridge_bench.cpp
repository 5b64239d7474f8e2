// Frames per second through RPS 0 and DEBI block reads: a receive program
// takes each frame from the local bus into the next ring slot and interrupts;
// the bench acknowledges as the driver does. The clock is stepped, so nothing
// waits for real time.
#include <benchmark/benchmark.h>

#include "sim/testing/fakes.h"
#include "sim/testing/receive_program.h"

namespace {

using namespace sim;
using namespace sim::testing;

constexpr std::uint32_t kBase = 0x10000000;

void BM_BridgeReceive(benchmark::State& state)
{
    const auto frame_size = static_cast<std::uint32_t>(state.range(0));
    constexpr unsigned kSlots = 32;
    SteppedClock clock;
    FaultLog faults;
    Bridge bridge(clock, faults);
    VectorDma dma(kBase, 0x14000 + kSlots * frame_size);
    FrameSource link(bridge, 0x10, kFrameReadyEvent, kPeriodEvent);
    bridge.attach_local_bus(0, 0x8000, link);
    bridge.set_dma_space(&dma);
    bridge.write(Bridge::IER, 0x08000000);

    RpsWriter w(dma.data(), kBase);
    w.seek(kBase + 0x4000);
    const ReceiveProgram program = write_receive_program(w, kBase, kBase + 0x14000, kSlots, frame_size);
    bridge.write(Bridge::RPS_ADDR0, program.start);
    bridge.write(Bridge::MC1, 0x10001000);

    const std::vector<std::uint8_t> frame(frame_size, 0x5A);
    std::int64_t frames = 0;
    for (auto _ : state) {
        link.push_frame(frame);
        clock.advance(0);
        bridge.write(Bridge::ISR, 0x08000000);
        ++frames;
    }
    if (faults.count() != 0)
        state.SkipWithError(faults.entries().front().c_str());
    state.SetBytesProcessed(frames * frame_size);
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BridgeReceive)->Arg(120000)->Arg(144000)->ArgNames({"frame_bytes"});

} // namespace

// The chip on a real-time clock: the clock's thread delivers frames, ticks
// and bus resets while another thread reads registers and the FIFO, plugs
// and unplugs, and finally tears everything down.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "link_driver.h"
#include "sim/testing/test_frames.h"

namespace sim::test {
namespace {

// The clock's thread calls link_signal while the test thread reads the count, hence the atomic.
class CountingSink : public LinkChip::SignalSink {
public:
    void link_signal(LinkChip::Signal signal, bool level) override
    {
        if (signal == LinkChip::Signal::Frame && level)
            ++frames;
    }
    std::atomic<int> frames{0};
};

TEST(LinkRealTime, FramesAndBusEventsMeetRegisterAccessSafely)
{
    TempDir dir;
    RealTimeClock clock;
    FaultLog faults;
    Bus bus(clock, faults);
    LinkChip chip(clock, bus);
    CountingSink sink;
    chip.set_signal_sink(&sink);
    LinkDriver d(chip);
    d.write(0x12, 0x08);
    d.receive_path(true);

    DeckOptions options;
    options.kind = DeckKind::Camera;
    options.tape_path = make_tape(dir, "t.dv", VideoStandard::NTSC, 3);
    DvDeck camera(bus, options);

    std::vector<std::uint8_t> frame(dv_frame_size(VideoStandard::NTSC));
    int read = 0;
    // Bounds the loop in real time: if frames stop coming, the test fails on the count instead of
    // hanging.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (read < 12 && std::chrono::steady_clock::now() < deadline) {
        if (chip.signal(LinkChip::Signal::Frame)) {
            for (std::size_t at = 0; at < frame.size(); at += 30000)
                chip.debi_block_read(0x10, frame.data() + at, 30000);
            // The tape holds three frames and twelve are read, so markers repeat within 0 to 2.
            EXPECT_GE(marker_of(frame.data()), 0);
            EXPECT_LT(marker_of(frame.data()), 3);
            ++read;
            // After the 4th, 8th and 12th frame the cable is pulled and put back, so bus resets
            // land among the FIFO reads and event drains.
            if (read % 4 == 0) {
                camera.unplug();
                camera.plug();
            }
        }
        d.take_gate();
        d.drain_events();
        d.give_gate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(read, 12);
    // At least, not exactly: a frame can raise the line without this loop reading it, as when a
    // newer one replaces it.
    EXPECT_GE(sink.frames.load(), 12);
}

} // namespace
} // namespace sim::test

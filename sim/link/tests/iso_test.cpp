// The isochronous FIFO port and the frame signals that the bridge's register
// programs wait on, driven here the way those programs use them: on Frame,
// 30000-byte block transfers at port 0x10; on Period, 0x22 written with 3.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "kova/testsupport.h"
#include "link_driver.h"
#include "sim/testing/test_frames.h"

namespace sim::test {
namespace {

// Counts the rises the chip reports, one slot per signal: the tests read slot 0 for Frame and slot
// 1 for Period. Plain ints will do because the stepped clock calls the sink on the thread that
// advances it.
class SignalLog : public LinkChip::SignalSink {
public:
    void link_signal(LinkChip::Signal signal, bool level) override
    {
        if (level)
            ++rises[static_cast<int>(signal)];
    }
    int rises[2] = {};
};

// A 120000-byte NTSC frame is four whole chunks; a 144000-byte PAL frame is four and a last one of
// 24000, which is why the copies below cap each transfer at what is left.
constexpr std::size_t kChunk = 30000;

void read_frame(LinkChip& chip, std::vector<std::uint8_t>& frame)
{
    for (std::size_t at = 0; at < frame.size(); at += kChunk)
        chip.debi_block_read(0x10, frame.data() + at, std::min(kChunk, frame.size() - at));
}

void write_frame(LinkChip& chip, const std::vector<std::uint8_t>& frame)
{
    for (std::size_t at = 0; at < frame.size(); at += kChunk)
        chip.debi_block_write(0x10, frame.data() + at, std::min(kChunk, frame.size() - at));
}

class LinkIso : public ::testing::Test {
protected:
    // Leaves a board whose deck has been discovered, with the FIFO on and the rise counts at zero.
    // Both values written to 0x12 contain 0x08; PAL adds 0x02, and a test that writes 0x12 again
    // replaces this choice.
    void start(VideoStandard standard, int frames, DeckKind kind = DeckKind::Deck)
    {
        DeckOptions options;
        options.kind = kind;
        options.tape_path = make_tape(dir, "t.dv", standard, frames);
        options.mode_change_delay = 10'000'000;
        board = std::make_unique<BoardFixture>(options);
        board->chip.set_signal_sink(&signals);
        ASSERT_TRUE(board->bring_up());
        // The set-up leaves the FIFOs on with the standard's geometry.
        board->driver.write(0x12, standard == VideoStandard::PAL ? 0x0A : 0x08);
        // A rise during bring-up is counted as well, so the counts restart here and hold only what
        // the test itself causes.
        signals.rises[0] = signals.rises[1] = 0;
    }

    TempDir dir;
    SignalLog signals;
    // Declared last so that it is destroyed first, while the sink the chip points to and the
    // directory holding the tape still exist.
    std::unique_ptr<BoardFixture> board;
};

TEST_F(LinkIso, PeriodTicksAtTheFrameRateUntilAcknowledged)
{
    start(VideoStandard::PAL, 2);
    SimTime begin = board->clock.now();
    board->advance(1'000'000'000);
    // Nothing acknowledges Period during this second, yet 25 rises are counted: the sink is told
    // of a tick even when the line is already high.
    EXPECT_EQ(signals.rises[1], 25);
    EXPECT_EQ(signals.rises[0], 0);
    EXPECT_TRUE(board->chip.signal(LinkChip::Signal::Period));
    board->driver.write(0x22, 3);
    EXPECT_FALSE(board->chip.signal(LinkChip::Signal::Period));
    // A tick falls at the start of every period of the clock.
    EXPECT_EQ(frame_period_at(VideoStandard::PAL, begin) + 25,
              frame_period_at(VideoStandard::PAL, board->clock.now()));
}

TEST_F(LinkIso, ReceivedFramesShowAtTheNextTickAndDrainThroughThePort)
{
    start(VideoStandard::NTSC, 40);
    board->driver.receive_path(true);
    EXPECT_EQ(board->avc(control(0xC3, 0x75)).value().at(0), 0x09);

    std::vector<std::int64_t> markers;
    std::vector<std::uint8_t> frame(dv_frame_size(VideoStandard::NTSC));
    for (int period = 0; period < 20; ++period) {
        board->advance_frames(1);
        if (board->chip.signal(LinkChip::Signal::Frame)) {
            read_frame(board->chip, frame);
            EXPECT_FALSE(board->chip.signal(LinkChip::Signal::Frame)) << "the last byte lowers Frame";
            markers.push_back(marker_of(frame.data()));
        } else {
            // A period without a frame raises Period in place of Frame, and the line stays high
            // until 3 is written to 0x22.
            EXPECT_TRUE(board->chip.signal(LinkChip::Signal::Period));
            board->driver.write(0x22, 3);
        }
    }
    // Playing starts after the mode change; from then on every period brings the next frame.
    ASSERT_GE(markers.size(), 15u);
    for (std::size_t i = 0; i < markers.size(); ++i)
        EXPECT_EQ(markers[i], static_cast<std::int64_t>(i));
    EXPECT_EQ(board->faults.count(), 0u);
}

TEST_F(LinkIso, AReaderThatFallsBehindGetsTheNewestFrame)
{
    start(VideoStandard::PAL, 40);
    board->driver.receive_path(true);
    board->avc(control(0xC3, 0x75));
    board->advance_frames(4);
    ASSERT_TRUE(board->chip.signal(LinkChip::Signal::Frame));
    int rises = signals.rises[0];
    board->advance_frames(3);
    EXPECT_EQ(signals.rises[0], rises + 3) << "each newer frame takes the unread one's place";
    std::vector<std::uint8_t> frame(dv_frame_size(VideoStandard::PAL));
    read_frame(board->chip, frame);
    std::int64_t newest = marker_of(frame.data());
    // The deck's position is already the frame it sends next, one past the frame just sent.
    // Reading an older frame would give a smaller marker and break the equality.
    EXPECT_EQ(board->deck->position(), newest + 1);

    // Reading with nothing there is an underrun.
    read_frame(board->chip, frame);
    EXPECT_TRUE(board->faults.contains("receive FIFO underrun, 0 of 30000 bytes"));
}

TEST_F(LinkIso, ClearingTheFifoBitResetsIt)
{
    start(VideoStandard::NTSC, 40);
    board->driver.receive_path(true);
    board->avc(control(0xC3, 0x75));
    board->advance_frames(3);
    ASSERT_TRUE(board->chip.signal(LinkChip::Signal::Frame));
    // 0x00 drops the 0x08 that start() wrote, so the waiting frame is discarded and Frame falls
    // without a read.
    board->driver.write(0x12, 0x00);
    EXPECT_FALSE(board->chip.signal(LinkChip::Signal::Frame));
    board->advance_frames(2);
    EXPECT_FALSE(board->chip.signal(LinkChip::Signal::Frame)) << "frames are dropped while the FIFO is off";
    EXPECT_EQ(board->chip.debi_read(0x10, 2), 0u);
}

TEST_F(LinkIso, FramesOfTheOtherStandardAreRefused)
{
    start(VideoStandard::PAL, 10);
    board->driver.write(0x12, 0x08); // the chip set up for NTSC
    board->driver.receive_path(true);
    board->avc(control(0xC3, 0x75));
    board->advance_frames(3);
    EXPECT_FALSE(board->chip.signal(LinkChip::Signal::Frame));
    EXPECT_TRUE(board->faults.contains("144000-byte frame received while set for 120000-byte frames"));
}

TEST_F(LinkIso, ARecordingThroughTheTransmitPathLandsOnTheTape)
{
    start(VideoStandard::NTSC, 3);
    std::string path = dir.file("t.dv");
    // Step to frame 2, where the recording goes in.
    board->avc(control(0xC3, 0x7D));
    // The wait outlasts the 10'000'000 mode change, so the deck is paused when the two
    // single-frame steps take it from 0 to 2.
    board->advance(20'000'000);
    board->avc(control(0xC3, 0x30));
    board->avc(control(0xC3, 0x30));
    ASSERT_EQ(board->deck->position(), 2);
    board->avc(control(0xC2, 0x7D));
    board->advance(20'000'000);
    board->driver.transmit_path(true);
    ASSERT_EQ(board->avc(control(0xC2, 0x75)).value().at(0), 0x09);
    board->advance(20'000'000);
    // Clears a Period tick left from before the recording; otherwise the line would still be high
    // and the Period check in the loop would fail.
    board->driver.write(0x22, 3);

    int sent = 0;
    for (int period = 0; period < 12; ++period) {
        board->advance_frames(1);
        ASSERT_TRUE(board->chip.signal(LinkChip::Signal::Frame)) << "the chip asks for a frame every period";
        EXPECT_FALSE(board->chip.signal(LinkChip::Signal::Period));
        // Writing the whole frame answers this Frame request and lowers the line until the next
        // period. Markers from 500 up tell recorded frames from the tape's own.
        write_frame(board->chip, make_frame(VideoStandard::NTSC, 500 + sent, 0));
        EXPECT_FALSE(board->chip.signal(LinkChip::Signal::Frame));
        ++sent;
    }
    EXPECT_EQ(board->deck->frames_recorded(), sent);
    board->driver.transmit_path(false);
    board->advance_frames(1);
    EXPECT_FALSE(board->chip.signal(LinkChip::Signal::Frame));
    EXPECT_TRUE(board->chip.signal(LinkChip::Signal::Period));
    // The deck goes with the board, so its use of the tape file ends before the test opens the
    // file itself.
    board.reset();

    std::string error;
    auto tape = TapeFile::open(path, &error);
    ASSERT_TRUE(tape) << error;
    ASSERT_EQ(tape->frame_count(), 2 + sent);
    std::vector<std::uint8_t> frame(tape->frame_size());
    for (int i = 0; i < 2 + sent; ++i) {
        ASSERT_TRUE(tape->read_frame(i, frame.data()));
        // Frames 0 and 1 keep their own markers; tape frame 5, for instance, must carry 500 + 5 -
        // 2 = 503.
        EXPECT_EQ(marker_of(frame.data()), i < 2 ? i : 500 + i - 2);
        EXPECT_EQ(timecode_frame_of(frame.data(), VideoStandard::NTSC), i) << "time code restamped";
    }
}

// Keeps the Period level it was told last. The first rise it is told it
// holds until the chip's line has fallen again, as a tick's thread does that
// loses the processor between raising the line and telling the sink.
class HeldRiseSink : public LinkChip::SignalSink {
public:
    explicit HeldRiseSink(LinkChip& chip) : chip_(chip) {}

    void link_signal(LinkChip::Signal signal, bool level) override
    {
        if (signal != LinkChip::Signal::Period)
            return;
        // The exchange lets only the first rise wait. By the time the wait ends the chip's line is
        // low, so the level stored below is out of date and a later call has to correct it.
        if (level && !held.exchange(true)) {
            EXPECT_TRUE(kova::test::WaitUntil([&] { return !chip_.signal(LinkChip::Signal::Period); }));
        }
        // Taken only after the wait: holding it there would block a fall told from another thread,
        // and a wrong order of calls could not show itself.
        std::lock_guard lock(mutex_);
        period_ = level;
    }
    bool period()
    {
        std::lock_guard lock(mutex_);
        return period_;
    }
    std::atomic<bool> held{false};

private:
    LinkChip& chip_;
    std::mutex mutex_;
    bool period_ = false;
};

TEST(LinkSignals, AnAcknowledgementDuringATicksRiseLeavesTheSinkLow)
{
    BoardFixture board(DeckOptions{}, false);
    HeldRiseSink sink(board.chip);
    board.chip.set_signal_sink(&sink);
    std::thread clock([&] { board.advance_frames(1); });
    EXPECT_TRUE(kova::test::WaitUntil([&] { return sink.held.load(); }));
    // The register program's acknowledgement, while the tick still tells its rise.
    board.driver.write(0x22, 3);
    // Once the tick has returned, the last level the sink was told must be the low one.
    clock.join();
    EXPECT_FALSE(board.chip.signal(LinkChip::Signal::Period));
    EXPECT_FALSE(sink.period()) << "a sink left high would hold a program's wait on Period open for good";
}

TEST(LinkSignals, ASinkAttachedLaterLearnsTheLinesAsTheyStand)
{
    BoardFixture board(DeckOptions{}, false);
    board.advance_frames(1);
    ASSERT_TRUE(board.chip.signal(LinkChip::Signal::Period));
    SignalLog signals;
    board.chip.set_signal_sink(&signals);
    // Attaching tells the sink of a line that is already high, counted here as one rise; without
    // that, a late sink would know nothing of Period until the next tick.
    EXPECT_EQ(signals.rises[1], 1);
    EXPECT_EQ(signals.rises[0], 0);
}

} // namespace
} // namespace sim::test

// The frame ring under a running receive program: the hardware frame count,
// the DMA hold of capture and playback, the held frame's silence and marks,
// the countdowns, and the DV information block of a playing tape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "dv/bcd.h"
#include "rig.h"
#include "sim/bridge.h"

namespace kovadrv::testing {
namespace {

const std::vector<std::uint8_t> kPlayForward = {0x00, 0x20, 0xC3, 0x75};
constexpr std::uint32_t kMc2Hold = 0x8000;

std::uint32_t count(Rig& rig) { return KovaShared(rig.status().hardwareFrameCount).load(); }
bool held(Rig& rig) { return rig.board().read_register(sim::Bridge::MC2) & kMc2Hold; }

// A rig whose deck plays a recorded tape into the ring.
class Playing : public ::testing::Test {
protected:
    void start(std::int32_t mode, sim::VideoStandard standard = sim::VideoStandard::NTSC)
    {
        RigOptions o;
        o.standard = standard;
        o.tape = folder_.path() + "/tape.dv";
        write_test_tape(o.tape, standard, 600, {1, 2, 3, 4}, 32000);
        rig_ = std::make_unique<Rig>(o);
        rig_->start_receive(-1);
        ASSERT_TRUE(rig_->connect());
        rig_->post_command(kPlayForward, false, 0);
        ASSERT_TRUE(rig_->step_until([&] { return KovaShared(rig_->status().frameArrived).load() == 1; }, 30));
        rig_->steps(2);
        if (mode != -1)
            rig_->start_receive(mode);
    }

    TempFolder folder_;
    std::unique_ptr<Rig> rig_;
};

TEST_F(Playing, FrameCountAdvancesOncePerPeriodAndTheInfoBlockShowsTheFrame)
{
    for (auto standard : {sim::VideoStandard::NTSC, sim::VideoStandard::PAL}) {
        SCOPED_TRACE(standard == sim::VideoStandard::NTSC ? "NTSC" : "PAL");
        start(-1, standard);
        Rig& rig = *rig_;
        const std::size_t wokenBefore = rig.binding().woken_values(rig.status().hardwareFrameCount).size();
        for (int i = 0; i < 12; ++i) {
            const std::uint32_t before = count(rig);
            rig.step();
            ASSERT_EQ(count(rig), before + 1);
            EXPECT_EQ(KovaShared(rig.status().frameArrived).load(), 1u);
            // A waiting capture is woken once per frame, with the new count.
            const auto woken = rig.binding().woken_values(rig.status().hardwareFrameCount);
            ASSERT_EQ(woken.size(), wokenBefore + i + 1);
            EXPECT_EQ(woken.back(), count(rig));
        }
        // The block shows the frame completed last: the slot before the engine's.
        const std::uint32_t slot = (count(rig) + rig.driver().num_frames() - 1) % rig.driver().num_frames();
        const std::uint8_t* frame = rig.buffer() + KOVA_FRAME_RING + slot * rig.driver().frame_size();
        const auto tc = sim::read_subcode_timecode(frame, standard);
        ASSERT_TRUE(tc);
        const std::uint8_t* info = rig.info();
        EXPECT_EQ(info[0], 0x13);
        EXPECT_EQ(dvformat::FromBcd(info[1] & 0x3F), tc->frames);
        EXPECT_EQ(dvformat::FromBcd(info[2]), tc->seconds);
        EXPECT_EQ(dvformat::FromBcd(info[3]), tc->minutes);
        EXPECT_EQ(dvformat::FromBcd(info[4]), tc->hours);
        EXPECT_EQ(tc->hours, 1);

        const std::uint8_t date[5] = {0x62, 0xFF, 0xC5, 0xE4, 0x23};
        const std::uint8_t time[5] = {0x63, 0xFF, 0x88, 0x87, 0xC6};
        EXPECT_EQ(std::memcmp(info + 0x05F, date, 5), 0);
        EXPECT_EQ(std::memcmp(info + 0x064, time, 5), 0);
        EXPECT_EQ(info[0x055], 0x60);
        EXPECT_EQ(info[0x05A], 0xFF);

        const auto track = sim::read_track_number(frame, standard);
        ASSERT_TRUE(track);
        const std::uint32_t raw = info[KOVA_INFO_COPY_TRACK_NUMBER] | info[KOVA_INFO_COPY_TRACK_NUMBER + 1] << 8 |
                                  info[KOVA_INFO_COPY_TRACK_NUMBER + 2] << 16;
        EXPECT_EQ(raw >> 1, *track);
        EXPECT_EQ(info[KOVA_INFO_COPY_AUDIO_FORMAT], 0x02); // 32 kHz, 16-bit
        // Bits 6-5 of the DIF header's byte 4 (APT and the like), as bits 7-6.
        EXPECT_EQ(info[KOVA_INFO_COPY_HEADER_BITS], (frame[4] & 0x60) << 1);
        EXPECT_NE(info[KOVA_INFO_COPY_HEADER_BITS], 0xFF);
        EXPECT_FALSE(rig.board().faults().contains("rps:")) << faults_text(rig.board());
        EXPECT_FALSE(rig.board().faults().contains("underrun")) << faults_text(rig.board());
    }
}

TEST_F(Playing, CaptureHoldsTheDmaBeforeTheHostsFrames)
{
    start(0);
    Rig& rig = *rig_;
    auto& s = rig.status();
    const std::uint32_t n = rig.driver().num_frames();
    rig.board().write_register(sim::Bridge::MC2, 0x80000000); // the capture starts
    ASSERT_TRUE(rig.step_until([&] { return held(rig); }, 3 * static_cast<int>(n)));
    EXPECT_EQ(count(rig), n - 1);
    rig.steps(3);
    EXPECT_EQ(count(rig), n - 1);
    EXPECT_TRUE(held(rig));

    // The host gives three frames back: three more come in.
    KovaShared(s.hostFrameCount).store(3u);
    ASSERT_TRUE(rig.step_until([&] { return count(rig) == n + 2; }, 10));
    rig.steps(3);
    EXPECT_EQ(count(rig), n + 2);
    EXPECT_TRUE(held(rig));
}

TEST_F(Playing, NoGatingWhileRecordPauseCountsOrPlaybackIsBegun)
{
    start(0);
    Rig& rig = *rig_;
    auto& s = rig.status();
    rig.board().write_register(sim::Bridge::MC2, 0x80000000);
    KovaShared(s.driverState).store(512u);
    rig.steps(static_cast<int>(rig.driver().num_frames()) + 3);
    EXPECT_FALSE(held(rig));
    EXPECT_GT(count(rig), rig.driver().num_frames());
}

TEST_F(Playing, HeldPlaybackFrameIsSilencedAndMarked)
{
    start(2);
    Rig& rig = *rig_;
    auto& s = rig.status();
    KovaShared(s.pauseFieldMode).store(1u);
    KovaShared(s.hostFrameCount).store(5u);
    rig.board().write_register(sim::Bridge::MC2, 0x80000000);
    ASSERT_TRUE(rig.step_until([&] { return held(rig); }, 10));
    EXPECT_EQ(count(rig), 4u);

    auto check = [&](std::uint8_t pattern) {
        const std::uint8_t* frame = rig.buffer() + KOVA_FRAME_RING + 4 * rig.driver().frame_size();
        for (int i = 0; i < 10; ++i) {
            const std::uint8_t* seq = frame + 12000 * i;
            const std::uint8_t* pack = seq + (i % 2 ? 248 : 453);
            ASSERT_EQ(pack[0], 0x61);
            EXPECT_EQ(pack[3] >> 5, pattern) << "sequence " << i;
            EXPECT_EQ(pack[3] & 0x1F, 0x1C); // the tape's own low bits stay
            for (int k = 0; k < 9; ++k) {
                const std::uint8_t* audio = seq + 480 + 1280 * k + 8;
                EXPECT_TRUE(std::all_of(audio, audio + 72, [](std::uint8_t b) { return b == 0; }));
            }
        }
    };
    // From the second held interrupt on the held frame (here refilled by the
    // receive engine each period) is silenced and marked; modes other than
    // 1 to 3 leave the tape's own bits (111).
    struct Case {
        std::uint32_t mode;
        std::uint8_t pattern;
    };
    for (const Case& c : {Case{1, 0b110}, Case{2, 0b010}, Case{3, 0b000}, Case{0, 0b111}, Case{4, 0b111}}) {
        KovaShared(s.pauseFieldMode).store(c.mode);
        rig.step();
        EXPECT_TRUE(held(rig));
        SCOPED_TRACE(c.mode);
        check(c.pattern);
    }
    EXPECT_EQ(count(rig), 4u);

    // The host queues more: the output runs again.
    KovaShared(s.hostFrameCount).store(9u);
    rig.step();
    EXPECT_FALSE(held(rig));
}

// The held frame's marks as pause field mode 2 sets them, and its silence.
bool MarkedForPause(Rig& rig, std::uint32_t slot)
{
    const std::uint8_t* frame = rig.buffer() + KOVA_FRAME_RING + slot * rig.driver().frame_size();
    for (int i = 0; i < 10; ++i) {
        const std::uint8_t* seq = frame + 12000 * i;
        const std::uint8_t* pack = seq + (i % 2 ? 248 : 453);
        if ((pack[3] >> 5) != 0b010)
            return false;
        for (int k = 0; k < 9; ++k) {
            const std::uint8_t* audio = seq + 480 + 1280 * k + 8;
            if (!std::all_of(audio, audio + 72, [](std::uint8_t b) { return b == 0; }))
                return false;
        }
    }
    return true;
}

// A pause whose routine runs late finds the engine moved on to a slot it has
// yet to fill: that slot is left as it is until the engine holds on it, so
// that the frame first goes out unmarked.
TEST_F(Playing, APauseMarksOnlyTheSlotTheEngineHoldsOn)
{
    start(2);
    Rig& rig = *rig_;
    auto& s = rig.status();
    const std::uint32_t n = rig.driver().num_frames();
    KovaShared(s.pauseFieldMode).store(2u);
    KovaShared(s.hostFrameCount).store(100u);
    rig.board().write_register(sim::Bridge::MC2, 0x80000000);
    // A lap of the ring first: every slot holds a frame of the tape.
    rig.steps(static_cast<int>(n) + 3);
    ASSERT_FALSE(held(rig));

    rig.run_period();
    rig.board().write_register(sim::Bridge::MC2, 0x80008000);
    KovaShared(s.mode).store(3);
    rig.service();
    const std::uint32_t slot = count(rig) % n;
    EXPECT_FALSE(MarkedForPause(rig, slot));

    rig.steps(2);
    EXPECT_EQ(count(rig) % n, slot);
    EXPECT_TRUE(MarkedForPause(rig, slot));
}

TEST_F(Playing, CountdownsReleasePauseAndRecord)
{
    start(-1);
    Rig& rig = *rig_;
    auto& s = rig.status();
    rig.board().write_register(sim::Bridge::MC2, 0x80008000);
    KovaShared(s.runCountdown).store(3u);
    KovaShared(s.pauseCountdown).store(6u);
    KovaShared(s.recordCountdown).store(20u);
    rig.steps(2);
    EXPECT_TRUE(held(rig));
    rig.step();
    EXPECT_FALSE(held(rig));
    EXPECT_EQ(KovaShared(s.runCountdown).load(), 0u);
    rig.steps(2);
    EXPECT_EQ(KovaShared(s.mode).load(), -1);
    rig.step();
    EXPECT_EQ(KovaShared(s.mode).load(), 3);
    EXPECT_EQ(KovaShared(s.driverState).load(), 514u);
    EXPECT_TRUE(held(rig));

    // RECORD goes out at the twentieth interrupt, not before.
    rig.steps(13);
    EXPECT_NE(KovaShared(s.lastSent.words[0]).load(), 0x0020C275u);
    rig.step();
    EXPECT_EQ(KovaShared(s.lastSent.words[0]).load(), 0x0020C275u);
    EXPECT_EQ(KovaShared(s.lastSent.length).load(), 4u);
    EXPECT_EQ(KovaShared(s.recordCountdown).load(), 0u);
}

} // namespace
} // namespace kovadrv::testing

// The KOVA device plays a DV clip with audio through a private board
// service: what the deck records is the clip's frames in order, with the
// source audio sample for sample (as ffmpeg decodes it) and the AAUX packs
// of the device's encoder; between runs the board sends the still frame.
#include "rthal_fixture.h"

#include "dvaudioencoder.h"

namespace {

using namespace rthaltest;

constexpr int kFrames = 300;

class RthalPlaybackTest : public DeviceTest {};

TEST_F(RthalPlaybackTest, QueuesThreeHundredFramesWithAudioThatTheDeckRecordsInOrder)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(10));
    ASSERT_GE(clip_.size(), static_cast<std::size_t>(kFrames));
    HalDevice* device = create_(2);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->GetInterface(2)) << "not the KOVA device";
    auto* audio = static_cast<HalAudio*>(device->GetInterface(1));
    ASSERT_TRUE(audio);
    EXPECT_EQ(device->GetVideoStandard(), 0);
    EXPECT_EQ(device->QueryReserved(), 0);
    EXPECT_EQ(device->GetInterface(5), nullptr);
    EXPECT_STREQ(device->GetBoardDescription()->name, "Tirvane KOVA");
    ASSERT_TRUE(device->Initialize(0, 48000, 0));

    // The board holds the still until a run begins.
    ASSERT_EQ(device->Enable(0, TRUE), 1);
    EXPECT_EQ(device->Enable(0, TRUE), 1); // already enabled: nothing more
    EXPECT_EQ(DriverState(), 513u);
    EXPECT_GE(device->GetQueuedFrames(), 2);

    Deck(133, 5); // record
    ASSERT_EQ(device->Play(0, kFrames, 0), 1);
    ASSERT_TRUE(audio->BeginAudio(1, 0, PullSource));
    for (int n = 0; n < kFrames; ++n) {
        void* picture = nullptr;
        void* dv = nullptr;
        EXPECT_EQ(device->GetLastFrameBuffers(&picture, &dv), 0);
        ASSERT_TRUE(picture && dv) << "frame " << n;
        std::memcpy(dv, clip_[n].data(), kNtscFrame);
        ASSERT_TRUE(audio->PumpAudio(PullSource));
        ASSERT_TRUE(device->CommitFrames(FALSE));
        EXPECT_GE(device->GetQueuedFrames(), -1) << "frame " << n; // no event while the board keeps up
    }
    // The last frame's audio goes in once a frame follows it.
    ASSERT_TRUE(device->CommitFrames(TRUE));
    ASSERT_TRUE(audio->PumpAudio(PullSource));
    ASSERT_TRUE(device->CommitFrames(FALSE));
    ASSERT_TRUE(kova::test::WaitUntil([&] { return device->GetQueuedFrames() <= 0; }, 30s));
    const int played = device->GetFramesPlayed();
    EXPECT_GE(played, kFrames);

    // Stop holds the frame shown; the run's count stays readable.
    ASSERT_EQ(device->Stop(), 1);
    EXPECT_GE(device->GetFramesPlayed(), played);
    EXPECT_EQ(device->Pause(), 0); // no run to pause
    // Between runs the still keeps the output going.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(device->CommitFrames(TRUE));
        std::this_thread::sleep_for(20ms);
    }
    // A second run, paused: its queued frames stay.
    ASSERT_EQ(device->Play(10, 5, 5), 1);
    EXPECT_EQ(device->Pause(), 1);
    EXPECT_EQ(device->Pause(), 0);
    ASSERT_EQ(device->Stop(), 1);
    Deck(130, 2);

    EXPECT_EQ(device->Enable(0, FALSE), 1); // the still stays on the output
    EXPECT_EQ(DriverState(), 513u);
    ASSERT_TRUE(device->Release());
    EXPECT_EQ(DriverState(), 0u);

    // The clip's frames, in order, each recorded.
    const std::vector<Frame> tape = ReadTape();
    const std::vector<long> at = FindClipOnTape(tape, kFrames);
    std::vector<Frame> recorded;
    for (int n = 0; n < kFrames; ++n) {
        ASSERT_GE(at[n], 0) << "clip frame " << n << " is not on the tape";
        recorded.push_back(tape[at[n]]);
    }
    // Every frame is followed by the next one or by itself repeated.
    for (int n = 0; n + 1 < kFrames; ++n)
        for (long i = at[n] + 1; i < at[n + 1]; ++i)
            ASSERT_TRUE(SameVideo(tape[i].data(), clip_[n].data())) << "tape frame " << i;

    // The AAUX packs of the encoder: unlocked 48 kHz, the frame's count.
    for (int n = 0; n < kFrames; ++n) {
        const BYTE* pack = recorded[n].data() + 480 + 1280 * 3 + 3;
        ASSERT_EQ(pack[0], 0x50);
        ASSERT_EQ(pack[1], 0xC0 | (SamplesInFrame(false, 48000, n) - 1580)) << "frame " << n;
        ASSERT_EQ(pack[3], 0xC0);
        ASSERT_EQ(pack[4], 0xC0);
    }
    // ffmpeg hears the source audio, sample for sample.
    const std::vector<std::int16_t> heard = FfmpegAudio(recorded);
    const std::int64_t total = FirstSampleOfFrame(false, 48000, kFrames);
    ASSERT_EQ(static_cast<std::int64_t>(heard.size()), 2 * total);
    for (std::int64_t s = 0; s < total; ++s) {
        ASSERT_EQ(heard[2 * s], SourceLeft(s)) << "sample " << s;
        ASSERT_EQ(heard[2 * s + 1], SourceRight(s)) << "sample " << s;
    }
}

} // namespace

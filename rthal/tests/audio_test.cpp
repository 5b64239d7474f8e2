// The audio the KOVA device pulls into the ring's DV frames: the run's
// range wraps, reverse speed reverses each frame, volume scales toward
// zero and mute gives silence of the right length.
#include "rthal_fixture.h"

#include "dvaudioencoder.h"

namespace {

using namespace rthaltest;

class RthalAudioTest : public OpenDeviceTest {
protected:
    void SetUp() override
    {
        OpenDeviceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDevice(2));
        audio_ = static_cast<HalAudio*>(device_->GetInterface(1));
        ASSERT_EQ(device_->Enable(0, TRUE), 1);
    }

    // A run of `frames` frames whose audio starts at frame index `index`;
    // the audio each frame got, as the encoder reads it back.
    std::vector<std::vector<std::int16_t>> Run(int index, int frames)
    {
        EXPECT_EQ(device_->Play(range_[0], range_[1], range_[0]), 1);
        audio_->SetAudioRange(range_[0], range_[0], range_[1], speed_, 0);
        EXPECT_TRUE(audio_->BeginAudio(1, index, PullSource));
        std::vector<BYTE*> written;
        for (int n = 0; n <= frames; ++n) {
            void* picture = nullptr;
            void* dv = nullptr;
            device_->GetLastFrameBuffers(&picture, &dv);
            std::memcpy(dv, clip_[0].data(), kNtscFrame);
            written.push_back(static_cast<BYTE*>(dv));
            EXPECT_TRUE(audio_->PumpAudio(PullSource));
        }
        DvAudioEncoder reader(48000, false, false, false, false);
        std::vector<std::vector<std::int16_t>> heard;
        for (int n = 0; n < frames; ++n) {
            std::vector<std::int16_t> samples(2 * 2000);
            samples.resize(2 * reader.Extract(written[n], samples.data(), nullptr));
            heard.push_back(samples);
        }
        EXPECT_EQ(device_->Stop(), 1);
        return heard;
    }

    // The source's samples of frame index i, optionally reversed and scaled.
    static std::vector<std::int16_t> Expected(int i, bool reverse = false, int percent = 100)
    {
        const int count = SamplesInFrame(false, 48000, i);
        const std::int64_t first = FirstSampleOfFrame(false, 48000, i);
        std::vector<std::int16_t> samples;
        for (int k = 0; k < count; ++k) {
            const std::int64_t s = first + (reverse ? count - 1 - k : k);
            const int volume = percent * 4096 / 100;
            samples.push_back(static_cast<std::int16_t>(SourceLeft(s) * volume / 4096));
            samples.push_back(static_cast<std::int16_t>(SourceRight(s) * volume / 4096));
        }
        return samples;
    }

    HalAudio* audio_ = nullptr;
    int range_[2] = {0, 1000};
    int speed_ = 1;
};

TEST_F(RthalAudioTest, TheRangeWrapsFromItsOutBackToItsIn)
{
    range_[0] = 10;
    range_[1] = 20;
    const auto heard = Run(18, 4);
    const int indexes[] = {18, 19, 10, 11};
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(heard[n], Expected(indexes[n])) << "frame " << n;
}

TEST_F(RthalAudioTest, ReverseSpeedReversesEachFrameAndCountsDown)
{
    speed_ = -1;
    const auto heard = Run(50, 3);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(heard[n], Expected(50 - n, true)) << "frame " << n;
}

TEST_F(RthalAudioTest, VolumeScalesTowardZeroAndMuteGivesSilenceOfTheFramesLength)
{
    audio_->SetVolume(50);
    auto heard = Run(7, 2);
    EXPECT_EQ(heard[0], Expected(7, false, 50)); // negative values rounded toward zero

    ASSERT_TRUE(device_->Mute(TRUE));
    heard = Run(1, 2);
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(heard[n].size(), 2u * SamplesInFrame(false, 48000, 1 + n));
        EXPECT_TRUE(std::all_of(heard[n].begin(), heard[n].end(), [](std::int16_t v) { return v == 0; }));
    }
}

} // namespace

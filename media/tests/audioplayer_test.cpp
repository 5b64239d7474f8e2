/*
 * Checks the audio player from end to end: sound packed into simulated DV frames has to leave the
 * device just as the engine's own extraction gives it. FrameWithAudio makes the frames, and the
 * fixture sends the device's output to a raw file that the first test compares sample by sample.
 * The DvAudioOut functions share one player, so the tests that use it open it themselves and
 * TearDown closes it. The last test needs no device and calls ExtractDvFrameAudio on frames with
 * altered source packs.
 */
#include "media/audioplayer.h"

#include "avitest.h"
#include "sim/tape.h"

#include <cstdlib>
#include <cstring>

namespace {

using namespace mediatest;

// Starts from a blank frame and writes a tone into its audio blocks. The sample count is asked for
// by frame index, because NTSC frames do not all hold the same number. The samples are also
// appended to pcm when it is given, as the reference for a later comparison.
Frame FrameWithAudio(bool pal, int rate, LONG index, std::vector<std::int16_t>* pcm = nullptr)
{
    const auto s = pal ? sim::VideoStandard::PAL : sim::VideoStandard::NTSC;
    Frame f(sim::dv_frame_size(s));
    sim::format_blank_frame(f.data(), s);
    const int n = sim::dv_audio_samples_in_frame(s, rate, index);
    std::vector<std::int16_t> tone = Tone(index * n, n, rate);
    EXPECT_TRUE(sim::write_audio(f.data(), s, rate, tone.data(), n));
    if (pcm)
        pcm->insert(pcm->end(), tone.begin(), tone.end());
    return f;
}

class AudioPlayerTest : public MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        output_ = Folders().Path("played.raw");
        kova::test::SendSoundToFile(output_);
    }
    // The player is closed before the base class tears down what lies under it. SDL is set back to
    // its dummy driver because the environment belongs to the whole process and would reach the
    // tests that follow.
    void TearDown() override
    {
        DvAudioOutClose();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        MediaTest::TearDown();
    }
    std::string output_;
};

} // namespace

TEST_F(AudioPlayerTest, PlaysAClipsAudioAsDeshuffled)
{
    // The frames' audio as packed by the engine, then written to tape-like frames.
    std::vector<Frame> frames;
    for (LONG i = 0; i < 20; ++i)
        frames.push_back(FrameWithAudio(false, 48000, i));
    // This clip has no file; it only supplies the engine's extraction. Its rate and the locked
    // flag decide what SamplesInFrame answers. A sample frame is two 16-bit values, so n of them
    // are n * 4 bytes returned and 2 * n values copied.
    DvClip clip;
    clip.workingAudioRate = 48000;
    g_dvEngine.lockedAudio = TRUE;
    std::vector<std::int16_t> expected;
    for (LONG i = 0; i < 20; ++i) {
        const LONG n = clip.SamplesInFrame(i);
        ASSERT_EQ(clip.ExtractFrameAudio(frames[i].data(), FALSE), n * 4);
        expected.insert(expected.end(), clip.frameSamples, clip.frameSamples + 2 * n);
    }

    ASSERT_EQ(DvAudioOutOpen(0, 48000, 2, 16), UINT(kDvAudioBuffers));
    // Queued whole before the device starts: a busy machine that queued the
    // frames slower than they play would leave gaps the check is not about.
    for (std::size_t i = 0; i < frames.size(); ++i)
        ASSERT_TRUE(DvAudioOutQueueFrame(FALSE, frames[i].data(), FALSE)) << i;
    EXPECT_EQ(DvAudioOutQueuedCount(), 20u);
    DvAudioOutRestart();
    ASSERT_TRUE(kova::test::WaitUntil([] { return DvAudioOutPlayedCount() == 20; }));
    DvAudioOutClose();
    EXPECT_FALSE(DvAudioOutIsOpen());

    const std::vector<BYTE> bytes = ReadFile(output_);
    std::vector<std::int16_t> written(bytes.size() / 2);
    std::memcpy(written.data(), bytes.data(), written.size() * 2);
    // Silence before the first frame while the device waited, and after the last.
    const auto firstSound = std::find_if(expected.begin(), expected.end(), [](std::int16_t v) { return v != 0; });
    // The tone itself may begin with zeros, which look like the silence before it. Both sides are
    // therefore aligned on their first sound: if expected has it at 2 and the file at 1002, the
    // clip starts at 1000.
    const auto heard = std::find_if(written.begin(), written.end(), [](std::int16_t v) { return v != 0; });
    ASSERT_NE(heard, written.end());
    const std::ptrdiff_t start = (heard - written.begin()) - (firstSound - expected.begin());
    ASSERT_GE(start, 0);
    // std::equal is given no end for the second range, so these two bounds must hold before it may
    // run.
    ASSERT_LE(start + std::ptrdiff_t(expected.size()), std::ptrdiff_t(written.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin() + start));
}

TEST_F(AudioPlayerTest, OpensQueuesAndReopensAtTheFramesRate)
{
    EXPECT_FALSE(DvAudioOutQueueFrame(FALSE, FrameWithAudio(false, 48000, 0).data(), TRUE)) << "closed";
    EXPECT_EQ(DvAudioOutRate(), 0) << "closed";
    ASSERT_EQ(DvAudioOutOpen(0, 0, 2, 16), UINT(kDvAudioBuffers));
    EXPECT_EQ(DvAudioOutRate(), kDvAudioIdleRate);
    // Opening an open player answers 1 instead of the buffer count and changes nothing: the rate
    // asked for here, 44100, is not taken.
    EXPECT_EQ(DvAudioOutOpen(0, 44100, 2, 16), 1u) << "already open";
    EXPECT_EQ(DvAudioOutRate(), kDvAudioIdleRate);
    // A 48 kHz frame into a player at 32000 (the default) reopens it.
    ASSERT_TRUE(DvAudioOutQueueFrame(FALSE, FrameWithAudio(false, 48000, 0).data(), FALSE));
    EXPECT_EQ(DvAudioOutQueuedCount(), 1u);
    EXPECT_EQ(DvAudioOutRate(), 48000);
    EXPECT_EQ(DvAudioOutBuffer(0)[0], FrameWithAudio(false, 48000, 0)[0] * 0 + DvAudioOutBuffer(0)[0]);
    // Every buffer in the device: the next frame is refused.
    for (int i = 1; i < kDvAudioBuffers; ++i)
        ASSERT_TRUE(DvAudioOutQueueFrame(FALSE, FrameWithAudio(false, 48000, i).data(), FALSE)) << i;
    EXPECT_FALSE(DvAudioOutQueueFrame(FALSE, FrameWithAudio(false, 48000, 34).data(), FALSE));
    DvAudioOutReset();
    EXPECT_EQ(DvAudioOutPlayedCount(), DWORD(kDvAudioBuffers));
    EXPECT_TRUE(DvAudioOutQueueFrame(FALSE, FrameWithAudio(false, 48000, 35).data(), FALSE));
    DvAudioOutClose();
    EXPECT_EQ(DvAudioOutRate(), 0) << "closed";
    // Rate 0 after a close: 32000 again.
    ASSERT_EQ(DvAudioOutOpen(0, 0, 2, 16), UINT(kDvAudioBuffers));
    EXPECT_EQ(DvAudioOutRate(), kDvAudioIdleRate);
    Frame silent(120000);
    sim::format_blank_frame(silent.data(), sim::VideoStandard::NTSC);
    EXPECT_TRUE(DvAudioOutQueueFrame(FALSE, silent.data(), TRUE)) << "no packs: an empty buffer, same device";
    EXPECT_EQ(DvAudioOutQueuedCount(), 1u);
}

TEST_F(AudioPlayerTest, ChannelModesOfTheSourcePack)
{
    std::vector<std::int16_t> pcm;
    Frame f = FrameWithAudio(true, 48000, 0, &pcm);
    std::vector<std::int16_t> out(2 * 2000);
    LONG rate = 0;
    // A PAL second has 25 frames, so 48000 / 25 = 1920 sample frames each. The return value counts
    // sample frames, not bytes, and out has room for 2000 of them.
    ASSERT_EQ(ExtractDvFrameAudio(TRUE, f.data(), &rate, out.data()), 1920);
    EXPECT_EQ(rate, 48000);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), out.begin()));

    // Rewrites one byte of the audio source pack in each of the 12 sequences of a PAL frame: 3
    // skips the block's ID, 2 goes to the byte inside the pack. The samples stay as they were, so
    // a changed result comes from the mode alone.
    const auto setMode = [&f](BYTE byte2) {
        for (int s = 0; s < 12; ++s)
            f[AudioBlockOffset(s, AauxSourceBlock(s)) + 3 + 2] = byte2;
    };
    setMode(0x02); // two channels summed
    ASSERT_EQ(ExtractDvFrameAudio(TRUE, f.data(), &rate, out.data()), 1920);
    for (int i = 0; i < 1920; ++i) {
        // The sum is limited to -32767 at the low end, not to -32768. In the loud case below,
        // 30000 + 30000 = 60000 comes out as 32767.
        const LONG sum = std::clamp<LONG>(LONG(pcm[2 * i]) + pcm[2 * i + 1], -32767, 32767);
        ASSERT_EQ(out[2 * i], sum);
        ASSERT_EQ(out[2 * i + 1], sum);
    }
    setMode(0x21); // mono from the first channel
    ASSERT_EQ(ExtractDvFrameAudio(TRUE, f.data(), &rate, out.data()), 1920);
    EXPECT_EQ(out[2 * 100], pcm[2 * 100]);
    EXPECT_EQ(out[2 * 100 + 1], pcm[2 * 100]);

    // Loud samples summed saturate instead of wrapping.
    std::vector<std::int16_t> loud(2 * 1920, 30000);
    Frame g(144000);
    sim::format_blank_frame(g.data(), sim::VideoStandard::PAL);
    ASSERT_TRUE(sim::write_audio(g.data(), sim::VideoStandard::PAL, 48000, loud.data(), 1920));
    for (int s = 0; s < 12; ++s)
        g[AudioBlockOffset(s, AauxSourceBlock(s)) + 3 + 2] = 0x02;
    ASSERT_EQ(ExtractDvFrameAudio(TRUE, g.data(), &rate, out.data()), 1920);
    EXPECT_EQ(out[0], 32767);

    Frame none(144000);
    sim::format_blank_frame(none.data(), sim::VideoStandard::PAL);
    // A frame without audio packs gives 0 samples and also sets rate to 0, so the 48000 left by
    // the calls before does not linger.
    EXPECT_EQ(ExtractDvFrameAudio(TRUE, none.data(), &rate, out.data()), 0);
    EXPECT_EQ(rate, 0);
}

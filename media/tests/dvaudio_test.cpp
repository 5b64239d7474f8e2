/*
 * Runs DV audio in both directions: sample pairs go from a clip's buffers into the audio blocks of
 * a frame and back, and the tests compare them with the input or check single pack bytes. Some
 * frames get their audio from the simulator's writer, so reading is also checked against code
 * other than the engine's own packing. The standard, the audio lock and the last good samples are
 * shared state in g_dvEngine. A test therefore has to select the standard before it makes a frame,
 * because frame size and layout come from the geometry in force at that moment.
 */
#include "media/dvaudio.h"
#include "media/dvclip.h"

#include "mediatest.h"
#include "sim/tape.h"

#include <cmath>

namespace {

using mediatest::Frame;
using mediatest::UseStandard;

sim::VideoStandard Standard() { return g_dvEngine.geometry.pal ? sim::VideoStandard::PAL : sim::VideoStandard::NTSC; }

// Gives a blank frame with picture source packs but no audio packs, so it reads as having no audio
// until write_audio or one of the clip's pack writers has run on it.
Frame RecordedFrame(bool wide = false)
{
    Frame f(g_dvEngine.geometry.frameSize);
    sim::format_blank_frame(f.data(), Standard());
    sim::write_video_source(f.data(), Standard(), wide);
    return f;
}

// A stereo tone into the frame sample buffer: n pairs from sample `from`.
std::vector<std::int16_t> Tone(LONG from, LONG n, double rate)
{
    // Left and right are interleaved, hence two values for each of the n pairs. The channels
    // differ in pitch, level and sign, so swapped channels cannot compare equal. The phase follows
    // the absolute sample number, so a call that starts where the last one ended continues the
    // same wave.
    std::vector<std::int16_t> pcm(2 * n);
    for (LONG i = 0; i < n; ++i) {
        const double t = (from + i) / rate;
        pcm[2 * i] = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * 1000 * t)));
        pcm[2 * i + 1] = static_cast<std::int16_t>(std::lround(-9000 * std::sin(2 * M_PI * 1500 * t)));
    }
    return pcm;
}

class DvAudioTest : public mediatest::MediaTest {};

} // namespace

TEST_F(DvAudioTest, TwelveBitCodes)
{
    // Read as 12-bit two's complement, the negative codes mirror the positive ones: 0xE00 is minus
    // 0x200 and gives -512, 0x801 is minus 0x7FF and gives -32704. 0x800 has no positive partner
    // and is the invalid mark.
    struct Case {
        WORD code;
        std::int16_t sample;
    } expand[] = {{0x200, 512}, {0x7FF, 32704}, {0xE00, -512}, {0xDFF, -514}, {0x801, -32704}, {0x800, -32768},
                  {0x000, 0}, {0x1FF, 511}, {0xFFF, -1}};
    for (const Case& c : expand)
        EXPECT_EQ(Expand12BitSample(c.code), c.sample) << std::hex << c.code;
    // Compression loses low bits: 513 shares code 0x200 with 512, and 32767 ends at 0x7FF, which
    // expands to 32704.
    EXPECT_EQ(Compress12BitSample(513), 0x200);
    EXPECT_EQ(Compress12BitSample(-32768), 0x800);
    EXPECT_EQ(Compress12BitSample(32767), 0x7FF);
    EXPECT_EQ(Compress12BitSample(-1), 0xFFF);

    // Every other sample keeps its sign, stays near its value and never
    // becomes the invalid code.
    for (int s = -32767; s <= 32767; ++s) {
        // The loop starts at -32767 because -32768 is the one value that may become 0x800. Zero
        // counts as positive in the sign check, so a small negative sample must not round up to 0.
        const WORD code = Compress12BitSample(static_cast<std::int16_t>(s));
        ASSERT_NE(code, 0x800) << s;
        const int back = Expand12BitSample(code);
        ASSERT_EQ(back < 0, s < 0) << s;
        ASSERT_LE(std::abs(back - s), 130) << s;
    }
}

TEST_F(DvAudioTest, ReadsAudioAnIndependentWriterShuffled)
{
    for (bool pal : {false, true}) {
        UseStandard(pal);
        DvClip clip;
        for (int rate : {48000, 44100, 32000}) {
            Frame f = RecordedFrame();
            // The number of samples varies from frame to frame, so the writer is asked for the
            // count of one particular frame, number 3.
            const int n = sim::dv_audio_samples_in_frame(Standard(), rate, 3);
            const std::vector<std::int16_t> pcm = Tone(0, n, rate);
            ASSERT_TRUE(sim::write_audio(f.data(), Standard(), rate, pcm.data(), n));
            // Cleared so that the rate checked below can only have come from the frame's own
            // packs.
            clip.workingAudioRate = 0;
            ASSERT_EQ(clip.ExtractFrameAudio(f.data(), FALSE), n * 4) << pal << rate;
            EXPECT_EQ(clip.workingAudioRate, rate);
            // Equality is exact at 32000 too, which holds only because this writer stores 16-bit
            // samples there; 12-bit codes would lose low bits of a tone this loud.
            EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), clip.frameSamples)) << pal << rate;

            std::vector<std::int16_t> out(2 * kMaxFrameSamples);
            LONG got = 0;
            // The free function works without a clip: it fills the caller's buffer, which needs
            // room for kMaxFrameSamples pairs, and hands the rate back through the pointer.
            ASSERT_EQ(GetFrameAudio(f.data(), out.data(), &got), n * 4);
            EXPECT_EQ(got, rate);
            EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), out.begin()));
        }
    }
}

TEST_F(DvAudioTest, PackedAudioComesBackAndCarriesItsPacks)
{
    for (bool pal : {false, true}) {
        UseStandard(pal);
        DvClip clip;
        // SamplesInFrame takes only a frame number, so the rate has to stand in the clip before
        // the loop asks for counts.
        clip.workingAudioRate = 48000;
        g_dvEngine.lockedAudio = TRUE;
        // Locked NTSC audio at 48 kHz repeats its counts every five frames (1600, then four times
        // 1602), so six frames cover a whole cycle and the step into the next.
        for (LONG frame = 0; frame < 6; ++frame) {
            Frame f = RecordedFrame();
            const LONG n = clip.SamplesInFrame(frame);
            // The offset is in bytes and a stereo pair takes 4, so NTSC frame 5 starts at 32032 /
            // 4 = pair 8008.
            const std::vector<std::int16_t> pcm = Tone(clip.AudioOffsetOfFrame(frame, 48000) / 4, n, 48000);
            std::copy(pcm.begin(), pcm.end(), clip.frameSamples);
            ASSERT_EQ(clip.PackFrameAudio(frame, f.data(), TRUE, n, 48000), n * 4);
            EXPECT_EQ(g_dvEngine.lastPackedSamples, n);
            // Locked: bit 7 of the source pack's count byte clear.
            const BYTE* pack = f.data() + AudioBlockOffset(0, 3) + 3;
            EXPECT_EQ(pack[0], 0x50);
            // The low bits hold the count above the standard's minimum: for NTSC 1602 - 1580 = 22,
            // so the byte is 0x40 | 22 = 0x56.
            EXPECT_EQ(pack[1], 0x40 | (n - g_dvEngine.geometry.min48));
            EXPECT_EQ(pack[3], pal ? 0xE0 : 0xC0);
            EXPECT_EQ(pack[4], 0xC0);
            EXPECT_EQ(f[AudioBlockOffset(1, 1) + 3], 0x51);

            // The input still lies in this buffer; without the clearing, an extraction that wrote
            // nothing would pass.
            std::fill(clip.frameSamples, clip.frameSamples + 2 * kMaxFrameSamples, 0);
            ASSERT_EQ(clip.ExtractFrameAudio(f.data(), FALSE), n * 4);
            EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), clip.frameSamples)) << frame;
        }
    }
}

TEST_F(DvAudioTest, FourChannelAudioCarriesBothPairsAsTwelveBitCodes)
{
    UseStandard(false);
    DvClip clip;
    clip.workingAudioRate = 32000;
    Frame f = RecordedFrame();
    const LONG n = 1068;
    const std::vector<std::int16_t> first = Tone(0, n, 32000);
    // The second tone starts 500 samples later, so the two pairs differ and a mix-up between them
    // shows.
    const std::vector<std::int16_t> second = Tone(500, n, 32000);
    std::copy(first.begin(), first.end(), clip.frameSamples);
    std::copy(second.begin(), second.end(), clip.secondPair);
    ASSERT_EQ(clip.PackFrameAudio(1, f.data(), TRUE, n, 32000), n * 4);
    EXPECT_EQ(clip.secondPair[0], 0) << "the second pair is used up";
    // The rate code 2 for 32 kHz sits from bit 3 up and the low bits hold 1 for 12-bit samples,
    // which makes 0xD1.
    EXPECT_EQ(f[AudioBlockOffset(0, 3) + 3 + 4], 0xC0 | 2 << 3 | 1);

    ASSERT_EQ(clip.ExtractFrameAudio(f.data(), FALSE), n * 4);
    EXPECT_TRUE(clip.fourChannel);
    EXPECT_EQ(clip.secondPairBytes, n * 4);
    // Twelve-bit storage is lossy, so the expected value is the input sent once through the same
    // compression and expansion.
    for (LONG i = 0; i < 2 * n; ++i) {
        ASSERT_EQ(clip.frameSamples[i], Expand12BitSample(Compress12BitSample(first[i]))) << i;
        ASSERT_EQ(clip.secondPair[i], Expand12BitSample(Compress12BitSample(second[i]))) << i;
    }

    // Without packs in the second half the second pair counts as the first.
    for (int s = 5; s < 10; ++s)
        f[AudioBlockOffset(s, AauxSourceBlock(s)) + 3] = 0xFF;
    // The count is changed as well, from 1068 to 1053 + 10, so that the second pair's size can
    // only have been taken from the first half's pack.
    f[AudioBlockOffset(0, 3) + 3 + 1] = 0xC0 | 10; // 1063 samples
    ASSERT_EQ(clip.ExtractFrameAudio(f.data(), FALSE), 1063 * 4);
    EXPECT_EQ(clip.secondPairBytes, 1063 * 4);
}

TEST_F(DvAudioTest, InvalidSamplesRepeatTheLastGoodOnes)
{
    DvClip clip;
    Frame f = RecordedFrame();
    std::vector<std::int16_t> pcm = Tone(0, 1600, 48000);
    ASSERT_TRUE(sim::write_audio(f.data(), Standard(), 48000, pcm.data(), 1600));
    // This extraction is needed for its side effect: it leaves the frame's last pair behind as the
    // last good samples, which the next frame falls back on.
    ASSERT_GT(clip.ExtractFrameAudio(f.data(), FALSE), 0);
    const std::int16_t left = pcm[2 * 1599];
    const std::int16_t right = pcm[2 * 1599 + 1];

    // No sample of this frame is valid, so all 1600 pairs must repeat pair 1599 of the frame
    // before, each channel its own value.
    std::vector<std::int16_t> invalid(2 * 1600, -32768);
    Frame g = RecordedFrame();
    ASSERT_TRUE(sim::write_audio(g.data(), Standard(), 48000, invalid.data(), 1600));
    ASSERT_EQ(clip.ExtractFrameAudio(g.data(), FALSE), 1600 * 4);
    for (LONG i = 0; i < 1600; ++i) {
        ASSERT_EQ(clip.frameSamples[2 * i], left);
        ASSERT_EQ(clip.frameSamples[2 * i + 1], right);
    }
}

TEST_F(DvAudioTest, UntrustedCountsAndAspects)
{
    DvClip clip;
    Frame f = RecordedFrame();
    std::vector<std::int16_t> pcm = Tone(0, 1620, 48000);
    ASSERT_TRUE(sim::write_audio(f.data(), Standard(), 48000, pcm.data(), 1620));
    // 1580 + 63 samples claimed: more than the blocks hold.
    f[AudioBlockOffset(0, 3) + 3 + 1] = 0x40 | 63;
    // The ten sequences of nine blocks with 72 audio bytes each hold 6480 bytes, or 1620 pairs,
    // and the count is cut to that.
    EXPECT_EQ(clip.ExtractFrameAudio(f.data(), FALSE), 1620 * 4);

    Frame none = RecordedFrame();
    EXPECT_EQ(clip.ExtractFrameAudio(none.data(), FALSE), 0) << "no AAUX pack, no audio";

    clip.wide = 0;
    Frame wide = RecordedFrame(true);
    // This frame has no audio pack either, yet the answer is -1 and not 0: the aspect is judged
    // before the audio is looked for.
    EXPECT_EQ(clip.ExtractFrameAudio(wide.data(), FALSE), -1) << "a 16:9 frame in a 4:3 clip";
}

TEST_F(DvAudioTest, ScalingClipsMutesAndKeepsInvalidSamples)
{
    for (bool twelveBit : {false, true}) {
        DvClip clip;
        clip.workingAudioRate = twelveBit ? 32000 : 48000;
        Frame f = RecordedFrame();
        const LONG n = twelveBit ? 1068 : 1602;
        // At a scale of 200 a sample of 20000 passes the 16-bit range, so both signs have to clip.
        // Index 2 is the left sample of the second pair.
        std::vector<std::int16_t> pcm(2 * n, 20000);
        pcm[1] = -20000;
        pcm[2] = -32768; // invalid
        std::copy(pcm.begin(), pcm.end(), clip.frameSamples);
        std::fill(clip.secondPair, clip.secondPair + 2 * n, 0);
        clip.PackFrameAudio(1, f.data(), TRUE, n, twelveBit ? 32000 : 48000);
        // Scaling works in place, so the loud case gets a copy and the muting below starts from
        // the unscaled frame.
        Frame loud = f;
        ScaleFrameAudio(loud.data(), 200, 0);
        // A value that occurs nowhere in the frame: were the invalid sample filled from an earlier
        // frame, 1234 would appear instead of the left sample just before it.
        g_dvEngine.lastGood[0] = 1234;
        ASSERT_EQ(clip.ExtractFrameAudio(loud.data(), FALSE), n * 4);
        EXPECT_EQ(clip.frameSamples[0], twelveBit ? Expand12BitSample(0x7FF) : 32767);
        // The negative limit is -32767, or code 0x801, because one step lower is the invalid mark.
        EXPECT_EQ(clip.frameSamples[1], twelveBit ? Expand12BitSample(0x801) : -32767);
        EXPECT_EQ(clip.frameSamples[2], clip.frameSamples[0]) << "still invalid: the last good sample";

        ScaleFrameAudio(f.data(), 0, 0);
        ASSERT_EQ(clip.ExtractFrameAudio(f.data(), FALSE), n * 4);
        EXPECT_EQ(clip.frameSamples[0], 0);
        EXPECT_EQ(clip.frameSamples[2 * n - 1], 0);
    }
}

TEST_F(DvAudioTest, SamplesPerFrameAndTheirOffsets)
{
    DvClip clip;
    g_dvEngine.lockedAudio = TRUE;
    clip.workingAudioRate = 48000;
    EXPECT_EQ(clip.SamplesInFrame(0), 1600);
    for (LONG f = 1; f < 5; ++f)
        EXPECT_EQ(clip.SamplesInFrame(f), 1602);
    // 1600 + 4 * 1602 = 8008 pairs, at 4 bytes each.
    EXPECT_EQ(clip.AudioOffsetOfFrame(5, 48000), 4u * 8008);

    // Every rate, locked or not, PAL or NTSC: the counts add up to the offsets.
    for (bool pal : {false, true})
        for (BOOL locked : {TRUE, FALSE})
            for (LONG camera : {0, 1, 2})
                for (WORD rate : {48000, 44100, 32000}) {
                    UseStandard(pal);
                    // Both settings have to follow UseStandard, since selecting the standard sets
                    // the lock and the camera mode itself.
                    g_dvEngine.lockedAudio = locked;
                    g_dvEngine.cameraAudio = camera;
                    clip.workingAudioRate = rate;
                    LONGLONG sum = 0;
                    for (LONG f = 0; f < 300; ++f) {
                        // Checked before the frame's own count is added, so each offset must equal
                        // the bytes of all the frames before it. A difference here would leave a
                        // gap or an overlap between neighbouring frames.
                        ASSERT_EQ(clip.AudioOffsetOfFrame(f, rate), 4 * sum) << pal << locked << rate << f;
                        const LONG n = clip.SamplesInFrame(f);
                        const int code = AudioRateCode(rate);
                        ASSERT_GE(n, MinSamplesForCode(code));
                        ASSERT_LE(n, MaxSamplesForCode(code));
                        sum += n;
                    }
                }
    UseStandard(true);
    clip.workingAudioRate = 32000;
    // PAL divides evenly: 32000 / 25 = 1280 pairs, and 48000 / 25 = 1920 pairs, or 7680 bytes, a
    // frame.
    EXPECT_EQ(clip.SamplesInFrame(17), 1280);
    EXPECT_EQ(clip.AudioOffsetOfFrame(3, 48000), 3u * 7680);

    UseStandard(false);
    g_dvEngine.lockedAudio = FALSE;
    g_dvEngine.cameraAudio = 1;
    // Thirty NTSC frames last 1.001 s, which is 32032 pairs at exactly 32 kHz; camera mode 1
    // counts 32053.
    EXPECT_EQ(clip.AudioOffsetOfFrame(30, 32000), 4u * 32053);
}

TEST_F(DvAudioTest, SilenceAndPacksForOutput)
{
    DvClip clip;
    clip.workingAudioRate = 48000;
    Frame f = RecordedFrame();
    std::vector<std::int16_t> pcm = Tone(0, 1600, 48000);
    ASSERT_TRUE(sim::write_audio(f.data(), Standard(), 48000, pcm.data(), 1600));
    // The clip stays at 48000 while the output mode asks for 32 kHz with 12 bits, so the packs
    // below show that silence follows the output mode.
    SetOutputAudioMode(32012);
    clip.WriteSilentAudio(0, f.data(), 0, TRUE);
    EXPECT_EQ(f[AudioBlockOffset(0, 3) + 3 + 4], 0xC0 | 2 << 3 | 1) << "32 kHz four-channel packs";
    EXPECT_EQ(f[AudioBlockOffset(0, 3) + 3 + 2], 0x30);
    // Bytes 8 to 79 of a block are its samples, behind 3 ID bytes and a 5-byte pack. The frame
    // held a tone before, so zeros prove that each block was overwritten.
    for (int s = 0; s < 10; ++s)
        for (int k = 0; k < 9; ++k)
            for (int b = 8; b < 80; ++b)
                ASSERT_EQ(f[AudioBlockOffset(s, k) + b], 0);

    // DVCPRO: its own pack variants, and the VAUX packs made 4:3-system.
    UseStandard(false, 258);
    EXPECT_TRUE(g_dvEngine.secondMode);
    EXPECT_TRUE(g_dvEngine.lockedAudio);
    Frame w = RecordedFrame(true);
    clip.WriteAudioPacks(0, w.data(), 48000, TRUE);
    EXPECT_EQ(w[AudioBlockOffset(0, 3) + 3 + 2], 0x10);
    EXPECT_EQ(w[AudioBlockOffset(5, 0) + 3 + 2], 0x11);
    EXPECT_EQ(w[AudioBlockOffset(0, 4) + 3 + 1], 0x3C);
    EXPECT_EQ(w[AudioBlockOffset(0, 4) + 3 + 3], 0xF8);
    EXPECT_EQ(w[VauxSourceOffset(1) + 4], 0x7F);
    EXPECT_EQ(w[VauxControlOffset(1) + 1], 0x3F);

    // PAL consumer DV: system type 0 becomes 1, display mode 2 becomes 7.
    UseStandard(true);
    Frame p = RecordedFrame(true);
    // Both fields are set by hand to the values that get replaced, whatever the simulator wrote,
    // so the change can be seen.
    p[VauxControlOffset(0) + 3] &= ~0x03;
    p[VauxControlOffset(0) + 2] = static_cast<BYTE>((p[VauxControlOffset(0) + 2] & ~0x07) | 2);
    clip.WriteAudioPacks(0, p.data(), 48000, TRUE);
    EXPECT_EQ(p[VauxControlOffset(0) + 3] & 0x03, 1);
    EXPECT_EQ(p[VauxControlOffset(0) + 2] & 0x07, 7);
    EXPECT_TRUE(IsWideControlPack(p.data() + VauxControlOffset(0)));
}

TEST_F(DvAudioTest, ResamplingJoinsBlocksWithoutASeam)
{
    const std::vector<std::int16_t> input = Tone(0, 4800, 44100);
    std::vector<std::int16_t> whole(2 * 6000);
    std::int16_t last[2] = {};
    const DWORD all = ResampleStereoLinear(input.data(), 44100, 0, 4800, whole.data(), 6000, 48000, last);
    // The last input sample has no right neighbour to interpolate towards, so 4799 intervals
    // count: 4799 * 48000 / 44100 = 5223.4, rounded up to 5224 pairs.
    EXPECT_EQ(all, (4799u * 48000 + 44099) / 44100);

    std::vector<std::int16_t> pieces;
    ResamplerState state;
    SetOutputAudioMode(48000);
    // Blocks of 1000 pairs and a last one of 800 go through one shared state. It has to carry the
    // position between samples and the last pair over each border, or the pieces would differ from
    // the single pass.
    for (DWORD at = 0; at < 4800; at += 1000) {
        const DWORD n = std::min<DWORD>(1000, 4800 - at);
        // Conversion is done in place and lengthens the data: 1000 pairs become about 1089, so the
        // block has room for 1200.
        std::vector<std::int16_t> block(2 * 1200);
        std::copy(input.begin() + 2 * at, input.begin() + 2 * (at + n), block.begin());
        const DWORD bytes = ConvertAudioRate(44100, GetEngineSettings().outputAudioRate, n, block.data(), 1200 * 4, state);
        pieces.insert(pieces.end(), block.begin(), block.begin() + bytes / 2);
    }
    ASSERT_EQ(pieces.size(), 2 * all);
    EXPECT_TRUE(std::equal(pieces.begin(), pieces.end(), whole.begin()));

    // Halfway between two samples, rounded to nearest; the same rate is left alone.
    const std::int16_t two[4] = {0, 0, 101, -101};
    std::int16_t out[4];
    std::int16_t keep[2] = {};
    ASSERT_EQ(ResampleLinear(2, two, 1, 0, 2, out, 2, 2, keep), 2u);
    // The midpoints are 50.5 and -50.5; stereo rounds halves upwards, giving 51 and -50.
    EXPECT_EQ(out[2], 51);
    EXPECT_EQ(out[3], -50);
    const std::int16_t mono[2] = {0, 101};
    ASSERT_EQ(ResampleLinear(1, mono, 1, 0, 2, out, 2, 2, keep), 2u);
    EXPECT_EQ(out[1], 50) << "mono truncates";
    ResamplerState fresh;
    std::int16_t same[2] = {5, 6};
    EXPECT_EQ(ConvertAudioRate(48000, GetEngineSettings().outputAudioRate, 1, same, 4, fresh), 4u);
    EXPECT_EQ(same[0], 5);
}

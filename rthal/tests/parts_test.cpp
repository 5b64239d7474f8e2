// The layer's self-contained pieces: the picture conversions against
// references computed here, the DV audio encoder, and the wave ring player
// through SDL's disk driver.
#include "dvaudioencoder.h"
#include "picture.h"
#include "waveringplayer.h"

#include "kova/testsupport.h"
#include "zrsoftdv.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The standard fixes the output sequence of mt19937 for a given seed, so a failing pixel or line
// can be reproduced on the next run. Each byte is the low eight bits of one draw.
std::vector<BYTE> RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<BYTE> bytes(n);
    for (BYTE& b : bytes)
        b = static_cast<BYTE>(random());
    return bytes;
}

// The conversion in floating point: the coefficients 88/64, -22/64, -54/64
// and 111/64 applied exactly, then floored as an arithmetic shift floors.
BYTE Reference(int y, double term) { return static_cast<BYTE>(std::clamp(y + static_cast<int>(std::floor(term)), 0, 255)); }

// Random input over a full 720 x 480 picture puts many luma and chroma combinations through the
// conversion, including ones that must clamp at 0 or 255. The output starts as 0xEE, so a fourth
// byte that was left unwritten fails the check for 0.
TEST(RthalPicture, Yuy2ToRgb32MatchesTheReferenceOnEveryPixel)
{
    constexpr int kWidth = 720, kLines = 480;
    const std::vector<BYTE> source = RandomBytes(kWidth * 2 * kLines, 1);
    std::vector<BYTE> rgb(kWidth * 4 * kLines, 0xEE);
    Yuy2ToRgb32(rgb.data(), source.data(), kWidth, kLines);
    for (int p = 0; p < kWidth * kLines; ++p) {
        // Two pixels share four bytes in the order Y0 U Y1 V. For pixel 5 the pair starts at byte
        // 8: its luma is byte 10, its U byte 9 and its V byte 11.
        const BYTE* pair = source.data() + (p / 2) * 4;
        const double u = pair[1] - 128, v = pair[3] - 128;
        const int y = pair[(p % 2) * 2];
        const BYTE* out = rgb.data() + p * 4;
        ASSERT_EQ(out[0], Reference(y, 111 * u / 64)) << "pixel " << p;
        // Both chroma terms are summed before the one floor. With u = 1 and v = -1 the sum is
        // 32/64, which floors to 0; flooring each term by itself would give -1 + 0 = -1, one level
        // off.
        ASSERT_EQ(out[1], Reference(y, (-22 * u - 54 * v) / 64)) << "pixel " << p;
        ASSERT_EQ(out[2], Reference(y, 88 * v / 64)) << "pixel " << p;
        ASSERT_EQ(out[3], 0) << "pixel " << p;
    }
}

TEST(RthalPicture, Yuy2ToRgb32EdgeCases)
{
    struct Case {
        BYTE in[4];
        BYTE out[8];
    };
    // Expected bytes are blue, green, red, 0 for each pixel. In the second case v is 127: red is
    // 250 + 174, clamped to 255, and green is 250 - 108 = 142, because -107.16 floors to -108. In
    // the third v is -128: red is 10 - 176, clamped to 0, and green is 10 + 108 = 118.
    const Case cases[] = {
        // Neutral chroma: grey at each luma.
        {{16, 128, 235, 128}, {16, 16, 16, 0, 235, 235, 235, 0}},
        // Saturation: V 255 lifts red past 255.
        {{250, 128, 250, 255}, {250, 142, 255, 0, 250, 142, 255, 0}},
        // Low luma with V 0: red floors at 0.
        {{10, 128, 10, 0}, {10, 118, 0, 0, 10, 118, 0, 0}},
    };
    for (const Case& c : cases) {
        BYTE out[8];
        Yuy2ToRgb32(out, c.in, 2, 1);
        EXPECT_EQ(0, std::memcmp(out, c.out, 8)) << int(c.in[0]) << "," << int(c.in[3]);
    }
    // A null source must leave the destination as it was; the 1 in the first byte shows whether
    // anything was written there.
    BYTE untouched[8] = {1};
    Yuy2ToRgb32(untouched, nullptr, 2, 1);
    EXPECT_EQ(untouched[0], 1);
}

// The expected means are worked out here by brute force from the source blocks, with integer
// division that drops the fraction, so the reduction must round down in the same way to pass.
TEST(RthalPicture, CopyToOverlayReducesByBlockMeans)
{
    constexpr int kWidth = 720, kHeight = 480, kPitch = 1536;
    const std::vector<BYTE> source = RandomBytes(kWidth * 2 * kHeight, 2);
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        // Levels 0 to 3 turn blocks of 2, 4, 8 and 16 pixels square into one. Level 3 gives 45
        // columns, an odd number, so the last output pixel has no partner: its chroma range would
        // run from 704 to 735 and is cut at 720.
        const int factor = 2 << level;
        std::vector<BYTE> surface(kPitch * kHeight, 0xEE);
        CopyToOverlay(surface.data(), kPitch, source.data(), kWidth, kHeight, level, 0);
        const int columns = kWidth / factor, lines = kHeight / factor;
        for (int line = 0; line < lines; ++line) {
            for (int x = 0; x < columns; ++x) {
                int y = 0, chroma = 0, values = 0;
                for (int r = 0; r < factor; ++r) {
                    const BYTE* row = source.data() + (line * factor + r) * kWidth * 2;
                    for (int c = 0; c < factor; ++c)
                        y += row[(x * factor + c) * 2];
                    // Chroma of the output pixel's kind (U even, V odd) over
                    // the input pixels of its output pair.
                    for (int sx = (x / 2) * 2 * factor; sx < std::min((x / 2 + 1) * 2 * factor, kWidth); ++sx)
                        if (sx % 2 == x % 2) {
                            // The divisor is counted rather than computed because of that cut. At
                            // level 0 an output pair spans four input pixels on two lines, two of
                            // each chroma kind per line, so four values are averaged.
                            chroma += row[sx * 2 + 1];
                            ++values;
                        }
                }
                const BYTE* out = surface.data() + line * kPitch + x * 2;
                ASSERT_EQ(out[0], y / (factor * factor)) << line << "," << x;
                ASSERT_EQ(out[1], chroma / values) << line << "," << x;
            }
            // Nothing written past the reduced line.
            ASSERT_EQ(surface[line * kPitch + columns * 2], 0xEE);
        }
        // The line just below the reduced picture must keep its fill, as must the byte after each
        // reduced line.
        ASSERT_EQ(surface[lines * kPitch], 0xEE);
    }

    // Level 9 copies the first half of the lines; formats 1 and 2 copy all.
    std::vector<BYTE> half(kPitch * kHeight, 0xEE);
    CopyToOverlay(half.data(), kPitch, source.data(), kWidth, kHeight, 9, 0);
    std::vector<BYTE> whole(kPitch * kHeight, 0xEE);
    CopyToOverlay(whole.data(), kPitch, source.data(), kWidth, kHeight, 0, 2);
    // Only the 1440 picture bytes of a line are compared; the rest of the 1536-byte pitch is not
    // looked at.
    for (int line = 0; line < kHeight; ++line) {
        const BYTE* in = source.data() + line * kWidth * 2;
        ASSERT_EQ(0, std::memcmp(whole.data() + line * kPitch, in, kWidth * 2)) << line;
        if (line < kHeight / 2)
            ASSERT_EQ(0, std::memcmp(half.data() + line * kPitch, in, kWidth * 2)) << line;
        else
            ASSERT_EQ(half[line * kPitch], 0xEE) << line;
    }
}

// A level's source is 720 and the frame height divided by 2, 4, 8 or 16, and the first level that
// fits the destination is expected. For 200 x 100, level 1 would be 180 x 120 and is too tall, so
// level 2 with 90 x 60 is used; when width alone decides, level 1 stays. An exact fit such as 180
// x 144 counts as fitting.
TEST(RthalPicture, OverlayReductionFitsTheDestination)
{
    struct Case {
        LONG width, height;
        int frameHeight;
        bool widthAlone; // family D's placement
        int level;
        RECT source;
    };
    const Case cases[] = {
        {400, 300, 480, false, 0, {0, 0, 360, 240}},
        {200, 100, 480, false, 2, {0, 0, 90, 60}}, // wide enough for level 1, too low for it
        {180, 144, 576, false, 1, {0, 0, 180, 144}},
        {45, 30, 480, false, 3, {0, 0, 45, 30}},
        {40, 300, 480, false, 7, {0, 0, 40, 300}}, // narrower than 45: the previous level, unreduced
        {200, 100, 480, true, 1, {0, 0, 180, 120}},
        {100, 300, 480, true, 2, {0, 0, 90, 60}}, // 100 wide: level 2 whatever the height
        {100, 4, 480, true, 2, {0, 0, 90, 60}},
        {800, 10, 576, true, 0, {0, 0, 360, 288}},
        {44, 700, 576, true, 7, {0, 0, 44, 576}}, // clipped to the frame's lines
    };
    for (const Case& c : cases) {
        // The level is both input and output. Starting from 7, which is no reduction level, shows
        // that the value passed in survives when nothing fits.
        int level = 7;
        RECT source{};
        OverlayReduction(c.width, c.height, c.frameHeight, c.widthAlone, level, source);
        EXPECT_EQ(level, c.level) << c.width << "x" << c.height << " alone " << c.widthAlone;
        EXPECT_EQ(source.right, c.source.right) << c.width << "x" << c.height << " alone " << c.widthAlone;
        EXPECT_EQ(source.bottom, c.source.bottom) << c.width << "x" << c.height << " alone " << c.widthAlone;
    }
}

// Bit 4 halves the width and bit 2 the height, each rounded up: 181 becomes 91 and 121 becomes 61.
// The two are independent, so 6 does both.
TEST(RthalPicture, TheQualityBitsHalveTheOverlaySource)
{
    struct Case {
        int quality;
        RECT source, halved;
    };
    const Case cases[] = {
        {6, {0, 0, 720, 480}, {0, 0, 360, 240}},
        {4, {0, 0, 181, 121}, {0, 0, 91, 121}}, // the odd column stays
        {2, {0, 0, 180, 121}, {0, 0, 180, 61}},
        {0, {0, 0, 90, 60}, {0, 0, 90, 60}},
        {1, {0, 0, 90, 60}, {0, 0, 90, 60}}, // the wide-picture bit is no quality bit
    };
    for (const Case& c : cases) {
        RECT source = c.source;
        HalveByQuality(source, c.quality);
        EXPECT_EQ(source.right, c.halved.right) << "quality " << c.quality;
        EXPECT_EQ(source.bottom, c.halved.bottom) << "quality " << c.quality;
    }
}

TEST(RthalDvAudio, SampleCountsOfEachRate)
{
    // Five NTSC frames at 48 kHz hold 1600 + 4 * 1602 = 8008 samples; the sixth entry shows the
    // pattern starting again.
    const int ntsc48[] = {1600, 1602, 1602, 1602, 1602, 1600};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(SamplesInFrame(false, 48000, n), ntsc48[n]);
    EXPECT_EQ(SamplesInFrame(true, 44100, 7), 1764);
    // The first sample of a frame must equal the sum of the counts of all frames before it,
    // otherwise the audio would gain or lose samples between frames. Running seven frames past
    // three cycles also covers the wrap from one cycle to the next.
    for (const auto& [pal, rate, cycle] : {std::tuple{false, 48000, 30}, {false, 44100, 25}, {false, 32000, 30}, {true, 32000, 1}}) {
        std::int64_t sum = 0;
        for (int n = 0; n < 3 * cycle + 7; ++n) {
            ASSERT_EQ(FirstSampleOfFrame(pal, rate, n), sum) << rate << " frame " << n;
            sum += SamplesInFrame(pal, rate, n);
        }
    }
    EXPECT_EQ(FirstSampleOfFrame(false, 44100, 25), 36788);
    EXPECT_EQ(FirstSampleOfFrame(false, 32000, 30), 32032);
}

// A frame that zrsoftdv made, with audio encoded into it.
std::vector<BYTE> BlankFrame(bool pal)
{
    // The picture is all 128, a plain grey, in a frame of 12000-byte sequences: 10 for NTSC and 12
    // for PAL. The encoder result is checked with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    const int height = pal ? 576 : 480;
    std::vector<BYTE> picture(720 * 2 * height, 128);
    const BITMAPINFOHEADER format = ZrSoftDvYuy2Header(height);
    std::vector<BYTE> frame(pal ? 144000 : 120000);
    EXPECT_NE(SoftCodecEncodeDV(&format, picture.data(), frame.data()), 0);
    return frame;
}

TEST(RthalDvAudio, InsertWritesThePacksAndExtractGivesTheSamplesBack)
{
    struct Case {
        bool pal;
        int rate;
        bool locked;
        bool dvcpro;
        BYTE packByte1; // the AAUX source pack's first data byte
    };
    // The low six bits of the expected byte are the frame's sample count above a minimum for the
    // rate: frame 1 at 48 kHz has 1602 samples, and 1602 - 1580 = 22. Locked audio clears the top
    // bit, so 0xC0 becomes 0x40.
    const Case cases[] = {
        {false, 48000, false, false, 0xC0 | 22},
        {false, 48000, true, false, 0x40 | 22},
        {true, 44100, false, true, 0xC0 | 22},
        {false, 32000, false, false, 0xC0 | 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::vector<BYTE> frame = BlankFrame(c.pal);
        DvAudioEncoder encoder(c.rate, c.pal, false, c.locked, c.dvcpro);
        const int count = SamplesInFrame(c.pal, c.rate, 1);
        std::vector<std::int16_t> samples(2 * count);
        for (int i = 0; i < count; ++i) {
            // The channels ramp in opposite directions, so swapped or shifted samples show up. At
            // 48 and 44.1 kHz the ramps run past the 16-bit range and wrap in the cast, which
            // brings in values near both limits.
            samples[2 * i] = static_cast<std::int16_t>(i * 37 - 20000);
            samples[2 * i + 1] = static_cast<std::int16_t>(-i * 29 + 9000);
        }
        EXPECT_EQ(encoder.Insert(frame.data(), 1, samples.data(), count), count * 4);
        // The first 480 bytes of a sequence are six 80-byte header blocks; after them an audio
        // block comes every 16 blocks, or 1280 bytes. The last 3 skips the block's ID, so this
        // pack starts at byte 4323.
        const BYTE* pack = frame.data() + 480 + 1280 * 3 + 3;
        EXPECT_EQ(pack[0], 0x50);
        EXPECT_EQ(pack[1], c.packByte1);
        EXPECT_EQ(pack[3], c.pal ? 0xE0 : 0xC0);
        EXPECT_EQ(pack[4], c.rate == 48000 ? 0xC0 : c.rate == 44100 ? 0xC8 : 0xD1);
        const BYTE* control = frame.data() + 480 + 1280 * 4 + 3;
        EXPECT_EQ(control[0], 0x51);
        EXPECT_EQ(control[1], c.dvcpro ? 0x3C : 0x3F);
        // The second half of the sequences is marked as such.
        const int half = c.pal ? 6 : 5;
        // Even sequences carry the source pack in audio block 3, odd ones in block 0. The second
        // half starts at sequence 5 for NTSC, which gives byte 60483, and at sequence 6 for PAL,
        // which gives byte 76323.
        const BYTE* secondHalf = frame.data() + 12000 * half + 480 + 1280 * (half % 2 ? 0 : 3) + 3;
        EXPECT_EQ(secondHalf[2] & 0x0F, 1);

        std::vector<std::int16_t> back(2 * 2000);
        int rate = 0;
        ASSERT_EQ(encoder.Extract(frame.data(), back.data(), &rate), count);
        EXPECT_EQ(rate, c.rate);
        for (int i = 0; i < 2 * count; ++i) {
            // 12-bit codes keep the sample exactly below 512 and within the
            // step of its segment above.
            const int tolerance = c.rate == 32000 ? std::max(1, std::abs(samples[i]) / 128) : 0;
            // At 32 kHz a sample of -20000 may come back up to 20000 / 128 = 156 off; at the
            // 16-bit rates the tolerance is 0 and every value must match.
            ASSERT_LE(std::abs(back[i] - samples[i]), tolerance) << "value " << i;
        }
    }
}

// Sends the sound output to a file in the test's own folder, so that a test can read back what was
// played.
class RthalWaveRing : public kova::test::KovaTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        output_ = Folders().Path("monitor.raw");
        kova::test::SendSoundToFile(output_);
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so the driver is set to the dummy one
        // here; otherwise later tests would inherit the file output.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        KovaTest::TearDown();
    }
    std::string output_;
};

TEST_F(RthalWaveRing, WritesExactlyTheSamplesQueued)
{
    WaveRingPlayer player;
    ASSERT_EQ(player.DeviceSlots(), 2);
    const WAVEFORMATEX format = MakeWaveFormat(48000, 2, 16);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.nAvgBytesPerSec, 192000u);
    // With two slots the valid indexes are 0 and 1, so 2 is refused, as are a null format and a
    // second open while the device is already open.
    EXPECT_FALSE(player.OpenDevice(2, &format, 4));
    EXPECT_FALSE(player.OpenDevice(0, nullptr, 4));
    ASSERT_TRUE(player.OpenDevice(0, &format, 4));
    EXPECT_FALSE(player.OpenDevice(0, &format, 4));

    // Twelve buffers through a ring of four, 1600 samples each; a buffer is
    // written again only once the output gave it back.
    std::vector<std::int16_t> sent;
    int submitted = 0;
    for (int b = 0; b < 12; ++b) {
        // Buffer b takes the place of buffer b - 4 in the ring, so that one must be finished
        // first. Buffers 0 to 3 need no wait, since the threshold is then -1 or lower; buffer 4
        // waits for buffer 0.
        ASSERT_TRUE(kova::test::WaitUntil([&] { return player.LastCompleted() >= b - 4; }, 10s));
        std::vector<std::int16_t> samples(3200);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(b * 1000 + static_cast<int>(i) + 1);
        // The 3200 values are 1600 stereo samples, 6400 bytes. The largest value is 11000 + 3200 =
        // 14200, so none wraps round to 0.
        ASSERT_EQ(player.WriteBuffer(b, samples.data(), 6400), 6400);
        submitted = player.SubmitBuffers(b + 1);
        ASSERT_EQ(submitted, b + 1);
        sent.insert(sent.end(), samples.begin(), samples.end());
    }
    ASSERT_EQ(submitted, 12);
    ASSERT_TRUE(kova::test::WaitUntil([&] { return player.LastCompleted() == 11; }, 10s));
    // SubmitBuffers takes and returns a count, while LastCompleted gives an index: after twelve
    // buffers they are 12 and 11. Submitting the same count again changes nothing and still
    // returns 12.
    EXPECT_EQ(player.SubmitBuffers(12), 12);
    // The device is closed before the file is read, so no more output is being added to it. Once
    // closed, submitting gives -1 and writing takes 0 bytes.
    ASSERT_TRUE(player.CloseDevice());
    EXPECT_EQ(player.SubmitBuffers(13), -1);
    EXPECT_EQ(player.WriteBuffer(0, sent.data(), 4), 0);

    // The output plays silence while no buffer is queued; the samples
    // (never 0 here) come out exactly, in order.
    const std::string written = kova::test::ReadFileBytes(output_);
    std::vector<std::int16_t> played(written.size() / 2);
    std::memcpy(played.data(), written.data(), played.size() * 2);
    // With the zeros of the silence removed, a plain comparison catches lost, repeated and
    // reordered samples alike.
    std::erase(played, 0);
    EXPECT_EQ(played, sent);
}

TEST_F(RthalWaveRing, SubmitReturnsZeroWhenEveryBufferIsQueued)
{
    // SDL's disk driver waits this many milliseconds for each block it writes, so the first two
    // buffers are still held when the third is submitted. It must be set before the device is
    // opened to take effect.
    setenv("SDL_DISKAUDIODELAY", "1000", 1);
    WaveRingPlayer player;
    const WAVEFORMATEX format = MakeWaveFormat(32000, 2, 16);
    ASSERT_TRUE(player.OpenDevice(0, &format, 2));
    std::vector<std::int16_t> samples(4000, 7);
    player.WriteBuffer(0, samples.data(), 8000);
    player.WriteBuffer(1, samples.data(), 8000);
    EXPECT_EQ(player.SubmitBuffers(2), 2);
    player.WriteBuffer(2, samples.data(), 8000);
    // Both places of the ring are taken, so the third buffer cannot be queued and the result is 0,
    // not the earlier count of 2.
    EXPECT_EQ(player.SubmitBuffers(3), 0);
    EXPECT_TRUE(player.ResetDevice());
    EXPECT_EQ(player.LastCompleted(), -1);
    EXPECT_TRUE(player.CloseDevice());
}

} // namespace

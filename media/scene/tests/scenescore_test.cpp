/*
 * Checks the scene-change score from its arithmetic up to the detector. The frames are zero except
 * for the DC terms at the sampled places, so expected scores can be worked out by hand. The rule
 * and the divisors are tested on bare numbers, the detector on short runs where a result depends
 * on the calls before it.
 */
#include "media/scenescore.h"

#include <gtest/gtest.h>

#include <vector>

using namespace media;

namespace {

// A frame whose sampled blocks all carry the same DC terms.
std::vector<BYTE> FrameWithTerms(bool pal, int y, int cr, int cb)
{
    std::vector<BYTE> frame(pal ? 144000 : 120000, 0);
    const auto put = [](BYTE* at, int term) {
        // The reverse of the reader's shift by 4: -100 becomes -1600, stored as F9 C0.
        const int raw = term * 16;
        at[0] = static_cast<BYTE>((raw >> 8) & 0xFF);
        at[1] = static_cast<BYTE>(raw & 0xFF);
    };
    for (int s = 0; s < (pal ? 12 : 10); ++s)
        for (int first : {60, 124})
            for (int b = first; b < first + 5; ++b) {
                BYTE* block = frame.data() + s * 12000 + b * 80;
                put(block + 4, y);
                put(block + 60, cr);
                put(block + 70, cb);
            }
    return frame;
}

} // namespace

TEST(SceneScore, ChangeRule)
{
    // The pairs around 74000 and 80000 test equality too: 8 x 9250 is exactly 74000, and a score
    // must be above the product.
    struct Case {
        std::int64_t score, previous;
        bool change;
    } const cases[] = {
        {320000, 319999, true},  // at the ceiling a change whatever came before
        {70000, 4000, true},     // 70000 > 16 x 4000
        {70000, 5000, false},    // 70000 < 16 x 5000
        {60000, 0, false},       // the floor is exclusive
        {60001, 0, true},
        {74000, 9249, true},     // k = 8 from 74000
        {74000, 9250, false},
        {80000, 19999, true},    // k = 4 from 80000
        {80000, 20000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSceneChange(c.score, c.previous), c.change) << c.score << " after " << c.previous;
}

TEST(SceneScore, SensitivityDivides)
{
    // 1023 and 5119 are the largest remainders the division drops without reaching 70001.
    EXPECT_EQ(SceneScore(1024 * 70000 + 1023, 1), 70000);
    EXPECT_EQ(SceneScore(3072 * 70000, 2), 70000);
    EXPECT_EQ(SceneScore(5120 * 70000 + 5119, 3), 70000);
}

TEST(SceneScore, ReadsTheSampledBlocks)
{
    for (bool pal : {false, true}) {
        const std::vector<BYTE> frame = FrameWithTerms(pal, -100, 37, -2048);
        const SceneDcTerms terms = ReadSceneDcTerms(frame.data(), pal);
        ASSERT_EQ(terms.blocks, pal ? 120 : 100);
        EXPECT_EQ(terms.y[0], -100);
        EXPECT_EQ(terms.cr[static_cast<std::size_t>(terms.blocks - 1)], 37);
        // Index 50 is the first block of the sixth sequence, and -2048 the lowest term 12 bits
        // hold.
        EXPECT_EQ(terms.cb[50], -2048);
    }
}

// The largest swing of every term sums far past 32 bits; the score stays
// positive and counts as a change.
TEST(SceneScore, LargeSumsDoNotWrap)
{
    const std::vector<BYTE> low = FrameWithTerms(true, -2048, -2048, -2048);
    const std::vector<BYTE> high = FrameWithTerms(true, 2047, 2047, 2047);
    const std::int64_t sum = SceneDifference(ReadSceneDcTerms(low.data(), true), ReadSceneDcTerms(high.data(), true));
    EXPECT_EQ(sum, 120LL * (4095LL * 4095 + 2 * 8190LL * 8190));
    EXPECT_GT(sum, 0x7FFFFFFFLL);

    // The first call scores 6912000 against the reset's values. The second scores 17686081, less
    // than four times that, and is a change only through the 320000 ceiling.
    SceneDetector detector;
    detector.Detect(low.data(), true, 1);
    EXPECT_TRUE(detector.Detect(high.data(), true, 1));
    EXPECT_EQ(detector.LastScore(), sum / 1024);
}

TEST(SceneScore, DetectorFollowsTheRun)
{
    SceneDetector detector;
    const std::vector<BYTE> grey = FrameWithTerms(false, 512, 512, 512);
    const std::vector<BYTE> other = FrameWithTerms(false, 1400, 0, 1000);
    EXPECT_FALSE(detector.Detect(grey.data(), false, 1)); // the reset's values
    EXPECT_EQ(detector.LastScore(), 0);
    // Each block adds 888² + 1024² + 976² = 2789696; 100 blocks divided by 1024 give 272431, after
    // a previous score of 0.
    EXPECT_TRUE(detector.Detect(other.data(), false, 1));
    EXPECT_FALSE(detector.Detect(other.data(), false, 1)); // the same picture
    // Without the reset the same picture would score 0 once more.
    detector.Reset();
    EXPECT_EQ(detector.LastScore(), 0);
    EXPECT_TRUE(detector.Detect(other.data(), false, 1));
}

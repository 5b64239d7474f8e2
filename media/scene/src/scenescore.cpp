/*
 * Measures how far a DV frame's sampled DC terms moved from the previous frame's and decides
 * whether that is a scene change. Detect reads the terms, compares them with those kept from the
 * last call, and hands the scaled sum to the rule together with the last score. Frames must
 * therefore arrive in order, with a Reset before an unrelated run.
 */
#include "media/scenescore.h"

namespace media {

namespace {

constexpr int kSequenceBytes = 12000;
constexpr int kBlockBytes = 80;
constexpr int kFirstBlocks[] = {60, 124};
constexpr int kYOffset = 4, kCrOffset = 60, kCbOffset = 70;

// The signed first byte and the second, shifted: the DC term with the
// block's mode and class bits.
int DcTerm(const BYTE* at)
{
    // Only the first byte carries the sign: F9 C0 gives -7 * 256 + 192 = -1600, and the shift
    // makes it -100.
    return (static_cast<signed char>(at[0]) * 256 + at[1]) >> 4;
}

} // namespace

SceneDcTerms ReadSceneDcTerms(const BYTE* frame, bool pal)
{
    SceneDcTerms terms;
    const int sequences = pal ? 12 : 10;
    for (int s = 0; s < sequences; ++s)
        for (int first : kFirstBlocks)
            for (int b = first; b < first + kSceneBlocksPerSequence / 2; ++b) {
                const BYTE* block = frame + s * kSequenceBytes + b * kBlockBytes;
                const auto i = static_cast<std::size_t>(terms.blocks++);
                terms.y[i] = DcTerm(block + kYOffset);
                terms.cr[i] = DcTerm(block + kCrOffset);
                terms.cb[i] = DcTerm(block + kCbOffset);
            }
    return terms;
}

std::int64_t SceneDifference(const SceneDcTerms& previous, const SceneDcTerms& current)
{
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(current.blocks); ++i) {
        const std::int64_t y = current.y[i] - previous.y[i];
        const std::int64_t cr = 2 * (current.cr[i] - previous.cr[i]);
        const std::int64_t cb = 2 * (current.cb[i] - previous.cb[i]);
        sum += y * y + cr * cr + cb * cb;
    }
    return sum;
}

std::int64_t SceneScore(std::int64_t difference, int sensitivity)
{
    const std::int64_t divisor = sensitivity == 1 ? 1024 : sensitivity == 2 ? 3072 : 5120;
    return difference / divisor;
}

bool IsSceneChange(std::int64_t score, std::int64_t previousScore)
{
    if (score <= 60000)
        return false;
    if (score >= 320000)
        return true;
    // A high previous score raises the bar, so steady motion is not taken for cuts: 100000 after
    // 30000 would have to exceed 120000.
    const std::int64_t k = score <= 73999 ? 16 : score <= 79999 ? 8 : 4;
    return score > previousScore * k;
}

void SceneDetector::Reset()
{
    previous_.blocks = kSceneMaxBlocks;
    previous_.y.fill(kSceneResetValue);
    previous_.cr.fill(kSceneResetValue);
    previous_.cb.fill(kSceneResetValue);
    // Any score above 60000 beats a previous score of 0, so the first frame after a reset can
    // itself be a change.
    previousScore_ = 0;
}

bool SceneDetector::Detect(const BYTE* frame, bool pal, int sensitivity)
{
    const SceneDcTerms current = ReadSceneDcTerms(frame, pal);
    const std::int64_t score = SceneScore(SceneDifference(previous_, current), sensitivity);
    const bool change = IsSceneChange(score, previousScore_);
    // Replaced only after the comparison, and whether or not a change was found: the next frame is
    // measured against this one.
    previous_ = current;
    previousScore_ = score;
    return change;
}

} // namespace media

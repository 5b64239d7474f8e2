// The scene-change score of a DV frame against the one before it: the DC
// terms of ten video blocks of every DIF sequence (luminance and both colour
// differences), their squared changes summed, scaled by the sensitivity, and
// the rule that turns a score and the previous score into a scene change.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <cstdint>

namespace media {

inline constexpr int kSceneBlocksPerSequence = 10;
inline constexpr int kSceneMaxBlocks = 12 * kSceneBlocksPerSequence;
// What a reset leaves in every block's previous value.
inline constexpr int kSceneResetValue = 512;

// The sampled DC terms of one frame: 100 blocks on NTSC, 120 on PAL.
struct SceneDcTerms {
    int blocks = 0;
    std::array<int, kSceneMaxBlocks> y{}, cr{}, cb{};
};

// Reads the terms from blocks 60-64 and 124-128 of each DIF sequence.
SceneDcTerms ReadSceneDcTerms(const BYTE* frame, bool pal);
// Sum over the blocks of dY^2 + (2 dCr)^2 + (2 dCb)^2, in 64 bits: 120 blocks
// of 12-bit terms reach well past what 32 bits hold.
std::int64_t SceneDifference(const SceneDcTerms& previous, const SceneDcTerms& current);
// The sum divided by 1024, 3072 or 5120 for sensitivity 1 (High), 2
// (Medium) or 3 (Low); other values count as Low.
std::int64_t SceneScore(std::int64_t difference, int sensitivity);
// A change when the score is above 60000 and either at least 320000 or
// above the previous score times 16 (up to 73999), 8 (74000-79999) or 4.
bool IsSceneChange(std::int64_t score, std::int64_t previousScore);

// The detector over a run of frames: reset, then one call per frame.
class SceneDetector {
public:
    SceneDetector() { Reset(); }
    void Reset();
    bool Detect(const BYTE* frame, bool pal, int sensitivity);
    std::int64_t LastScore() const { return previousScore_; }

private:
    SceneDcTerms previous_;
    std::int64_t previousScore_ = 0;
};

} // namespace media

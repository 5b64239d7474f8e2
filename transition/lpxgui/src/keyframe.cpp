// Key-frame progress curves: evaluation, checking and the built-in presets.
#include "keyframe.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lpxgui {

namespace {

// Time and progress are in per mille; the shape applies to the segment that starts at the key.
struct Key {
    int time, progress, shape;
};

// lastKey is an index, not a count, so ten keys give 9. Unused keys stay zero.
template <std::size_t N>
KeyFrameCurve Curve(const Key (&keys)[N])
{
    static_assert(N >= 2 && N <= KEYFRAME_MAX_KEYS);
    KeyFrameCurve c{};
    c.lastKey = static_cast<std::uint8_t>(N - 1);
    for (std::size_t i = 0; i < N; ++i)
        c.keys[i] = MakeKeyFrameKey(keys[i].time, keys[i].progress, keys[i].shape);
    return c;
}

constexpr int L = KEYFRAME_LINEAR, A = KEYFRAME_ACCELERATE, D = KEYFRAME_DECELERATE;

} // namespace

const std::array<BuiltInPreset, kBuiltInPresets> &BuiltInPresets()
{
    // In the "Bound" curves each A segment falls to the target and each D segment rebounds. In
    // "Bound 1/2 x 3" the segments last 400, 200, 200, 100, 100: each rebound takes half the time
    // and reaches a quarter of the height, 250 and then 62 below 1000. The last key's shape is not
    // used, as no segment follows it.
    static const std::array<BuiltInPreset, kBuiltInPresets> presets = {{
        {"(default)", Curve<2>({{0, 0, L}, {1000, 1000, L}})},
        {"Bound 1/2 x 5", Curve<10>({{0, 0, A}, {348, 1000, D}, {522, 750, A}, {696, 1000, D}, {783, 938, A},
                                     {870, 1000, D}, {913, 984, A}, {957, 1000, D}, {978, 996, A}, {1000, 1000, L}})},
        {"Bound 1/2 x 3",
         Curve<6>({{0, 0, A}, {400, 1000, D}, {600, 750, A}, {800, 1000, D}, {900, 938, A}, {1000, 1000, L}})},
        {"Bound 1/2 x 4", Curve<8>({{0, 0, A}, {364, 1000, D}, {545, 750, A}, {727, 1000, D}, {818, 938, A},
                                    {909, 1000, D}, {955, 984, A}, {1000, 1000, L}})},
        {"Bound 1/3 x 3",
         Curve<6>({{0, 0, A}, {529, 1000, D}, {706, 889, A}, {882, 1000, D}, {941, 988, A}, {1000, 1000, L}})},
        {"Step 1/2 x 3", Curve<8>({{0, 0, A}, {200, 400, D}, {300, 300, A}, {500, 700, D}, {600, 600, A},
                                   {800, 1000, D}, {900, 900, A}, {1000, 1000, L}})},
    }};
    return presets;
}

std::array<std::uint8_t, kCurveBytes> CurveToBytes(const KeyFrameCurve &curve)
{
    std::array<std::uint8_t, kCurveBytes> b{};
    b[0] = curve.lastKey;
    b[1] = curve.selected;
    b[2] = curve.flags;
    b[3] = curve.zero;
    for (int k = 0; k < KEYFRAME_MAX_KEYS; ++k)
        for (int i = 0; i < 4; ++i)
            b[4 + 4 * k + i] = static_cast<std::uint8_t>(curve.keys[k] >> (8 * i));
    return b;
}

// Reads kCurveBytes bytes and checks nothing, so stored data needs LpxIsValidKeyFrameCurve
// afterwards.
KeyFrameCurve CurveFromBytes(const std::uint8_t *b)
{
    KeyFrameCurve c{};
    c.lastKey = b[0];
    c.selected = b[1];
    c.flags = b[2];
    c.zero = b[3];
    for (int k = 0; k < KEYFRAME_MAX_KEYS; ++k) {
        const std::uint8_t *p = b + 4 + 4 * k;
        c.keys[k] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
    return c;
}

// The shape comes from k0 alone, and dt must not be zero. Halfway from 0 to 1000, sine and linear
// give 500, accelerate 250 and decelerate 750.
double SegmentProgress(std::uint32_t k0, std::uint32_t k1, double d, double dt)
{
    const double p0 = KeyFrameProgress(k0);
    const double dp = KeyFrameProgress(k1) - p0;
    const double f = d / dt;
    switch (KeyFrameShapeOf(k0)) {
    case KEYFRAME_SINE:
        return p0 + dp * (1 + std::sin(std::numbers::pi * f - std::numbers::pi / 2)) / 2;
    case KEYFRAME_ACCELERATE:
        return p0 + dp * f * f;
    case KEYFRAME_DECELERATE:
        return p0 + dp * (1 - ((dt - d) / dt) * ((dt - d) / dt));
    default:
        // Linear, and the shapes the editor never writes.
        return p0 + dp * f;
    }
}

} // namespace lpxgui

using namespace lpxgui;

extern "C" {

// Key times are scaled by total instead of dividing the position, so the segment search is exact
// in integers. Position 30 of 120 on a straight curve gives target 30000, dt 120000 and the result
// 0.25.
double LpxGetProgressValue(const KeyFrameCurve *curve, int position, int total)
{
    // A curve from a file may claim more keys than it has room for.
    const int last = std::clamp<int>(curve->lastKey, 1, KEYFRAME_MAX_KEYS - 1);
    // 64 bits are needed because the position is multiplied by 1000 below.
    std::int64_t n = total, p = std::clamp(position, 0, std::max(total, 0));
    // Without a length the position counts as the end, or as the start when the curve is reversed.
    if (n <= 0)
        n = p = 1;
    if (curve->flags & KEYFRAME_REVERSE)
        p = n - p;
    const std::int64_t target = p * 1000;
    int i = 0;
    // Stopping at last - 1 keeps keys[i + 1] within the curve. A position exactly on a key stays
    // in the segment that ends there.
    while (i < last - 1 && KeyFrameTime(curve->keys[i + 1]) * n < target)
        ++i;
    const std::uint32_t k0 = curve->keys[i], k1 = curve->keys[i + 1];
    const std::int64_t dt = (KeyFrameTime(k1) - KeyFrameTime(k0)) * n;
    // Equal key times leave no segment to run through: take its end.
    if (dt <= 0)
        return KeyFrameProgress(k1) * 0.001;
    const std::int64_t d = target - KeyFrameTime(k0) * n;
    return SegmentProgress(k0, k1, static_cast<double>(d), static_cast<double>(dt)) * 0.001;
}

// Key times must rise strictly from 0 to 1000, which leaves no segment of zero length. The last
// key's shape is not checked because it starts no segment, and neither is selected, which
// KeyFrameEditor limits itself.
BOOL LpxIsValidKeyFrameCurve(const KeyFrameCurve *curve)
{
    const int last = curve->lastKey;
    if (last < 1 || last >= KEYFRAME_MAX_KEYS)
        return FALSE;
    if (KeyFrameTime(curve->keys[0]) != 0 || KeyFrameTime(curve->keys[last]) != 1000)
        return FALSE;
    for (int k = 0; k <= last; ++k) {
        const std::uint32_t key = curve->keys[k];
        if (KeyFrameProgress(key) > 1000 || (key >> 24) != 0)
            return FALSE;
        if (k < last && (KeyFrameShapeOf(key) > KEYFRAME_DECELERATE ||
                         KeyFrameTime(curve->keys[k + 1]) <= KeyFrameTime(key)))
            return FALSE;
    }
    return TRUE;
}

} // extern "C"

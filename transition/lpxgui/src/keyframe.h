// Key-frame curves: the built-in presets and the byte form in which curves
// are stored.
#pragma once

#include <array>
#include <cstdint>

#include "lpxgui.h"

namespace lpxgui {

constexpr int kBuiltInPresets = 6;
constexpr int kCurveBytes = 68;

struct BuiltInPreset {
    const char *name;
    KeyFrameCurve curve;
};

// "(default)", "Bound 1/2 x 5", "Bound 1/2 x 3", "Bound 1/2 x 4",
// "Bound 1/3 x 3", "Step 1/2 x 3".
const std::array<BuiltInPreset, kBuiltInPresets> &BuiltInPresets();

// The curve's 68 bytes as stored (header bytes, then the keys little-endian).
std::array<std::uint8_t, kCurveBytes> CurveToBytes(const KeyFrameCurve &curve);
KeyFrameCurve CurveFromBytes(const std::uint8_t *bytes);

// Progress in per mille of the segment from k0 to k1 at d of dt (0 <= d <= dt).
double SegmentProgress(std::uint32_t k0, std::uint32_t k1, double d, double dt);

} // namespace lpxgui

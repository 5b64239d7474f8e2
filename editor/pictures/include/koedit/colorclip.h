// Colour clips: a solid colour or a gradation of two to four colours whose
// settings are all in its name ("%02d%01d%08X%08X%08X%08X.clr": count,
// direction, the four colours), pictured in the bin and made into DV frames
// for the timeline.
#pragma once

#include "platform/wintypes.h"

#include <string>

struct GradationStyle;
struct MyBmp;

namespace koedit {

inline constexpr COLORREF kColorClipWhite = 0x00FFFFFF;

struct ColorClipSettings {
    int count = 1; // 1 solid, 2 to 4 gradation colours
    COLORREF colors[4] = {kColorClipWhite, kColorClipWhite, kColorClipWhite, kColorClipWhite};
    int direction = 0; // 0 up, then clockwise in eighths
};

// Colours beyond the count are written as 0.
std::string FormatColorClipName(const ColorClipSettings& settings);
// False for a name that is not a colour clip's: too short, or a count
// outside 1..4 or a direction outside 0..7 (which would index past the
// colour and gradation slots). Hex digits of either case are read.
bool ParseColorClipName(const std::string& name, ColorClipSettings& settings);

// The gradation vector of a direction: 0 (0, -10), 1 (10, -10), ... 7 (-10, -10).
void DirectionToVector(int direction, int& x, int& y);
// The gradation that fills a clip of two to four colours.
GradationStyle ColorClipGradation(const ColorClipSettings& settings);
// Fills a 32-bit map with the clip's picture.
void FillColorClip(MyBmp* map, const ColorClipSettings& settings);

} // namespace koedit

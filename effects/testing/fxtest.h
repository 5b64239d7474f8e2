// What the effect tests share: a frame with a background, a title as a
// RasterElement or a YuvaImage, the context that ties them together, the
// plug-ins' own entries, and comparisons of frame lines.
#pragma once

#include "fxhost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fxtest {

constexpr int kWidth = 720, kLines = 480;

// A YUY2 frame filled with a dark grey ramp, so that every blend shows.
struct Frame {
    Frame();
    std::vector<BYTE> pixels;
    int Luma(int x, int y) const { return pixels[(static_cast<std::size_t>(y) * kWidth + x) * 2]; }
    // Bytes of line y.
    const BYTE* Line(int y) const { return pixels.data() + static_cast<std::size_t>(y) * kWidth * 2; }
};

// The lines of a field (kEffFieldOdd, kEffFieldEven, 0 all) of two frames,
// inside a box (whole YUY2 pairs of it): equal or not; left, top
// inclusive, right, bottom exclusive.
bool SameLines(const Frame& a, const Frame& b, int field, int left = 0, int top = 0, int right = kWidth,
               int bottom = kLines);

// Titles: a bright pattern of width x height with full weight, or with odd
// weights (4095) where the vector loops may round one lower.
struct Title {
    Title(int width, int height, bool oddWeights = false);
    ~Title();
    Title(const Title&) = delete;
    Title& operator=(const Title&) = delete;
    RasterElement* element;
    YuvaImage* image;
};

// A context drawing title (element or image) at (left, top) over frame.
EffectContext Context(Frame& frame, const Title& title, bool yuva, int left, int top);

// Frame number f of a title with both effects named as given, drawn with
// the manager from Begin to End around that frame alone.
void DrawWithManager(EffectContext& c, int frame);

// The plain title over the background: the still title.
Frame PlainTitle(const Title& title, bool yuva, int left, int top);

// The Effects entry of a plug-in ("effect" or "glimfx") and glimfx's switch
// between the plain and the vector loops.
EffectsEntry PluginEntry(const char* plugin);
int SetVectorLoops(bool on);

} // namespace fxtest

// Anti-aliased masks from drawing: a shape or a line of text is drawn white on
// black into a 1-bit bitmap at several times the wanted size and reduced to a
// power map whose weights are the fraction of set bits under each pixel.
#pragma once

#include <cstdint>

#include "lpxgui.h"
#include "rasterdc.h"

namespace lpxgui {

// Draws the shape at scaleX x scaleY times its size.
using MaskDrawFn = void (*)(const RasterDC *dc, int scaleX, int scaleY, void *user);

struct TextMaskRecord {
    int charWidth;
    int charHeight;
    const char *text; // UTF-8
    int length;       // bytes
    const char *faceName;
};

// The largest drawing per axis and in bytes.
constexpr int kMaskMaxSide = 16384;
constexpr int kMaskMaxBytes = 6000000;

// Bytes per line of the drawing for a mask width at scale s: a multiple of 4.
inline int MaskRowBytes(int width, int scale)
{
    return ((width * scale + 31) / 8) & ~3;
}

// The scale the mask is drawn at: 4, or 0 when a drawing that fine would be
// too large.
int MaskScale(int width, int height);

// A "PWRW" ZrBmp of width x height (the caller frees it with ZrBmpDestroy), or
// NULL when it cannot be made.
ZrBmp *MakeShapeMask(MaskDrawFn draw, int width, int height, void *user);
// The text's extent in the font (character width 0: the font's own
// proportion; no other width is drawn), or NULL.
ZrBmp *MakeTextMask(const char *faceName, int charWidth, int charHeight, const char *text);
void TextMaskDraw(const RasterDC *dc, int scaleX, int scaleY, void *record);
// Each weight: the set bits of its scale x scale block x 4096 / scale^2, for
// scales 4, 8 and 16; blocks from column 0, line 0.
void MonoToPowerMap(const std::uint8_t *bits, int rowBytes, int scale, int width, int height, MyBmp *mask);

} // namespace lpxgui

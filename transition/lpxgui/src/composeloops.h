// Inner loops of ZrBmpCompose and ZrBmpComposeColor, one line at a time.
// The plain loops do the exact integer mix; the vector loops weight each
// term by itself in 16-bit fixed point, so a channel may differ by one.
#pragma once

#include <cstdint>

#include "lpxgui.h"

namespace lpxgui {

using ComposeLineFn = void (*)(const std::uint8_t *first, const std::uint8_t *second, std::uint8_t *dst,
                               const WORD *power, int width);
using BandLineFn = void (*)(const std::uint8_t *first, const std::uint8_t *second, std::uint8_t *dst,
                            const WORD *inner, const WORD *outer, int width, DWORD colour);
using FillLineFn = void (*)(const std::uint8_t *second, std::uint8_t *dst, const WORD *power, int width,
                            DWORD colour);

struct ComposeLoopSet {
    ComposeLineFn rgb32, yuy2;
};

struct ColorLoopSet {
    BandLineFn bandRgb32, bandYuy2;
    FillLineFn fillRgb32, fillYuy2;
};

extern const ComposeLoopSet kPlainCompose;
extern const ColorLoopSet kPlainColor;
// Built where the processor has a vector unit (kVectorLoopsBuilt).
extern const bool kVectorLoopsBuilt;
extern const ComposeLoopSet kVectorCompose;
extern const ColorLoopSet kVectorColor;          // level 1
extern const ColorLoopSet kVectorColorPrefetch;  // levels 2 and 3

} // namespace lpxgui

// Inner loops of compose and borders, one line at a time. The plain loops do
// the exact integer blend; the vector loops weight each term by itself at
// 1/4096 precision (16-bit fixed-point products), so they may come out lower.
#pragma once

#include <cstdint>

#include "zrcommon.h"

namespace zrcommon {

// A border colour in the destination's byte order: B, G, R, x for 32-bit
// pixels, Y, U, Y, V for a YUY2 pair.
struct LoopColour {
    std::uint8_t c[4];
};

using ComposeLineFn = void (*)(const std::uint8_t *first, const std::uint8_t *second, std::uint8_t *dst,
                               const WORD *power, int width);
using BorderLineFn = void (*)(const std::uint8_t *first, const std::uint8_t *second, std::uint8_t *dst,
                              const WORD *inner, const WORD *outer, int width, LoopColour colour);
using AddBorderLineFn = void (*)(std::uint8_t *pixels, const WORD *power, int width, LoopColour colour);

// One set of inner loops. The YUY2 add-border loop is plain in every set.
struct ComposeLoops {
    ComposeLineFn composeRgbq, composeYuy2;
    BorderLineFn borderRgbq, borderYuy2;
    AddBorderLineFn addBorderRgbq, addBorderYuy2;
};

extern const ComposeLoops kPlainComposeLoops;
extern const ComposeLoops kVectorComposeLoops;
// Built on x86-64 only; kWideLoopsBuilt says whether it exists.
extern const ComposeLoops kWideComposeLoops;
extern const bool kWideLoopsBuilt;

// The plain loops.
void ComposeRgbqPlain(const std::uint8_t *, const std::uint8_t *, std::uint8_t *, const WORD *, int);
void ComposeYuy2Plain(const std::uint8_t *, const std::uint8_t *, std::uint8_t *, const WORD *, int);
void BorderRgbqPlain(const std::uint8_t *, const std::uint8_t *, std::uint8_t *, const WORD *, const WORD *, int,
                     LoopColour);
void BorderYuy2Plain(const std::uint8_t *, const std::uint8_t *, std::uint8_t *, const WORD *, const WORD *, int,
                     LoopColour);
void AddBorderRgbqPlain(std::uint8_t *, const WORD *, int, LoopColour);
void AddBorderYuy2Plain(std::uint8_t *, const WORD *, int, LoopColour);

} // namespace zrcommon

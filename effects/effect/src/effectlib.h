// The basic effects library: 22 effects that compute where and how much of
// the title the effect manager draws. Each family draws one field per call.
#pragma once

#include "fxkit.h"

namespace effectlib {

// One pixel in 16.16 positions.
inline constexpr std::int64_t kOne = 65536;

// The title and its size: the element's power map or the image's own.
struct Title {
    const RasterElement* element; // whole-frame drawing
    const YuvaImage* image;       // field drawing
    std::int32_t width, height;
};

Title TitleOf(const EffectContext& c);

// For a YuvaImage title: the title's left edge moved so that the image's
// first column falls on an even frame pixel; titleLeft for an element.
std::int32_t AlignedLeft(const EffectContext& c, const Title& t);

// Draws one field (kEffFieldOdd or kEffFieldEven) of the phase.
using FieldDrawer = void (*)(int index, const EffectContext& c, const Title& t, const fxkit::Phase& p,
                             std::int32_t field);

void DrawCutMix(int index, const EffectContext& c, const Title& t, const fxkit::Phase& p, std::int32_t field);
void DrawSlide(int index, const EffectContext& c, const Title& t, const fxkit::Phase& p, std::int32_t field);
void DrawWipe(int index, const EffectContext& c, const Title& t, const fxkit::Phase& p, std::int32_t field);

// Selectors 35 and 45 of the slides that adjust their phase: 1 when changed.
int AdjustDuration(int index, EffectContext& c, bool in);

// The title drawn unmoved at the title's origin with an opacity.
void DrawPlain(const EffectContext& c, const Title& t, std::int32_t opacity, std::int32_t field);

} // namespace effectlib

// The field render pair's blend job: the upper picture over the output
// picture, one field per thread, weighted by the field's opacity and, where
// the upper has one, by its alpha plane (one 16-bit weight per pixel,
// 0 transparent to 4096 opaque).
#pragma once

#include "rtobject.h"

#include <array>

// The alpha routines of the processor: the MMX set weighs both pictures
// and truncates; the set of the SSE integer extensions adds a floored
// difference and rounds the pair's average alpha up.
enum class RtBlendVariant { kMmx, kSse };

struct RtBlendJob {
    BYTE* output;
    const BYTE* upper;
    LONG width;
    LONG height;
    std::array<WORD, 2> opacity; // the even lines' field, the odd lines'
    const WORD* alpha;           // none: the opacity alone
    RtRect rect;                 // with alpha: the part processed
    RtBlendVariant variant;
};

void BlendField(const RtBlendJob& job, int field);
// The processor's variant, chosen from its capabilities.
RtBlendVariant ProcessorBlendVariant(const RtCpuCaps& caps);

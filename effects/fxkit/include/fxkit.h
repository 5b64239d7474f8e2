// What both effect plug-ins share: the progress rule of a phase, the 16.16
// helper muldiv16, the frame header of the drawing services, the text
// selectors and the table of per-effect callbacks behind `Effects`.
#pragma once

#include "fxhost.h"

#include <array>
#include <cstdint>
#include <utility>

namespace fxkit {

// A phase's place: N frames, frame k of them, drawn at field step 2k + 1
// (field 2) or 2k + 2 (field 1) of 2N.
struct Phase {
    bool in;
    std::int32_t N;
    std::int32_t k;
};

// False when the phase has no frame left to draw at currentFrame (or the
// context's durations put the frame outside the phase).
bool PhaseOf(const EffectContext& c, bool in, Phase& phase);

inline std::int32_t FieldStep(const Phase& p, std::int32_t field)
{
    return field == kEffFieldOdd ? 2 * p.k + 1 : 2 * p.k + 2;
}

// The 16.16 value of a * b / n, the fraction being the remainder scaled by
// 65537 / n. Computed in 64 bits, so sizes and step counts of 65536 and more
// no longer wrap; below that it gives the 16-bit operands' results. 0 for n 0.
std::int64_t muldiv16(std::int64_t a, std::int64_t b, std::int64_t n);

// A 16.16 value as the 32-bit argument of a drawing service, held in range.
std::int32_t Fixed(std::int64_t value);

// The destination frame of the context as a drawing service's header.
MyBmp FrameHeader(const EffectContext& c, std::int32_t field);

// The drawing selectors: which phase, whole frame or which field.
struct Drawing {
    bool in;
    bool whole;         // 31, 41: a RasterElement title, field 2 then field 1
    std::int32_t field; // 33, 43: kEffFieldOdd; 34, 44: kEffFieldEven; whole: 0
};

// False for any other selector.
bool DrawingOf(unsigned selector, Drawing& drawing);

// True when the context's title is of the kind the drawing selector draws.
bool TitleFits(const EffectContext* c, const Drawing& drawing);

// An effect's texts.
struct Texts {
    const char* name;
    const char* group;
    const char* description;
};

// Selectors 1, 2 and 3 (the description copied into buffer, at most 255
// bytes): 1 after storing; -1 for any other selector.
int AnswerText(unsigned selector, void* argument, const Texts& texts, char (&buffer)[256]);

// One callback per effect index, each calling dispatch with its index.
using Dispatch = int (*)(int index, unsigned selector, void* argument);

template <Dispatch D, std::size_t... I>
constexpr std::array<EffectCallback, sizeof...(I)> MakeCallbacks(std::index_sequence<I...>)
{
    return {[](unsigned selector, void* argument) { return D(static_cast<int>(I), selector, argument); }...};
}

} // namespace fxkit

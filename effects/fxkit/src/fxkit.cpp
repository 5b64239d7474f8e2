/*
 * Turns a host call into what an effect needs to draw: a selector becomes a phase and a field, the
 * current frame a place in that phase, and sizes become 16.16 values. TitleFits accepts a null
 * context but PhaseOf takes a reference, so TitleFits has to come first. No state is kept here;
 * the description buffer is the caller's.
 */
#include "fxkit.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace fxkit {

bool PhaseOf(const EffectContext& c, bool in, Phase& phase)
{
    phase.in = in;
    phase.N = in ? c.inDuration : c.outDuration;
    // The out phase counts from its own first frame: length 20, out 5 and current frame 16 give k
    // = 16 - 15 = 1.
    phase.k = in ? c.currentFrame : c.currentFrame - (c.titleLength - c.outDuration);
    const bool left = in ? c.currentFrame < c.inDuration : c.currentFrame < c.titleLength;
    return left && phase.N > 0 && phase.k >= 0 && phase.k < phase.N;
}

std::int64_t muldiv16(std::int64_t a, std::int64_t b, std::int64_t n)
{
    if (n == 0)
        return 0;
    const std::int64_t p = a * b;
    const std::int64_t q = p / n, r = p % n;
    // For 620 * 1 / 60, q is 10 and r is 20; 20 * 65537 / 60 truncates to 21845.
    return q * 65536 + (r * 65537) / n;
}

std::int32_t Fixed(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

MyBmp FrameHeader(const EffectContext& c, std::int32_t field)
{
    return MyBmp{c.frameWidth, c.frameHeight, c.frameStride, 16, c.framePixels, nullptr, FOURCC_YUY2, field};
}

bool DrawingOf(unsigned selector, Drawing& drawing)
{
    switch (selector) {
    case kEffInFrame:
    case kEffOutFrame:
        drawing = {selector == kEffInFrame, true, 0};
        return true;
    case kEffInOdd:
    case kEffOutOdd:
        drawing = {selector == kEffInOdd, false, kEffFieldOdd};
        return true;
    case kEffInEven:
    case kEffOutEven:
        drawing = {selector == kEffInEven, false, kEffFieldEven};
        return true;
    default:
        return false;
    }
}

bool TitleFits(const EffectContext* c, const Drawing& drawing)
{
    return c && c->title && c->framePixels && (c->titleKind == kEffTitleYuva) != drawing.whole;
}

int AnswerText(unsigned selector, void* argument, const Texts& texts, char (&buffer)[256])
{
    auto** out = static_cast<const char**>(argument);
    switch (selector) {
    case kEffName:
        if (out)
            *out = texts.name;
        return 1;
    case kEffGroup:
        if (out)
            *out = texts.group;
        return 1;
    case kEffDescription:
        std::strncpy(buffer, texts.description, sizeof buffer - 1);
        // strncpy writes no terminator when the text fills all 255 bytes.
        buffer[sizeof buffer - 1] = '\0';
        if (out)
            *out = buffer;
        return 1;
    default:
        return -1;
    }
}

} // namespace fxkit

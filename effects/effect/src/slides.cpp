// The slides. "A" and dissolve slides move the title from outside the frame
// to its place (in) or beyond the frame's edge (out); "B" slides move it by
// an offset and show only what lies inside its own rectangle. Five of them
// adjust their phase to a whole, even number of pixels per field.
#include "effectlib.h"

namespace effectlib {
namespace {

using fxkit::Fixed;
using fxkit::muldiv16;

enum Direction { kLeft, kRight, kUp, kDown };

Direction DirectionOf(int index)
{
    return static_cast<Direction>((index - 2) % 4);
}

bool Horizontal(Direction d)
{
    return d == kLeft || d == kRight;
}

// "A" and dissolve slides (2 to 5, 10 to 13): the moving coordinate, 16.16.
std::int64_t PathA(Direction d, const EffectContext& c, const Title& t, std::int32_t x, bool in, std::int32_t s,
                   std::int32_t steps)
{
    const std::int64_t W = c.frameWidth, H = c.frameHeight, y = c.titleTop;
    std::int64_t from = 0, to = 0;
    switch (d) {
    case kLeft:
        from = in ? W : x, to = in ? x : -std::int64_t{t.width};
        break;
    case kRight:
        from = in ? -std::int64_t{t.width} : x, to = in ? x : W;
        break;
    case kUp:
        from = in ? H : y, to = in ? y : -std::int64_t{t.height};
        break;
    case kDown:
        from = in ? -std::int64_t{t.height} : y, to = in ? y : H;
        break;
    }
    const std::int64_t travel = muldiv16(to > from ? to - from : from - to, s, steps);
    return from * kOne + (to > from ? travel : -travel);
}

void DrawA(int index, const EffectContext& c, const Title& t, const fxkit::Phase& p, std::int32_t field)
{
    const Direction d = DirectionOf(index);
    const std::int32_t s = fxkit::FieldStep(p, field), steps = 2 * p.N;
    const std::int32_t x = AlignedLeft(c, t);
    const std::int64_t moving = PathA(d, c, t, x, p.in, s, steps);
    const std::int64_t x16 = Horizontal(d) ? moving : x * kOne;
    const std::int64_t y16 = Horizontal(d) ? c.titleTop * kOne : moving;
    std::int32_t opacity = 4096;
    if (index >= 10) {
        const std::int64_t shown = std::int64_t{s} * 4096 / steps;
        opacity = static_cast<std::int32_t>(p.in ? shown : 4096 - shown);
    }
    MyBmp frame = fxkit::FrameHeader(c, field);
    if (t.element)
        EffSlideCalculate(&frame, t.element, Fixed(x16), Fixed(y16), opacity);
    else
        EffSlideCalculateField(&frame, t.image, Fixed(x16), Fixed(y16), opacity);
}

// "B" slides (6 to 9): offset along the axis from the title's place, 16.16.
std::int64_t OffsetB(Direction d, std::int64_t size, std::int64_t e, bool in)
{
    const bool forward = d == kRight || d == kDown;
    if (in)
        return forward ? -size * kOne + e : size * kOne - e;
    return forward ? e : -e;
}

void DrawB(int index, const EffectContext& c, const Title& t, const fxkit::Phase& p, std::int32_t field)
{
    const Direction d = DirectionOf(index);
    const bool horizontal = Horizontal(d);
    const std::int64_t size = horizontal ? t.width : t.height;
    const std::int64_t e = muldiv16(size, fxkit::FieldStep(p, field), 2 * p.N);
    const std::int64_t offset = OffsetB(d, size, e, p.in);
    const std::int32_t x = AlignedLeft(c, t);
    const std::int64_t x16 = x * kOne + (horizontal ? offset : 0);
    const std::int64_t y16 = c.titleTop * kOne + (horizontal ? 0 : offset);
    MyBmp frame = fxkit::FrameHeader(c, field);
    if (t.element) {
        // The part of the title inside its rectangle, in the title's own coordinates.
        const std::int64_t from = std::max<std::int64_t>(0, -offset);
        const std::int64_t to = std::min<std::int64_t>(size * kOne, size * kOne - offset);
        const std::int64_t across = (horizontal ? t.height : t.width) * kOne;
        if (horizontal)
            EffWipeCalculate(&frame, t.element, Fixed(x16), Fixed(y16), Fixed(from), 0, Fixed(to), Fixed(across), 4096);
        else
            EffWipeCalculate(&frame, t.element, Fixed(x16), Fixed(y16), 0, Fixed(from), Fixed(across), Fixed(to), 4096);
        return;
    }
    const std::int32_t left = (c.titleLeft + t.image->x + 1) & ~1, top = c.titleTop + t.image->y;
    EffSlideCalculateClipField(&frame, t.image, Fixed(x16), Fixed(y16), 4096, left, top, left + t.width,
                               top + t.height);
}

std::int64_t Even(std::int64_t size)
{
    return (size + 1) & ~std::int64_t{1};
}

// The distance the phase's duration is fitted to.
std::int64_t AdjustDistance(int index, const EffectContext& c, const Title& t, bool in)
{
    const std::int64_t W = c.frameWidth, H = c.frameHeight, x = c.titleLeft, y = c.titleTop;
    switch (index) {
    case 2: {
        // The out phase reads the colour map's width, the same for a full element.
        const std::int64_t width = t.element && t.element->colour ? t.element->colour->width : t.width;
        return in ? W - x : x + Even(width);
    }
    case 3:
        return in ? x + Even(t.width) : W - x;
    case 4:
        return in ? H - y : y + Even(t.height);
    case 5:
        return in ? y + Even(t.height) : H - y;
    default:
        return Even(t.width);
    }
}

} // namespace

void DrawSlide(int index, const EffectContext& c, const Title& t, const fxkit::Phase& p, std::int32_t field)
{
    if (index >= 6 && index <= 9)
        DrawB(index, c, t, p, field);
    else
        DrawA(index, c, t, p, field);
}

int AdjustDuration(int index, EffectContext& c, bool in)
{
    if (!c.title)
        return 0;
    const Title t = TitleOf(c);
    const std::int64_t N = in ? c.inDuration : c.outDuration;
    const std::int64_t D = AdjustDistance(index, c, t, in);
    if (N <= 1 || D < 3 * N)
        return 0;
    std::int64_t step = (D + 2 * N - 1) / (2 * N);
    step = (step + 1) & ~std::int64_t{1};
    const std::int64_t fitted = (D + 2 * step - 1) / (2 * step);
    if (fitted == N)
        return 0;
    if (in) {
        c.inDuration = static_cast<std::int32_t>(fitted);
    } else {
        c.titleLength += static_cast<std::int32_t>(fitted - N);
        c.outDuration = static_cast<std::int32_t>(fitted);
    }
    return 1;
}

} // namespace effectlib

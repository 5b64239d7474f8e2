// The wipes: an edge sweeps across the title's rectangle from one side, from
// both sides to the centre or from the centre outwards; the title stays. A
// whole-frame title is cut to a 16.16 rectangle; a field-wise title is drawn
// in whole pixels with one soft column or line at each moving edge.
#include "effectlib.h"

namespace effectlib {
namespace {

using fxkit::Fixed;
using fxkit::muldiv16;

enum Kind { kBackward, kForward, kToCenter, kToOutside };

struct Sweep {
    bool horizontal;
    Kind kind;
};

Sweep SweepOf(int index)
{
    switch (index) {
    case 14:
        return {true, kBackward};
    case 15:
        return {true, kForward};
    case 16:
        return {false, kBackward};
    case 17:
        return {false, kForward};
    case 18:
        return {true, kToCenter};
    case 19:
        return {true, kToOutside};
    case 20:
        return {false, kToCenter};
    default:
        return {false, kToOutside};
    }
}

// An interval of the swept axis [from, to) and its opacity.
struct Span {
    std::int64_t from, to;
    std::int32_t opacity;
};

// Up to four spans; the unused ones are empty.
struct Spans {
    Span span[4];
    int count = 0;
    void Add(std::int64_t from, std::int64_t to, std::int32_t opacity = 4096)
    {
        if (to > from && opacity > 0)
            span[count++] = {from, to, opacity};
    }
};

// Whole frame: the visible part in 16.16 title coordinates.
Spans WholeSpans(const Sweep& w, std::int64_t size, bool in, std::int32_t s, std::int32_t N)
{
    const std::int64_t all = size * kOne, half = size * 32768;
    const bool twoSided = w.kind == kToCenter || w.kind == kToOutside;
    const std::int64_t d = muldiv16(size, s, twoSided ? 4 * std::int64_t{N} : 2 * std::int64_t{N});
    Spans out;
    switch (w.kind) {
    case kBackward:
        in ? out.Add(all - d, all) : out.Add(0, all - d);
        break;
    case kForward:
        in ? out.Add(0, d) : out.Add(d, all);
        break;
    case kToCenter:
        if (in) {
            out.Add(0, d);
            out.Add(all - d, all);
        } else {
            out.Add(d, all - d);
        }
        break;
    case kToOutside:
        if (in) {
            out.Add(half - d, half + d);
        } else {
            out.Add(0, half - d);
            out.Add(half + d, all);
        }
        break;
    }
    return out;
}

// Field drawing: whole pixels from S (columns or lines) of the title's
// rectangle, Z its centre, with soft edge pixels.
Spans FieldSpans(const Sweep& w, std::int64_t S, std::int64_t size, bool in, std::int32_t s, std::int32_t N)
{
    const bool twoSided = w.kind == kToCenter || w.kind == kToOutside;
    const std::int64_t u = w.kind == kBackward ? 2 * std::int64_t{N} - s : s;
    const std::int64_t b = muldiv16(size, u, twoSided ? 4 * std::int64_t{N} : 2 * std::int64_t{N});
    const std::int64_t o = b >> 16, f = b & 0xFFFF, up = o + (f != 0);
    const std::int32_t front = static_cast<std::int32_t>(f / 16), back = static_cast<std::int32_t>((65536 - f) / 16);
    const std::int64_t Z = S + size / 2;
    // The edge pixel at p, drawn only when the edge cuts it.
    Spans out;
    auto edge = [&](std::int64_t p, std::int32_t opacity) {
        if (f != 0)
            out.Add(p, p + 1, opacity);
    };
    // Backward in and forward out show the far part; the others the near part.
    const bool farPart = (w.kind == kBackward) == in;
    switch (w.kind) {
    case kBackward:
    case kForward:
        if (farPart) {
            edge(S + o, back);
            out.Add(S + up, S + size);
        } else {
            out.Add(S, S + o);
            edge(S + o, front);
        }
        break;
    case kToCenter:
        if (in) {
            out.Add(S, S + o);
            out.Add(S + size - o, S + size);
            edge(S + o, front);
            edge(S + size - o - 1, front);
        } else {
            edge(S + o, back);
            edge(S + size - o - 1, back);
            out.Add(S + up, S + size - up);
        }
        break;
    case kToOutside:
        if (in) {
            out.Add(Z - o, Z + o);
            edge(Z - o - 1, front);
            edge(Z + o, front);
        } else {
            edge(Z - o - 1, back);
            edge(Z + o, back);
            out.Add(S, Z - up);
            out.Add(Z + up, S + size);
        }
        break;
    }
    return out;
}

} // namespace

void DrawWipe(int index, const EffectContext& c, const Title& t, const fxkit::Phase& p, std::int32_t field)
{
    const Sweep w = SweepOf(index);
    const std::int64_t size = w.horizontal ? t.width : t.height;
    const std::int32_t s = fxkit::FieldStep(p, field);
    MyBmp frame = fxkit::FrameHeader(c, field);
    if (t.element) {
        const Spans spans = WholeSpans(w, size, p.in, s, p.N);
        const std::int32_t across = Fixed((w.horizontal ? t.height : t.width) * kOne);
        for (int i = 0; i < spans.count; ++i) {
            const Span& v = spans.span[i];
            if (w.horizontal)
                EffWipeCalculate(&frame, t.element, Fixed(c.titleLeft * kOne), Fixed(c.titleTop * kOne),
                                 Fixed(v.from), 0, Fixed(v.to), across, 4096);
            else
                EffWipeCalculate(&frame, t.element, Fixed(c.titleLeft * kOne), Fixed(c.titleTop * kOne), 0,
                                 Fixed(v.from), across, Fixed(v.to), 4096);
        }
        return;
    }
    const std::int32_t x = AlignedLeft(c, t);
    const std::int32_t left = x + t.image->x, top = c.titleTop + t.image->y;
    const Spans spans = FieldSpans(w, w.horizontal ? left : top, size, p.in, s, p.N);
    for (int i = 0; i < spans.count; ++i) {
        const Span& v = spans.span[i];
        if (w.horizontal)
            EffWipeCalculateField(&frame, t.image, x, c.titleTop, Fixed(v.from), top, Fixed(v.to), top + t.height,
                                  v.opacity);
        else
            EffWipeCalculateField(&frame, t.image, x, c.titleTop, left, Fixed(v.from), left + t.width, Fixed(v.to),
                                  v.opacity);
    }
}

} // namespace effectlib

// Laser: the title is built up column by column (or line by line) during the
// in phase and taken down during the out phase, while its current edge is
// stretched to the frame's border on the laser's side.
#include "glimfx.h"

#include <algorithm>
#include <cstring>

namespace glimfx {
namespace {

// The field's share of the extent S: S * step / 2N.
std::int64_t Share(std::int64_t S, const fxkit::Phase& p, std::int32_t field)
{
    // With S = 100, N = 10 and a step of 5 this gives 500 / 20 = 25; the product is 64-bit and the
    // division drops the fraction.
    return S * fxkit::FieldStep(p, field) / (2 * std::int64_t{p.N});
}

struct MapPair {
    MyBmp* power;
    MyBmp* colour;
    ~MapPair()
    {
        // Both maps are freed on every way out of DrawFrame, also when one of them is null. The
        // pair owns them, so it must not be copied.
        FreeImage(power);
        FreeImage(colour);
    }
};

// Copies pixel count pixels from src column from to dst column to, or
// repeats src's pixel from when repeat is set, in both maps alike.
void CopyPixels(const MyBmp& dst, std::int32_t dstLine, std::int32_t to, const MyBmp& src, std::int32_t srcLine,
                std::int32_t from, std::int32_t count, bool repeat)
{
    // Source and destination must have the same pixel size, as dst's is used for both; this holds
    // because DrawFrame allocates each map with its source's bitsPerPixel.
    const std::int32_t bytes = dst.bitsPerPixel / 8;
    BYTE* out = dst.pixels + static_cast<std::ptrdiff_t>(dstLine) * dst.stride + to * bytes;
    const BYTE* in = src.pixels + static_cast<std::ptrdiff_t>(srcLine) * src.stride + from * bytes;
    if (!repeat) {
        std::memcpy(out, in, static_cast<std::size_t>(count) * bytes);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i)
        std::memcpy(out + i * bytes, in, bytes);
}

// Line i of the streaked maps for the field's revealed count n.
void FillLine(Direction d, const RasterElement& e, const MapPair& m, std::int32_t i, std::int32_t n, std::int32_t F)
{
    // n must be at least 1, as n - 1 and w - n name source pixels; DrawFrame skips smaller counts.
    const std::int32_t w = e.power->width, H = e.power->height;
    const std::pair<const MyBmp*, MyBmp*> maps[] = {{e.power, m.power}, {e.colour, m.colour}};
    for (const auto& [src, dst] : maps) {
        switch (d) {
        case kRight:
            CopyPixels(*dst, i, 0, *src, i, 0, n, false);
            CopyPixels(*dst, i, n, *src, i, n - 1, F - n, true);
            break;
        case kLeft:
            // Mirrored, with the title's right edge at F: for w = 6, F = 10 and n = 4, source
            // column 2 fills 0 to 5, then columns 2 to 5 land on 6 to 9.
            CopyPixels(*dst, i, 0, *src, i, w - n, F - n, true);
            CopyPixels(*dst, i, F - n, *src, i, w - n, n, false);
            break;
        case kDown:
            CopyPixels(*dst, i, 0, *src, i < n ? i : n - 1, 0, w, false);
            break;
        case kUp:
            CopyPixels(*dst, i, 0, *src, i < F - n ? H - n : H - F + i, 0, w, false);
            break;
        }
    }
}

void DrawFrame(Direction d, const EffectContext& c, const fxkit::Phase& p)
{
    const auto& e = *static_cast<const RasterElement*>(c.title);
    if (!e.power || !e.colour || !e.power->pixels || !e.colour->pixels)
        return;
    const std::int32_t w = e.power->width, H = e.power->height;
    if (w <= 0 || H <= 0 || e.colour->width < w || e.colour->height < H)
        return;
    const bool horizontal = Horizontal(d);
    const std::int64_t S = horizontal ? w : H;
    // F runs from the title's fixed edge to the frame's border on the laser's side. For kLeft, a
    // title at 100 that is 200 wide gives 300.
    const std::int64_t F64 = d == kRight  ? std::int64_t{c.frameWidth} - c.titleLeft - e.x
                             : d == kLeft ? std::int64_t{c.titleLeft} + w
                             : d == kDown ? std::int64_t{c.frameHeight} - c.titleTop - e.y
                                          : std::int64_t{c.titleTop} + H;
    if (F64 <= 0 || F64 > 32767)
        return;
    const auto F = static_cast<std::int32_t>(F64);
    std::int32_t n[2];
    for (std::int32_t field : {kEffFieldOdd, kEffFieldEven}) {
        const std::int64_t X = Share(S, p, field);
        // The fields are 1 and 2, so field - 1 indexes n. The in phase reveals X and the out phase
        // what is left of S, neither going past F.
        n[field - 1] = static_cast<std::int32_t>(std::min<std::int64_t>(p.in ? X : S - X, F));
    }
    const std::int32_t mw = horizontal ? F : w, mh = horizontal ? H : F;
    const MapPair m{AllocImage(mw, mh, e.power->bitsPerPixel, e.power->fourcc, e.power->fieldMode),
                    AllocImage(mw, mh, e.colour->bitsPerPixel, e.colour->fourcc, e.colour->fieldMode)};
    if (!m.power || !m.colour)
        return;
    // A copy of the element gets the new maps, so the title itself is not changed. Its size
    // follows the map, and shrinks when F is less than w or H.
    RasterElement streaked = e;
    streaked.power = m.power;
    streaked.colour = m.colour;
    if (horizontal)
        streaked.width += F - w;
    else
        streaked.height += F - H;
    const std::int32_t x = d == kLeft ? 0 : c.titleLeft, y = d == kUp ? 0 : c.titleTop;
    for (std::int32_t i = 0; i < mh; ++i) {
        // Neighbouring frame lines belong to different fields and so may have different counts; a
        // line with none keeps the zeros of AllocImage.
        const std::int32_t count = n[FieldOfLine(y + e.y + i) - 1];
        if (count > 0)
            FillLine(d, e, m, i, count, F);
    }
    if (!p.in) {
        EffTextCalculateEnd();
        EffTextCalculateBegin();
    }
    for (std::int32_t field : {kEffFieldOdd, kEffFieldEven})
        EffTextCalculate(&streaked, c.framePixels, c.frameStride, c.frameWidth, c.frameHeight, x, 1, y, 1, 4096,
                         field);
    if (p.in) {
        EffTextCalculateEnd();
        EffTextCalculateBegin();
    }
}

void DrawField(Direction d, const EffectContext& c, const fxkit::Phase& p, std::int32_t field)
{
    Placed placed;
    if (!PlaceImage(c, *static_cast<const YuvaImage*>(c.title), placed))
        return;
    const YuvaImage& L = placed.L;
    const std::int64_t xs = placed.xs, ys = placed.ys, xe = xs + L.width, ye = ys + L.height;
    const std::int32_t vw = L.width, vh = L.height;
    const bool horizontal = Horizontal(d);
    const std::int64_t S = horizontal ? vw : vh;
    const std::int64_t X = Share(S, p, field);
    // Kept even: the in phase rounds up, 25 to 26, and the out phase down, S = 100 and X = 25
    // giving 74. At X = S the out phase gets -2, on which the cases below return. The cap to S
    // matters for an odd S, which rounding up could pass.
    std::int64_t r = p.in ? (X + 1) & ~std::int64_t{1} : (S - X - 1) & ~std::int64_t{1};
    r = std::min(r, S);
    MyBmp frame = fxkit::FrameHeader(c, field);
    const auto x0 = static_cast<std::int32_t>(xs), y0 = static_cast<std::int32_t>(ys);
    const auto x1 = static_cast<std::int32_t>(xe), y1 = static_cast<std::int32_t>(ye);
    // The revealed part is L cut to it, drawn where it lies.
    auto reveal = [&](std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
        EffWipeCalculateField(&frame, &L, x0, y0, left, top, right, bottom, 4096);
    };
    switch (d) {
    case kRight:
        r = std::min<std::int64_t>(r, c.frameWidth - xs);
        if (r <= 0)
            return;
        reveal(x0, y0, x0 + static_cast<std::int32_t>(r), y1);
        if (r < vw)
            EffLinesCopyFieldH(&frame, &L, c.frameWidth - x0 - static_cast<std::int32_t>(r), vh,
                               x0 + static_cast<std::int32_t>(r), y0, static_cast<std::int32_t>(r) - 1, 0, 4096);
        break;
    case kLeft:
        r = std::min(r, xe);
        if (r <= 0)
            return;
        // The streak's width is rounded up to even, so it can reach into the revealed part by a
        // column: xe = 101 and r = 40 give 62, while that part starts at 61. The revealed part is
        // drawn after it.
        if (r < xe)
            EffLinesCopyFieldH(&frame, &L, static_cast<std::int32_t>((xe - r + 1) & ~std::int64_t{1}), vh, 0, y0,
                               vw - static_cast<std::int32_t>(r), 0, 4096);
        reveal(x1 - static_cast<std::int32_t>(r), y0, x1, y1);
        break;
    case kDown:
        r = std::min<std::int64_t>(r, c.frameHeight - ys);
        if (r <= 0)
            return;
        reveal(x0, y0, x1, y0 + static_cast<std::int32_t>(r));
        if (r < vh)
            EffLinesCopyFieldV(&frame, &L, vw, c.frameHeight - y0 - static_cast<std::int32_t>(r), x0,
                               y0 + static_cast<std::int32_t>(r), 0, static_cast<std::int32_t>(r) - 2, 4096);
        break;
    case kUp:
        r = std::min(r, ye);
        if (r <= 0)
            return;
        if (r < ye)
            EffLinesCopyFieldV(&frame, &L, vw, static_cast<std::int32_t>((ye - r + 1) & ~std::int64_t{1}), x0, 0, 0,
                               vh - static_cast<std::int32_t>(r), 4096);
        reveal(x0, y1 - static_cast<std::int32_t>(r), x1, y1);
        break;
    }
}

// Begin and End have nothing to do because the laser keeps no buffer between calls; DrawFrame
// allocates and frees its maps each time.
struct Family {
    static void Begin(Direction, EffectContext&, bool) {}
    static void End(Direction, EffectContext&, bool) {}
    static constexpr auto Draw = DrawByPhase<DrawFrame, DrawField>;
};

} // namespace

int Laser(Direction d, unsigned selector, void* argument)
{
    return RunPhaseSelector<Family>(d, selector, argument);
}

} // namespace glimfx

// Blur Dissolve: a field-wise title condenses out of a blur in its in phase
// and dissolves into one in its out phase, fading in over the first quarter
// of the in phase and out over the last quarter of the out phase. The blur is
// a separable recursive low-pass filter over one field's lines, two pixels
// (alpha) or one YUY2 pair (colour) at a time.
#include "glimfx.h"

#include <algorithm>
#include <cmath>

namespace glimfx {
namespace {

// Room for a radius of up to 40: a margin of 40 pixels on both sides adds 160 bytes to a line,
// plus 7 for rounding to 8, and 80 lines to the height. One size serves both planes, since YUY2
// and WORD alpha both take two bytes a pixel. Allocation and drawing must both use this function
// so that the sizes agree.
std::size_t BufferSize(const YuvaImage& image)
{
    return static_cast<std::size_t>((std::max(image.stride, 0) + 167) & ~7) *
           static_cast<std::size_t>(std::max(image.height, 0) + 80);
}

// One filter step: y + ((4 (x - y)) a) >> 16, the shift rounding down.
inline std::int32_t Step(std::int32_t y, std::int32_t x, std::int32_t a)
{
    // A coefficient of 16384 stands for 1: from 0 towards 4096 with a = 8192 gives 2048. Because
    // the shift rounds down, falling values do reach 0 (from 1 towards 0 gives 0), while a rise
    // may stop just short of its target.
    return y + ((4 * (x - y) * a) >> 16);
}

inline BYTE Saturate(std::int32_t v)
{
    return static_cast<BYTE>(std::clamp(v, 0, 255));
}

// The image to blur, B over the working buffers, and the field's lines.
struct Blur {
    const YuvaImage& L;
    std::int32_t Lbytes; // bytes of each L colour line that may be read
    YuvaImage& B;
    // Even, because the horizontal passes work in pairs of pixels and because a B line must keep
    // the parity of the L line it comes from.
    std::int32_t M;      // margin, even
    std::int32_t a, k;   // filter coefficients
    std::int32_t alpha;  // opacity, 4096 = none
    std::int32_t l0;     // L's first line of the field
    std::int32_t lines;  // L's lines of the field

    BYTE* ColourLine(std::int32_t j) const { return B.colour + static_cast<std::ptrdiff_t>(j) * B.stride; }
    WORD* AlphaLine(std::int32_t j) const
    {
        return reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(B.alpha) + static_cast<std::ptrdiff_t>(j) * B.stride);
    }
    std::int32_t Pairs() const { return (L.width + 1) / 2; }
    // M / 2 pairs on each side, which is M pixels on each side.
    std::int32_t BPairs() const { return Pairs() + M; }
    // B's i-th line of the field; L's line l0 + 2 (i - M/2) for the middle ones.
    std::int32_t BLine(std::int32_t i) const { return l0 + 2 * i; }
    // M frame lines above and below hold M / 2 lines of this field each.
    std::int32_t FieldLines() const { return lines + M; }

    // Filters a line to the right and then back to the left, so that the blur spreads evenly both
    // ways. The two lanes are separate filters over the even and the odd columns. Alpha is capped
    // at 4096 on input, which keeps the products in 32 bits and the results within a WORD.
    void AlphaRow(std::int32_t i, std::int32_t l) const
    {
        WORD* out = AlphaLine(BLine(i));
        const WORD* in = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(L.alpha) +
                                                       static_cast<std::ptrdiff_t>(l) * L.stride);
        std::fill(out, out + M, 0);
        std::int32_t y[2] = {0, 0};
        for (std::int32_t p = 0; p < Pairs(); ++p) {
            for (int lane = 0; lane < 2; ++lane) {
                const std::int32_t col = 2 * p + lane;
                y[lane] = Step(y[lane], col < L.width ? std::min<std::int32_t>(in[col], 4096) : 0, a);
                out[M + col] = static_cast<WORD>(y[lane]);
            }
        }
        for (std::int32_t p = Pairs(); p < Pairs() + M / 2; ++p) {
            for (int lane = 0; lane < 2; ++lane) {
                // Beyond the right edge the input is zero, so the step reduces to a decay by k =
                // 16384 - a.
                y[lane] = (4 * y[lane] * k) >> 16;
                out[M + 2 * p + lane] = static_cast<WORD>(y[lane]);
            }
        }
        // The state runs on from the end of the decay; this pass is what carries alpha into the
        // left margin, which was filled with zeros.
        for (std::int32_t p = BPairs() - 1; p >= 0; --p) {
            for (int lane = 0; lane < 2; ++lane) {
                y[lane] = Step(y[lane], out[2 * p + lane], a);
                out[2 * p + lane] = static_cast<WORD>(y[lane]);
            }
        }
    }

    // The four bytes of L's pair p of line l; a half pair repeats its Y0.
    void Pair(std::int32_t l, std::int32_t p, std::int32_t lanes[4]) const
    {
        const BYTE* in = L.colour + static_cast<std::ptrdiff_t>(l) * L.stride + 4 * p;
        const bool whole = 4 * p + 4 <= Lbytes;
        lanes[0] = in[0];
        lanes[1] = in[1];
        lanes[2] = whole ? in[2] : in[0];
        lanes[3] = whole ? in[3] : in[1];
    }

    // Unlike alpha, colour continues the title's edge pixels into the margins. The blurred alpha
    // makes the margins visible, and zeros there would tint the halo.
    void ColourRow(std::int32_t i, std::int32_t l) const
    {
        BYTE* out = ColourLine(BLine(i));
        std::int32_t y[4], x[4];
        Pair(l, 0, y);
        // Both luma lanes start from the first pixel, so the left margin is flat; on the right the
        // last pixel's luma fills both lanes in the same way.
        y[2] = y[0];
        for (std::int32_t p = 0; p < M / 2; ++p)
            for (int lane = 0; lane < 4; ++lane)
                out[4 * p + lane] = Saturate(y[lane]);
        for (std::int32_t p = 0; p < Pairs(); ++p) {
            Pair(l, p, x);
            for (int lane = 0; lane < 4; ++lane) {
                y[lane] = Step(y[lane], x[lane], a);
                out[2 * M + 4 * p + lane] = Saturate(y[lane]);
            }
        }
        Pair(l, Pairs() - 1, x);
        x[0] = x[2];
        for (std::int32_t p = Pairs(); p < Pairs() + M / 2; ++p) {
            for (int lane = 0; lane < 4; ++lane) {
                y[lane] = Step(y[lane], x[lane], a);
                out[2 * M + 4 * p + lane] = Saturate(y[lane]);
            }
        }
        for (std::int32_t p = BPairs() - 1; p >= 0; --p) {
            for (int lane = 0; lane < 4; ++lane) {
                y[lane] = Step(y[lane], out[4 * p + lane], a);
                out[4 * p + lane] = Saturate(y[lane]);
            }
        }
    }

    // The margin lines get no alpha but the colour of the nearest title line. With M = 4 and 10
    // lines, i = 0 and 1 repeat the first line, 2 to 11 are the title's own and 12 and 13 repeat
    // the last.
    void Horizontal() const
    {
        const std::int32_t half = M / 2;
        for (std::int32_t i = 0; i < FieldLines(); ++i) {
            const std::int32_t l = l0 + 2 * std::clamp(i - half, 0, lines - 1);
            if (i < half || i >= half + lines)
                std::fill(AlphaLine(BLine(i)), AlphaLine(BLine(i)) + 2 * BPairs(), 0);
            else
                AlphaRow(i, l);
            ColourRow(i, l);
        }
    }

    // Up from the last field line, then down from the first; the downward
    // pass of alpha applies the opacity.
    template <class Value>
    void Vertical(Value* (Blur::*line)(std::int32_t) const, std::int32_t columns, bool fade) const
    {
        const std::int32_t last = FieldLines() - 1;
        for (std::int32_t col = 0; col < columns; ++col) {
            std::int32_t y = (this->*line)(BLine(last))[col];
            for (std::int32_t i = last - 1; i >= 0; --i) {
                Value& v = (this->*line)(BLine(i))[col];
                y = Step(y, v, a);
                v = static_cast<Value>(fade ? y : Saturate(y));
            }
            for (std::int32_t i = 0; i <= last; ++i) {
                Value& v = (this->*line)(BLine(i))[col];
                y = Step(y, v, a);
                // The opacity scales only the stored value, not y; otherwise it would be applied
                // again on each line further down. For example, y = 2048 at opacity 1024 stores
                // 512.
                if (fade)
                    v = static_cast<Value>(alpha != 4096 ? (y * alpha) >> 12 : y);
                else
                    v = Saturate(y);
            }
        }
    }

    // Horizontal has to come first: it fills every line of the field in the working buffers,
    // margins included, and Vertical then reads them.
    void Run() const
    {
        Horizontal();
        Vertical<WORD>(&Blur::AlphaLine, 2 * BPairs(), true);
        Vertical<BYTE>(&Blur::ColourLine, 4 * BPairs(), false);
    }
};

void DrawField(const EffectContext& c, const fxkit::Phase& p, std::int32_t field)
{
    const auto& image = *static_cast<const YuvaImage*>(c.title);
    auto* block = static_cast<const BlurParams*>(PhaseBlock(c, p.in, sizeof(BlurParams)));
    if (!block)
        return;
    const std::size_t size = BufferSize(image);
    BYTE* colour = ScratchGet(block->colourBuffer, size);
    BYTE* alphaBuffer = ScratchGet(block->alphaBuffer, size);
    if (!colour || !alphaBuffer)
        return;
    Placed placed;
    if (!PlaceImage(c, image, placed))
        return;
    const YuvaImage& L = placed.L;
    const std::int64_t xs = placed.xs, ys = placed.ys;

    const std::int64_t T = 2 * std::int64_t{p.N};
    const std::int64_t t = fxkit::FieldStep(p, field);
    const std::int64_t shown = p.in ? t : T - t;
    // With 10 frames T is 20: step 1 of the in phase gives 16384 / 20 = 819, and step 5 reaches
    // exactly 4096. The last field of the out phase has shown = 0 and draws nothing.
    const auto alpha = static_cast<std::int32_t>(4 * shown > T ? 4096 : shown * 16384 / T);
    if (alpha <= 0)
        return;
    const std::int64_t R = std::clamp(block->radius, 0, kDefaultRadius);
    const std::int64_t gone = p.in ? T - t : t;
    // The radius shrinks with the square of the distance from the sharp end. For R = 20, T = 20
    // and gone = 10 it is 2000 / 400 = 5, and the margin, rounded up to an even number, is 6.
    const std::int64_t qNum = R * gone * gone, qDen = T * T;
    const std::int64_t rho = qNum / qDen;
    const auto M = static_cast<std::int32_t>((((qNum + qDen - 1) / qDen) + 1) & ~std::int64_t{1});
    const auto x = static_cast<std::int32_t>(xs), y = static_cast<std::int32_t>(ys);
    // Near the sharp end there is nothing to blur, and a rho of zero would divide by zero below.
    if (rho == 0 || M == 0) {
        EffTextCalculateField(&L, c.framePixels, c.frameStride, c.frameWidth, c.frameHeight, x, 1, y, 1, alpha,
                              field);
        return;
    }
    // Chosen so that an impulse fades to 1/256 after rho filter steps: rho = 8 gives a factor of
    // one half, k = 8192, and rho = 4 a quarter, k = 4096.
    const auto k = static_cast<std::int32_t>(16384 * std::pow(1.0 / 256, 1.0 / static_cast<double>(rho)));
    if (k > 16384)
        return;
    // The origin -M, -M puts the margin outside the title's rectangle, so the same x and y serve
    // as for the unblurred title. The stride depends on the full radius R and so stays the same
    // while M changes from field to field.
    YuvaImage B{-M, -M, L.width + 2 * M, L.height + 2 * M,
                static_cast<std::int32_t>((image.stride + 4 * R + 7) & ~std::int64_t{7}), 0, colour,
                reinterpret_cast<WORD*>(alphaBuffer)};
    // Picks the first title line whose frame line y + l0 is odd for kEffFieldOdd and even
    // otherwise: y = 3 gives 0 for the odd field and 1 for the even one.
    const std::int32_t l0 = field == kEffFieldOdd ? 1 - (y & 1) : (y & 1);
    if (l0 >= L.height)
        return;
    const Blur blur{L, placed.rowBytes, B, M, 16384 - k, k, alpha, l0,
                    (L.height - l0 + 1) / 2};
    blur.Run();
    // Full opacity here, because the vertical pass has already worked alpha into the buffer.
    EffTextCalculateField(&B, c.framePixels, c.frameStride, c.frameWidth, c.frameHeight, x, 1, y, 1, 4096, field);
}

} // namespace

// The begin selectors set the radius and allocate the two buffers, the drawing selectors use them
// for each field, and the end selectors release them. Drawing answers 1 even when nothing could be
// drawn; selectors outside these groups get 0.
int BlurDissolve(unsigned selector, void* argument)
{
    auto* c = static_cast<EffectContext*>(argument);
    fxkit::Drawing drawing;
    if (fxkit::DrawingOf(selector, drawing)) {
        fxkit::Phase p;
        if (!drawing.whole && fxkit::TitleFits(c, drawing) && fxkit::PhaseOf(*c, drawing.in, p))
            DrawField(*c, p, drawing.field);
        return 1;
    }
    const bool begin = selector == kEffInBegin || selector == kEffOutBegin;
    const bool end = selector == kEffInEnd || selector == kEffOutEnd;
    if (!begin && !end)
        return 0;
    auto* block = c ? static_cast<BlurParams*>(PhaseBlock(*c, selector == kEffInBegin || selector == kEffInEnd,
                                                          sizeof(BlurParams)))
                    : nullptr;
    if (!block)
        return 1;
    if (end) {
        ScratchFree(block->colourBuffer);
        ScratchFree(block->alphaBuffer);
        // Cleared so that the block no longer names buffers that have been released.
        block->colourBuffer = block->alphaBuffer = 0;
        return 1;
    }
    block->radius = kDefaultRadius;
    // Only a field-wise title is ever blurred, so other kinds get no buffers.
    if (c->titleKind == kEffTitleYuva && c->title) {
        const std::size_t size = BufferSize(*static_cast<const YuvaImage*>(c->title));
        block->colourBuffer = ScratchAlloc(size);
        block->alphaBuffer = ScratchAlloc(size);
    }
    return 1;
}

} // namespace glimfx

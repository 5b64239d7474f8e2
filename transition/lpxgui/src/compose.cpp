// ZrBmpCompose and ZrBmpComposeColor: mixing two pictures through power maps,
// with a colour band between two maps or a colour where one map is below
// 4096. Line set-up and the plain loops; the vector loops are in
// composevector.cpp.
#include "composeloops.h"
#include "cpulevel.h"
#include "zrbmpint.h"

namespace lpxgui {

namespace {

// Each channel is weighted with 4096 as one: power 0 gives the first picture unchanged and 4096
// gives the second. With a = 100, b = 200 and w = 1024, (100 * 3072 + 200 * 1024) / 4096 = 125.
// The division truncates. Only three bytes of each pixel are written, so the fourth keeps what dst
// held.
void ComposeRgb32Plain(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *p, int width)
{
    for (int i = 0; i < width; ++i, a += 4, b += 4, d += 4) {
        const int w = p[i];
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<std::uint8_t>((a[c] * (4096 - w) + b[c] * w) / 4096);
    }
}

// Luma takes the power of its own pixel. The two chroma bytes belong to both pixels, so they take
// the sum of both powers against 8192. With powers 4096 and 0, the first luma comes from b, the
// second from a, and the chroma is half of each.
void ComposeYuy2Plain(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *p, int width)
{
    // Stops at the last whole pair, so an odd last pixel is not written.
    for (int i = 0; i + 1 < width; i += 2, a += 4, b += 4, d += 4) {
        const int p0 = p[i], p1 = p[i + 1], s = p0 + p1;
        d[0] = static_cast<std::uint8_t>((a[0] * (4096 - p0) + b[0] * p0) / 4096);
        d[2] = static_cast<std::uint8_t>((a[2] * (4096 - p1) + b[2] * p1) / 4096);
        d[1] = static_cast<std::uint8_t>((a[1] * (8192 - s) + b[1] * s) / 8192);
        d[3] = static_cast<std::uint8_t>((a[3] * (8192 - s) + b[3] * s) / 8192);
    }
}

// Colour bytes in pixel order: B, G, R for 32-bit pixels; Y, U, Y, V for a pair.
std::uint8_t Rgb32Channel(DWORD colour, int c)
{
    // The lowest byte is channel 0: 0x00FF8040 gives 0x40 for c = 0, 0x80 for c = 1 and 0xFF for c
    // = 2.
    return static_cast<std::uint8_t>(colour >> (8 * c));
}

// The three weights in, 4096 - out and out - in add up to 4096, so no further scaling is needed.
// The inner power must not exceed the outer one, or the colour's weight turns negative, and the
// cast to a byte wraps instead of clamping. With in = 1024, out = 3072, b = 200, a = 100 and a
// colour byte of 40, the result is 95.
void BandRgb32Plain(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *in, const WORD *out,
                    int width, DWORD colour)
{
    for (int i = 0; i < width; ++i, a += 4, b += 4, d += 4) {
        const int pin = in[i], pout = out[i];
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<std::uint8_t>(
                (b[c] * pin + a[c] * (4096 - pout) + Rgb32Channel(colour, c) * (pout - pin) + 2048) >> 12);
    }
}

void BandYuy2Plain(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *in, const WORD *out,
                   int width, DWORD colour)
{
    // A YUY2 colour is packed with Y in bits 16 to 23, U in 8 to 15 and V in 0 to 7.
    const int yc = (colour >> 16) & 0xFF, uc = (colour >> 8) & 0xFF, vc = colour & 0xFF;
    for (int i = 0; i + 1 < width; i += 2, a += 4, b += 4, d += 4) {
        for (int k = 0; k < 2; ++k) {
            const int pin = in[i + k], pout = out[i + k], c = 2 * k;
            d[c] = static_cast<std::uint8_t>((b[c] * pin + a[c] * (4096 - pout) + yc * (pout - pin) + 2048) >> 12);
        }
        // Chroma weights are pair sums that total 8192, hence the shift by 13 and the rounding
        // half of 4096.
        const int si = in[i] + in[i + 1], so = out[i] + out[i + 1];
        d[1] = static_cast<std::uint8_t>((b[1] * si + a[1] * (8192 - so) + uc * (so - si) + 4096) >> 13);
        d[3] = static_cast<std::uint8_t>((b[3] * si + a[3] * (8192 - so) + vc * (so - si) + 4096) >> 13);
    }
}

// The colour takes whatever weight the map leaves: w = 1024, b = 200 and a colour byte of 40 give
// (204800 + 122880) / 4096 = 80. This mix truncates, while the YUY2 one below adds half before
// dividing.
void FillRgb32Plain(const std::uint8_t *b, std::uint8_t *d, const WORD *p, int width, DWORD colour)
{
    for (int i = 0; i < width; ++i, b += 4, d += 4) {
        const int w = p[i];
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<std::uint8_t>((b[c] * w + Rgb32Channel(colour, c) * (4096 - w)) / 4096);
    }
}

void FillYuy2Plain(const std::uint8_t *b, std::uint8_t *d, const WORD *p, int width, DWORD colour)
{
    const int yc = (colour >> 16) & 0xFF, uc = (colour >> 8) & 0xFF, vc = colour & 0xFF;
    for (int i = 0; i + 1 < width; i += 2, b += 4, d += 4) {
        const int p0 = p[i], p1 = p[i + 1], s = p0 + p1;
        d[0] = static_cast<std::uint8_t>((b[0] * p0 + yc * (4096 - p0) + 2048) / 4096);
        d[2] = static_cast<std::uint8_t>((b[2] * p1 + yc * (4096 - p1) + 2048) / 4096);
        d[1] = static_cast<std::uint8_t>((b[1] * s + uc * (8192 - s) + 4096) / 8192);
        d[3] = static_cast<std::uint8_t>((b[3] * s + vc * (8192 - s) + 4096) / 8192);
    }
}

enum class Layout { None, Rgb32, Yuy2 };

// Only the destination's format is looked at. The source pictures are read as if they had the same
// one, and None makes both entry points return without writing.
Layout LayoutOf(const MyBmp *dst)
{
    if (IsRgb32(dst->fourcc))
        return Layout::Rgb32;
    if (dst->fourcc == FOURCC_YUY2)
        return Layout::Yuy2;
    return Layout::None;
}

const ColorLoopSet &ColorLoopsFor(int level)
{
    // Level kCpuVector gets the loops without prefetch, and any level above it those with
    // prefetch.
    if (!kVectorLoopsBuilt || level < kCpuVector)
        return kPlainColor;
    return level == kCpuVector ? kVectorColor : kVectorColorPrefetch;
}

// The lines a call walks: from line first, step apart, count of them.
struct Walk {
    int first, step, count;
};

Walk WalkOf(const MyBmp *dst, int first, int step)
{
    if (first >= dst->height || dst->width <= 0)
        return {first, step, 0};
    return {first, step, (dst->height - first + step - 1) / step};
}

const std::uint8_t *LineOf(const MyBmp *picture, const MyBmp *dst, int y)
{
    // Pictures are read with the destination's stride.
    return picture->pixels + static_cast<std::ptrdiff_t>(y) * dst->stride;
}

} // namespace

// Both members have the same function type, so the compiler will not notice if the two entries are
// swapped.
const ComposeLoopSet kPlainCompose = {ComposeRgb32Plain, ComposeYuy2Plain};
// Holds only function addresses and is therefore set before any run-time initialisation.
// composevector.cpp copies from it while its own constants are being set up, so it has to stay
// that way.
const ColorLoopSet kPlainColor = {BandRgb32Plain, BandYuy2Plain, FillRgb32Plain, FillYuy2Plain};

} // namespace lpxgui

using namespace lpxgui;

extern "C" {

void ZrBmpCompose(MyBmp *dst, const MyBmp *second, const MyBmp *power, const MyBmp *first, DWORD flags)
{
    const Layout layout = LayoutOf(dst);
    if (layout == Layout::None)
        return;
    const ComposeLoopSet &loops =
        kVectorLoopsBuilt && CurrentCpuLevel() >= kCpuVector ? kVectorCompose : kPlainCompose;
    const ComposeLineFn fn = layout == Layout::Rgb32 ? loops.rgb32 : loops.yuy2;
    // The first line follows bit 0 whether or not every second line is taken.
    const Walk walk = WalkOf(dst, static_cast<int>(flags & ZRBMP_ODD), (flags & ZRBMP_FIELD) ? 2 : 1);
    for (int j = 0; j < walk.count; ++j) {
        const int y = walk.first + j * walk.step;
        fn(LineOf(first, dst, y), LineOf(second, dst, y), Row(dst, y), WeightRow(power, y), dst->width);
    }
}

void ZrBmpComposeColor(MyBmp *dst, const MyBmp *second, const MyBmp *innerPower, const MyBmp *outerPower,
                       DWORD colour, const MyBmp *first, DWORD flags)
{
    const Layout layout = LayoutOf(dst);
    if (layout == Layout::None)
        return;
    const ColorLoopSet &loops = ColorLoopsFor(CurrentCpuLevel());
    const FieldLines lines = LinesOf(flags);
    const Walk walk = WalkOf(dst, lines.first, lines.step);
    for (int j = 0; j < walk.count; ++j) {
        const int y = walk.first + j * walk.step;
        // Without an outer map, the colour fills in for the first picture, and first is not read
        // at all.
        if (outerPower) {
            const BandLineFn fn = layout == Layout::Rgb32 ? loops.bandRgb32 : loops.bandYuy2;
            fn(LineOf(first, dst, y), LineOf(second, dst, y), Row(dst, y), WeightRow(innerPower, y),
               WeightRow(outerPower, y), dst->width, colour);
        } else {
            // The 32-bit colour-only mix has no vector loop at any level.
            const FillLineFn fn = layout == Layout::Rgb32 ? kPlainColor.fillRgb32 : loops.fillYuy2;
            fn(LineOf(second, dst, y), Row(dst, y), WeightRow(innerPower, y), dst->width, colour);
        }
    }
}

} // extern "C"

// Compose and borders: mixing two images through power maps, set-up and the
// plain integer loops. The vector loops are in composekernels.h.
#include <algorithm>
#include <type_traits>

#include "colorconv.h"
#include "composeloops.h"
#include "cpuflag.h"
#include "pixeladdress.h"

namespace zrcommon {

// Blends two pictures through maps of 16-bit weights, where 4096 is full weight, either directly,
// with a coloured band between them, or as a border drawn over one picture. The MyBmp entry points
// give the destination to SetUpLines, which yields no lines for an unknown layout or unusable line
// range, and otherwise pass start pointers and byte skips on to a Run function. That function
// turns the skips back into line steps and calls one loop per line, taken from the set for the
// current loop level or fixed by the entry point. Border colours are put into the destination's
// byte order before a loop sees them.
void ComposeRgbqPlain(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *p, int width)
{
    for (int i = 0; i < width; ++i, a += 4, b += 4, d += 4) {
        // Weight 0 gives the first image and 4096 the second. Both products are summed before the
        // one division: a 100, b 200 and w 1024 give (100 * 3072 + 200 * 1024) / 4096 = 125.
        const int w = p[i];
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<std::uint8_t>((a[c] * (4096 - w) + b[c] * w) / 4096);
        // The fourth byte is cleared here, whereas the vector kernels blend it like the other
        // three.
        d[3] = 0;
    }
}

// Each luma byte uses its own pixel's weight, but U and V belong to both pixels and use the sum of
// the two weights, out of 8192. Weights 1024 and 3072 sum to 4096, so chroma becomes an even mix.
// The loop needs a whole pair, so an odd last pixel is not written.
void ComposeYuy2Plain(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *p, int width)
{
    for (int i = 0; i + 1 < width; i += 2, a += 4, b += 4, d += 4) {
        const int p0 = p[i], p1 = p[i + 1], s = p0 + p1;
        d[0] = static_cast<std::uint8_t>((a[0] * (4096 - p0) + b[0] * p0) / 4096);
        d[2] = static_cast<std::uint8_t>((a[2] * (4096 - p1) + b[2] * p1) / 4096);
        d[1] = static_cast<std::uint8_t>((a[1] * (8192 - s) + b[1] * s) / 4096 / 2);
        d[3] = static_cast<std::uint8_t>((a[3] * (8192 - s) + b[3] * s) / 4096 / 2);
    }
}

// The weights pin, pout - pin and 4096 - pout always add up to 4096. This needs pin <= pout at
// each pixel, or the colour's share turns negative. With pin 1024, pout 3072, a 100, b 200 and
// colour 40 the result is (40 * 2048 + 200 * 1024 + 100 * 1024) / 4096 = 95.
void BorderRgbqPlain(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *in, const WORD *out,
                     int width, LoopColour colour)
{
    for (int i = 0; i < width; ++i, a += 4, b += 4, d += 4) {
        const int pin = in[i], pout = out[i];
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<std::uint8_t>((colour.c[c] * (pout - pin) + b[c] * pin + a[c] * (4096 - pout)) / 4096);
        d[3] = colour.c[3];
    }
}

void BorderYuy2Plain(const std::uint8_t *a, const std::uint8_t *b, std::uint8_t *d, const WORD *in, const WORD *out,
                     int width, LoopColour colour)
{
    for (int i = 0; i + 1 < width; i += 2, a += 4, b += 4, d += 4) {
        for (int k = 0; k < 2; ++k) {
            // Pixel k of the pair has its luma at byte 2 * k, so c is 0 or 2.
            const int pin = in[i + k], pout = out[i + k], c = 2 * k;
            d[c] = static_cast<std::uint8_t>(((pout - pin) * colour.c[c] + (4096 - pout) * a[c] + pin * b[c]) / 4096);
        }
        // Bytes 1 and 3 are U and V, shared by the pair, so both maps are summed over it and the
        // total weight is 8192.
        const int si = in[i] + in[i + 1], so = out[i] + out[i + 1];
        for (int c = 1; c < 4; c += 2)
            d[c] = static_cast<std::uint8_t>(((so - si) * colour.c[c] + (8192 - so) * a[c] + si * b[c]) / 4096 / 2);
    }
}

// Works in place: the map weights the pixel already in d, so 0 paints pure colour and 4096 keeps
// the picture.
void AddBorderRgbqPlain(std::uint8_t *d, const WORD *p, int width, LoopColour colour)
{
    for (int i = 0; i < width; ++i, d += 4) {
        const int w = p[i];
        // A kept pixel retains all four bytes, the fourth included. Going on with a weight above
        // 4096 would make the colour's share negative.
        if (w >= 4096)
            continue;
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<std::uint8_t>((colour.c[c] * (4096 - w) + d[c] * w) / 4096);
        d[3] = colour.c[3];
    }
}

void AddBorderYuy2Plain(std::uint8_t *d, const WORD *p, int width, LoopColour colour)
{
    for (int i = 0; i + 1 < width; i += 2, d += 4) {
        const int p0 = p[i], p1 = p[i + 1], s = p0 + p1;
        // Chroma is shared, so the test is on the sum: with weights up to 4096 it reaches 8192
        // just when both pixels are kept. Weights 4096 and 0 go on, keeping the first luma,
        // replacing the second and mixing chroma half and half.
        if (s >= 8192)
            continue;
        d[0] = static_cast<std::uint8_t>((p0 * d[0] + (4096 - p0) * colour.c[0]) / 4096);
        d[2] = static_cast<std::uint8_t>((p1 * d[2] + (4096 - p1) * colour.c[2]) / 4096);
        d[1] = static_cast<std::uint8_t>((s * d[1] + (8192 - s) * colour.c[1]) / 4096 / 2);
        d[3] = static_cast<std::uint8_t>((s * d[3] + (8192 - s) * colour.c[3]) / 4096 / 2);
    }
}

// The order must follow the fields of ComposeLoops. The RGBQ and YUY2 loops of a kind have the
// same signature, so a swap would still compile.
const ComposeLoops kPlainComposeLoops = {ComposeRgbqPlain,   ComposeYuy2Plain,   BorderRgbqPlain,
                                         BorderYuy2Plain,    AddBorderRgbqPlain, AddBorderYuy2Plain};

} // namespace zrcommon

namespace {

using namespace zrcommon;

const ComposeLoops &LoopsFor(int level)
{
    switch (level) {
    case kPlainLoops:
        return kPlainComposeLoops;
    case kVectorLoops:
        return kVectorComposeLoops;
    default:
        // Also reached in builds without wide loops if such a level were set; there
        // composevector.cpp makes this set a copy of the vector one.
        return kWideComposeLoops;
    }
}

// The exported "MMX" loops run a vector level even when compose is set to plain.
const ComposeLoops &VectorLoopsNow()
{
    // Relies on the level constants rising from plain to vector to wide: plain is lifted to
    // vector, and wide stays wide.
    return LoopsFor(std::max<int>(CurrentLoopLevel(), kVectorLoops));
}

// Moves a pointer by bytes, not elements, because strides are in bytes. The conditional type keeps
// const on the byte pointer when T is const.
template <class T>
T *Advance(T *p, std::ptrdiff_t bytes)
{
    using Byte = std::conditional_t<std::is_const_v<T>, const std::uint8_t, std::uint8_t>;
    return reinterpret_cast<T *>(reinterpret_cast<Byte *>(p) + bytes);
}

enum class Layout { None, Rgbq, Yuy2 };

Layout LayoutOf(const MyBmp *dst)
{
    if (dst->fourcc == FOURCC_RGBQ || dst->fourcc == FOURCC_150Q || dst->fourcc == FOURCC_SFRQ)
        return Layout::Rgbq;
    if (dst->fourcc == FOURCC_YUY2)
        return Layout::Yuy2;
    return Layout::None;
}

// The picture's layout, and where the lines of one call start and how far
// apart they are; no lines in a layout the loops do not know.
struct LineSetup {
    Layout layout = Layout::None;
    int bpp = 0;
    // Zero tells the entry points to return before they form any pixel or map address.
    int lines = 0;
    std::ptrdiff_t imageOffset = 0; // byte offset of pixel (0, firstLine)
    int imageSkip = 0;
};

LineSetup SetUpLines(const MyBmp *dst, int lineStep, int firstLine)
{
    LineSetup s;
    s.layout = LayoutOf(dst);
    // An image of height 0 also ends here, since firstLine >= 0 is then never below the height.
    if (s.layout == Layout::None || lineStep < 1 || firstLine < 0 || firstLine >= dst->height)
        return s;
    s.bpp = s.layout == Layout::Rgbq ? 4 : 2;
    s.lines = (dst->height - firstLine + lineStep - 1) / lineStep;
    s.imageOffset = static_cast<std::ptrdiff_t>(firstLine) * dst->stride;
    // Bytes from the end of one line's pixels to the start of the next line processed. Width 100
    // at 4 bytes, stride 400 and lineStep 2 give 400; the Run functions add the 400 pixel bytes
    // back and step 800.
    s.imageSkip = dst->stride * lineStep - dst->width * s.bpp;
    return s;
}

const WORD *PowerAt(const MyBmp *map, int x, int y)
{
    return WeightAddress(map, x, y);
}

// Uses the image's width, not the map's, so a map may be wider than the picture. Each weight takes
// 2 bytes: stride 1000, width 300 and lineStep 2 give 2000 - 600 = 1400.
int PowerSkip(const MyBmp *map, int width, int lineStep)
{
    return map->stride * lineStep - width * 2;
}

// COLORREF holds red in its low byte, so the bytes are reversed to B, G, R. The top byte goes into
// the fourth place, which the mmx entry points then clear.
LoopColour RgbqColour(COLORREF colour)
{
    return {{static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
             static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 24)}};
}

LoopColour Yuy2Colour(COLORREF colour)
{
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    const auto y = static_cast<std::uint8_t>(zrcommon::ColorToY(r, g, b));
    // Luma appears twice because a YUY2 pair holds two Y bytes, and the loops index the colour by
    // the same offset as the pixel.
    return {{y, static_cast<std::uint8_t>(ColorToU(r, g, b)), y, static_cast<std::uint8_t>(ColorToV(r, g, b))}};
}

// One step serves both sources and the destination, so all three must have the same stride. A line
// count of zero or less does nothing.
void RunCompose(ComposeLineFn fn, int bpp, const void *first, const void *second, void *dst, int lineSkip,
                const WORD *power, int powerSkip, int width, int lines)
{
    auto *a = static_cast<const std::uint8_t *>(first);
    auto *b = static_cast<const std::uint8_t *>(second);
    auto *d = static_cast<std::uint8_t *>(dst);
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(width) * bpp + lineSkip;
    const std::ptrdiff_t powerStep = static_cast<std::ptrdiff_t>(width) * 2 + powerSkip;
    for (int j = 0; j < lines; ++j, a += step, b += step, d += step, power = Advance(power, powerStep))
        fn(a, b, d, power, width);
}

void RunBorder(BorderLineFn fn, int bpp, const void *first, const void *second, void *dst, int lineSkip,
               const WORD *inner, int innerSkip, const WORD *outer, int outerSkip, int width, int lines,
               LoopColour colour)
{
    auto *a = static_cast<const std::uint8_t *>(first);
    auto *b = static_cast<const std::uint8_t *>(second);
    auto *d = static_cast<std::uint8_t *>(dst);
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(width) * bpp + lineSkip;
    // Each map has its own step because the two may differ in stride.
    const std::ptrdiff_t innerStep = static_cast<std::ptrdiff_t>(width) * 2 + innerSkip;
    const std::ptrdiff_t outerStep = static_cast<std::ptrdiff_t>(width) * 2 + outerSkip;
    for (int j = 0; j < lines; ++j) {
        fn(a, b, d, inner, outer, width, colour);
        a += step;
        b += step;
        d += step;
        inner = Advance(inner, innerStep);
        outer = Advance(outer, outerStep);
    }
}

void RunAddBorder(AddBorderLineFn fn, int bpp, void *pixels, int lineSkip, const WORD *power, int powerSkip,
                  int width, int lines, LoopColour colour)
{
    auto *d = static_cast<std::uint8_t *>(pixels);
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(width) * bpp + lineSkip;
    const std::ptrdiff_t powerStep = static_cast<std::ptrdiff_t>(width) * 2 + powerSkip;
    for (int j = 0; j < lines; ++j, d += step, power = Advance(power, powerStep))
        fn(d, power, width, colour);
}

} // namespace

extern "C" {

void MyBmpCompose(const MyBmp *first, const MyBmp *second, MyBmp *dst, const MyBmp *power, int powerX, int powerY,
                  int lineStep, int firstLine)
{
    const LineSetup s = SetUpLines(dst, lineStep, firstLine);
    if (s.lines < 1)
        return;
    const ComposeLoops &loops = LoopsFor(CurrentLoopLevel());
    // Sources use the destination's offset and skip, so they must match its layout, stride and
    // size. The map is read from (powerX, powerY) on and must cover the whole picture from there.
    RunCompose(s.layout == Layout::Rgbq ? loops.composeRgbq : loops.composeYuy2, s.bpp,
               first->pixels + s.imageOffset, second->pixels + s.imageOffset, dst->pixels + s.imageOffset,
               s.imageSkip, PowerAt(power, powerX, firstLine + powerY), PowerSkip(power, dst->width, lineStep),
               dst->width, s.lines);
}

void MyBmpComposeBorder(const MyBmp *first, const MyBmp *second, MyBmp *dst, const MyBmp *inner, const MyBmp *outer,
                        int powerX, int powerY, COLORREF colour, int lineStep, int firstLine)
{
    const LineSetup s = SetUpLines(dst, lineStep, firstLine);
    if (s.lines < 1)
        return;
    const auto *a = first->pixels + s.imageOffset;
    const auto *b = second->pixels + s.imageOffset;
    auto *d = dst->pixels + s.imageOffset;
    const WORD *in = PowerAt(inner, powerX, firstLine + powerY);
    const WORD *out = PowerAt(outer, powerX, firstLine + powerY);
    const int inSkip = PowerSkip(inner, dst->width, lineStep), outSkip = PowerSkip(outer, dst->width, lineStep);
    // The RGBQ entry points convert the COLORREF themselves, so they get it raw; the YUY2 loop is
    // called directly and needs it converted here.
    if (s.layout == Layout::Rgbq)
        (CurrentLoopLevel() == kPlainLoops ? cpuComposeBorderRGBQ : mmxComposeBorderRGBQ)(
            a, b, d, s.imageSkip, in, inSkip, out, outSkip, dst->width, s.lines, colour);
    else
        RunBorder(LoopsFor(CurrentLoopLevel()).borderYuy2, 2, a, b, d, s.imageSkip, in, inSkip, out, outSkip,
                  dst->width, s.lines, Yuy2Colour(colour));
}

void MyBmpAddBorder(MyBmp *image, const MyBmp *power, COLORREF colour, int lineStep, int firstLine)
{
    const LineSetup s = SetUpLines(image, lineStep, firstLine);
    if (s.lines < 1)
        return;
    auto *d = image->pixels + s.imageOffset;
    // The map lies over the image with no offset, so it must be at least as large as the image.
    const WORD *p = PowerAt(power, 0, firstLine);
    const int pSkip = PowerSkip(power, image->width, lineStep);
    if (s.layout == Layout::Rgbq)
        (CurrentLoopLevel() == kPlainLoops ? cpuAddBorderRGBQ : mmxAddBorderRGBQ)(d, s.imageSkip, p, pSkip,
                                                                                  image->width, s.lines, colour);
    else
        RunAddBorder(AddBorderYuy2Plain, 2, d, s.imageSkip, p, pSkip, image->width, s.lines, Yuy2Colour(colour));
}

// Runs the plain loop whatever the current level. Skips are in bytes and width in pixels, and
// nothing is checked here.
void cpuComposeBorderRGBQ(const void *first, const void *second, void *dst, int lineSkip, const WORD *inner,
                          int innerSkip, const WORD *outer, int outerSkip, int width, int lines, COLORREF colour)
{
    RunBorder(BorderRgbqPlain, 4, first, second, dst, lineSkip, inner, innerSkip, outer, outerSkip, width, lines,
              RgbqColour(colour));
}

void mmxComposeBorderRGBQ(const void *first, const void *second, void *dst, int lineSkip, const WORD *inner,
                          int innerSkip, const WORD *outer, int outerSkip, int width, int lines, COLORREF colour)
{
    LoopColour c = RgbqColour(colour);
    c.c[3] = 0; // the vector loop blends all four bytes and takes the fourth colour byte as 0
    RunBorder(VectorLoopsNow().borderRgbq, 4, first, second, dst, lineSkip, inner, innerSkip, outer, outerSkip, width,
              lines, c);
}

void cpuAddBorderRGBQ(void *pixels, int lineSkip, const WORD *power, int powerSkip, int width, int lines,
                      COLORREF colour)
{
    RunAddBorder(AddBorderRgbqPlain, 4, pixels, lineSkip, power, powerSkip, width, lines, RgbqColour(colour));
}

void mmxAddBorderRGBQ(void *pixels, int lineSkip, const WORD *power, int powerSkip, int width, int lines,
                      COLORREF colour)
{
    LoopColour c = RgbqColour(colour);
    // With the colour's fourth byte at 0, a partly covered pixel has its own fourth byte scaled
    // down by the weight: 255 at 2048 becomes 127. The plain loop stores the colour's byte
    // instead.
    c.c[3] = 0;
    RunAddBorder(VectorLoopsNow().addBorderRgbq, 4, pixels, lineSkip, power, powerSkip, width, lines, c);
}

} // extern "C"

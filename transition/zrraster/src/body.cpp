// Raster bodies: a shape drawn white on black into a 1-bit bitmap at several
// times the body's size, then reduced to a power map whose weights are the
// share of set bits under each pixel (an anti-aliased mask).
#include <bit>

#include "internal.h"

using namespace zrraster;

namespace {

constexpr std::int64_t kMaxBitmapSide = 32768;
constexpr std::int64_t kMaxBitmapBytes = 6000000;

std::int32_t RowBytesFor(std::int64_t width, std::int32_t scale)
{
    return static_cast<std::int32_t>(((width * scale + 7) / 8 + 3) & ~std::int64_t{3});
}

// Set bits in [bit, bit + count) of one line, count at most 16 and the run
// inside one or two bytes (scales 2 and 4 stay in one byte, 8 and 16 are
// byte aligned).
int CountBits(const std::uint8_t *line, int bit, int count)
{
    const int byte = bit >> 3;
    if (count >= 8)
        return std::popcount(static_cast<unsigned>(line[byte])) +
               (count == 16 ? std::popcount(static_cast<unsigned>(line[byte + 1])) : 0);
    const unsigned mask = (1u << count) - 1;
    return std::popcount((static_cast<unsigned>(line[byte]) >> (8 - count - (bit & 7))) & mask);
}

} // namespace

namespace zrraster {

void MonoToPowerMap(const std::uint8_t *bits, int rowBytes, int scale, int x0, int y0, int width, int height,
                    MyBmp *map)
{
    if (scale != 2 && scale != 4 && scale != 8 && scale != 16)
        return;
    const int unit = 4096 / (scale * scale);
    for (int y = 0; y < height; ++y) {
        WORD *out = PowerLine(map, y);
        const std::uint8_t *block = bits + static_cast<std::ptrdiff_t>(y0 + y) * scale * rowBytes;
        for (int x = 0; x < width; ++x) {
            const int bit = (x0 + x) * scale;
            int count = 0;
            for (int j = 0; j < scale; ++j)
                count += CountBits(block + static_cast<std::ptrdiff_t>(j) * rowBytes, bit, scale);
            out[x] = static_cast<WORD>(count * unit);
        }
    }
}

} // namespace zrraster

extern "C" RasterElement *CreateBody(RasterDrawFn draw, std::int32_t width, std::int32_t height, std::intptr_t user)
{
    RasterElement *element = ElementAlloc(width, height);
    if (!element)
        return nullptr;
    element->width = width;
    element->height = height;

    // The largest of 4, 2 and 1 that keeps the bitmap within the drawing
    // limits; a body too large even at 1 stays empty.
    std::int32_t scale = 4;
    std::int32_t rowBytes = 0;
    for (; scale >= 1; scale /= 2) {
        rowBytes = RowBytesFor(width, scale);
        if (std::int64_t{width} * scale <= kMaxBitmapSide && std::int64_t{height} * scale <= kMaxBitmapSide &&
            std::int64_t{height} * scale * rowBytes <= kMaxBitmapBytes)
            break;
    }
    if (scale < 1 || !draw)
        return element;

    const std::size_t bytes = static_cast<std::size_t>(height) * scale * rowBytes;
    auto *buffer = static_cast<std::uint8_t *>(MemoryAlloc(bytes ? bytes : 1));
    if (!buffer)
        return element;
    const RasterDC dc{buffer, rowBytes, rowBytes * 8, height * scale};
    draw(&dc, width * scale, height * scale, scale, scale, user);
    MonoToPowerMap(buffer, rowBytes, scale, 0, 0, width, height, element->power);
    MemoryFree(buffer);
    return element;
}

extern "C" RasterElement *CreateBodyFromMonoBmp(const std::uint8_t *bits, std::int32_t rowBytes, std::int32_t width,
                                                std::int32_t height, std::int32_t scale)
{
    // A scale below 1 describes no body.
    if (scale < 1)
        return nullptr;
    RasterElement *element = ElementAlloc(width / scale, height / scale);
    if (!element)
        return nullptr;
    element->width = width / scale;
    element->height = height / scale;
    MonoToPowerMap(bits, rowBytes, scale, 0, 0, element->width, element->height, element->power);
    return element;
}

extern "C" void MergeMyBmpToColor(const MyBmp *power, const MyBmp *colour, std::uint8_t *pixels,
                                  std::int32_t lineStep)
{
    for (int y = 0; y < power->height; ++y) {
        const WORD *p = PowerLine(power, y);
        std::uint8_t *out = pixels + static_cast<std::ptrdiff_t>(y) * lineStep;
        for (int x = 0; x < power->width; ++x, out += 4) {
            const int w = p[x];
            const std::uint8_t *k = PixelAt(colour, x, y);
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>((out[c] * (4096 - w) + k[c] * w) >> 12);
        }
    }
}

// The desktop is not there to draw on here; callers still get the element's
// height, by which they step down the screen.
extern "C" std::int32_t DrawMyBmpToDesktop(const MyBmp *power, const MyBmp *colour, std::int32_t x, std::int32_t y)
{
    return power ? power->height : 0;
}

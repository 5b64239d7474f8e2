// Drawing services for YuvaImage titles: the image's YUY2 colours blended
// onto the frame's lines of one field (or every line) by its 16-bit weights.
// A sub-pixel position samples the four neighbouring image pixels by
// weight; at a whole-pixel position every frame pixel takes one image pixel.
// A frame pair's chroma is the mix of its two pixels' chroma by their weights.
#include "fxhost.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Blends a title image onto a YUY2 frame. The exported services refuse a null frame or an unusable
// image, bring their own position units to one 16.16 origin and pass through DrawImage to
// BlendRect, while the two line-copy services go to BlendRect directly. BlendRect walks the frame
// by pairs of columns and asks a sampling function for the weight and colour of each pixel, so the
// services differ only in rectangle and sampler. Nothing is kept between calls; the frame's pixels
// are changed in place.
constexpr std::int64_t kOne = 65536;

struct Target {
    BYTE* pixels;
    std::int32_t stride, width, height;
    std::int32_t field; // kEffFieldOdd, kEffFieldEven, 0 every line
};

Target TargetOf(const MyBmp& frame)
{
    return {frame.pixels, frame.stride, frame.width, frame.height, frame.fieldMode};
}

bool LineDrawn(const Target& t, std::int32_t line)
{
    return t.field == kEffFieldOdd ? (line & 1) == 1 : t.field == kEffFieldEven ? (line & 1) == 0 : true;
}

// Both planes are stepped by the same stride in bytes and hold two bytes a pixel, so this one
// stride check covers the colours and the weights.
bool Usable(const YuvaImage* image)
{
    return image && image->colour && image->alpha && image->width > 0 && image->height > 0 &&
           image->stride >= 2 * image->width;
}

// One pixel to blend: weight 0..4096 and its colour.
struct Pixel {
    std::int32_t w;
    std::int32_t y, u, v;
};

Pixel ImagePixel(const YuvaImage& image, std::int32_t col, std::int32_t row)
{
    // Outside the image the weight is 0, which leaves the frame as it is. Sample relies on this
    // when its neighbours lie beyond an edge.
    if (col < 0 || row < 0 || col >= image.width || row >= image.height)
        return {0, 0, 0, 0};
    const std::ptrdiff_t line = static_cast<std::ptrdiff_t>(row) * image.stride;
    // Two columns share four bytes, Y0 U Y1 V. Column 5 belongs to the pair at byte 8: its luma is
    // byte 10, and it shares U at 9 and V at 11 with column 4.
    const BYTE* pair = image.colour + line + (col & ~1) * 2;
    // The stride counts bytes, so the row is found through a byte pointer before indexing by
    // column.
    const WORD* alpha = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(image.alpha) + line);
    return {std::min<std::int32_t>(alpha[col], 4096), pair[(col & 1) * 2], pair[1], pair[3]};
}

// The image at (sx, sy) in 16.16 image coordinates.
Pixel Sample(const YuvaImage& image, std::int64_t sx, std::int64_t sy)
{
    // The shift rounds down for negative positions too, and the masks below give the matching
    // positive fraction: -0.5 becomes column -1 with fraction 32768.
    const std::int32_t col = static_cast<std::int32_t>(sx >> 16), row = static_cast<std::int32_t>(sy >> 16);
    const std::int64_t fc = sx & (kOne - 1), fr = sy & (kOne - 1);
    if (fc == 0 && fr == 0)
        return ImagePixel(image, col, row);
    const std::int64_t wx[2] = {kOne - fc, fc}, wy[2] = {kOne - fr, fr};
    std::int64_t a = 0, y = 0, u = 0, v = 0;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            // The four shares add up to at most 65536. A zero share is skipped, so a position that
            // is whole in one direction reads two pixels instead of four.
            const std::int64_t share = wx[i] * wy[j] >> 16;
            if (share == 0)
                continue;
            const Pixel p = ImagePixel(image, col + i, row + j);
            // Colours are summed by share times weight and divided by the total, so a transparent
            // neighbour thins the result without tinting it. Half a pixel off an opaque edge gives
            // weight 2048 and the edge pixel's own colour.
            const std::int64_t weight = share * p.w;
            a += weight;
            y += weight * p.y;
            u += weight * p.u;
            v += weight * p.v;
        }
    }
    if (a == 0)
        return {0, 0, 0, 0};
    return {static_cast<std::int32_t>(a >> 16), static_cast<std::int32_t>(y / a), static_cast<std::int32_t>(u / a),
            static_cast<std::int32_t>(v / a)};
}

// Blends sample(column, line) into the columns [x0, x1) of the field's lines
// [y0, y1), cut to the frame.
template <class SampleFn>
void BlendRect(const Target& t, std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1,
               std::int32_t opacity, SampleFn sample)
{
    // Cutting to the frame here keeps the writes inside it and makes the later narrowing to 32
    // bits lossless, even for the huge bounds of an unclipped call.
    x0 = std::max<std::int64_t>(x0, 0);
    y0 = std::max<std::int64_t>(y0, 0);
    x1 = std::min<std::int64_t>(x1, t.width);
    y1 = std::min<std::int64_t>(y1, t.height);
    if (x1 <= x0 || y1 <= y0 || opacity <= 0)
        return;
    opacity = std::min(opacity, 4096);
    for (std::int32_t line = static_cast<std::int32_t>(y0); line < y1; ++line) {
        if (!LineDrawn(t, line))
            continue;
        BYTE* row = t.pixels + static_cast<std::ptrdiff_t>(line) * t.stride;
        // Starts on an even column because chroma is stored per pair. With x0 = 101 the walk
        // begins at 100, whose weight stays 0, so its luma is untouched.
        for (std::int32_t pairCol = static_cast<std::int32_t>(x0) & ~1; pairCol < x1; pairCol += 2) {
            Pixel p[2] = {};
            for (int k = 0; k < 2; ++k) {
                const std::int32_t col = pairCol + k;
                if (col >= x0 && col < x1) {
                    p[k] = sample(col, line);
                    p[k].w = p[k].w * opacity >> 12;
                }
            }
            const std::int32_t s = p[0].w + p[1].w;
            if (s == 0)
                continue;
            BYTE* d = row + pairCol * 2;
            // Luma is blended per pixel, with 2048 added to round: weight 2048 of 235 over 16
            // gives 126.
            for (int k = 0; k < 2; ++k) {
                if (p[k].w)
                    d[2 * k] = static_cast<BYTE>(((4096 - p[k].w) * d[2 * k] + p[k].w * p[k].y + 2048) >> 12);
            }
            // The weights decide the mix: U 100 at weight 4096 and U 200 at weight 1024 give 120.
            const std::int32_t u = (p[0].w * p[0].u + p[1].w * p[1].u) / s;
            const std::int32_t v = (p[0].w * p[0].v + p[1].w * p[1].v) / s;
            // Two full weights make 8192, so a pair with one opaque pixel takes half of the
            // title's chroma: 90 over 128 gives 109.
            d[1] = static_cast<BYTE>(((8192 - s) * d[1] + s * u + 4096) >> 13);
            d[3] = static_cast<BYTE>(((8192 - s) * d[3] + s * v + 4096) >> 13);
        }
    }
}

// The image's origin at (x, y) 16.16 (its own x, y added), cut to the clip.
void DrawImage(const Target& t, const YuvaImage& image, std::int64_t x, std::int64_t y, std::int32_t opacity,
               std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom)
{
    const std::int64_t ox = x + image.x * kOne, oy = y + image.y * kOne;
    // The near edges round down and the far edges up, so partly covered pixels are included. An
    // image 8 wide at 100.5 covers columns 100 to 108, nine in all. The clip itself is in whole
    // frame pixels.
    const std::int64_t x0 = std::max(left, ox >> 16), y0 = std::max(top, oy >> 16);
    const std::int64_t x1 = std::min(right, (ox + image.width * kOne + kOne - 1) >> 16);
    const std::int64_t y1 = std::min(bottom, (oy + image.height * kOne + kOne - 1) >> 16);
    BlendRect(t, x0, x1, y0, y1, opacity,
              [&](std::int32_t col, std::int32_t line) { return Sample(image, col * kOne - ox, line * kOne - oy); });
}

// Stands for no clip; BlendRect still cuts to the frame.
constexpr std::int64_t kUnclipped = std::numeric_limits<std::int32_t>::max();

} // namespace

extern "C" {

YuvaImage* EffCreateMyYUVA(std::int32_t width, std::int32_t height)
{
    // The upper limit keeps the byte count of both planes and the header below 2^32.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return nullptr;
    // Rounded up to whole pairs, so an odd last column still has its V byte: width 5 takes 12
    // bytes a row.
    const std::int32_t stride = (2 * width + 3) & ~3;
    const std::size_t plane = static_cast<std::size_t>(stride) * height;
    // Header, colours and weights share one zeroed block, so a new image is fully transparent at
    // position (0, 0) and a single free releases it all.
    auto* block = static_cast<BYTE*>(std::calloc(1, sizeof(YuvaImage) + 2 * plane));
    if (!block)
        return nullptr;
    auto* image = reinterpret_cast<YuvaImage*>(block);
    image->width = width;
    image->height = height;
    image->stride = stride;
    image->colour = block + sizeof(YuvaImage);
    image->alpha = reinterpret_cast<WORD*>(image->colour + plane);
    return image;
}

void EffFreeMyYUVA(YuvaImage* image)
{
    std::free(image);
}

void EffTextCalculateField(const YuvaImage* title, BYTE* pixels, std::int32_t stride, std::int32_t width,
                           std::int32_t height, std::int32_t x, std::int32_t xDivisor, std::int32_t y,
                           std::int32_t yDivisor, std::int32_t opacity, std::int32_t field)
{
    if (!Usable(title) || !pixels || xDivisor == 0 || yDivisor == 0)
        return;
    const Target t{pixels, stride, width, height, field};
    // The divisions drop any fraction, so the title lands on whole pixels here.
    DrawImage(t, *title, (x / xDivisor) * kOne, (y / yDivisor) * kOne, opacity, -kUnclipped, -kUnclipped,
              kUnclipped, kUnclipped);
}

void EffSlideCalculateField(MyBmp* frame, const YuvaImage* title, std::int32_t x, std::int32_t y,
                            std::int32_t opacity)
{
    if (frame && frame->pixels && Usable(title))
        DrawImage(TargetOf(*frame), *title, x, y, opacity, -kUnclipped, -kUnclipped, kUnclipped, kUnclipped);
}

// The position is 16.16 but the clip is in whole frame pixels, with right and bottom exclusive.
void EffSlideCalculateClipField(MyBmp* frame, const YuvaImage* title, std::int32_t x, std::int32_t y,
                                std::int32_t opacity, std::int32_t left, std::int32_t top, std::int32_t right,
                                std::int32_t bottom)
{
    if (frame && frame->pixels && Usable(title))
        DrawImage(TargetOf(*frame), *title, x, y, opacity, left, top, right, bottom);
}

void EffWipeCalculateField(MyBmp* frame, const YuvaImage* title, std::int32_t x, std::int32_t y, std::int32_t left,
                           std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t opacity)
{
    // Unlike the slide services, this one takes its position in whole pixels and scales it here.
    if (frame && frame->pixels && Usable(title))
        DrawImage(TargetOf(*frame), *title, x * kOne, y * kOne, opacity, left, top, right, bottom);
}

void EffLinesCopyFieldH(MyBmp* frame, const YuvaImage* title, std::int32_t columns, std::int32_t lines,
                        std::int32_t x, std::int32_t y, std::int32_t sourceColumn, std::int32_t sourceRow,
                        std::int32_t opacity)
{
    if (!frame || !frame->pixels || !Usable(title))
        return;
    // Every column of the rectangle shows the same image column, while the rows advance with the
    // lines. The image's own x and y are not added.
    BlendRect(TargetOf(*frame), x, std::int64_t{x} + columns, y, std::int64_t{y} + lines, opacity,
              [&](std::int32_t, std::int32_t line) { return ImagePixel(*title, sourceColumn, sourceRow + line - y); });
}

void EffLinesCopyFieldV(MyBmp* frame, const YuvaImage* title, std::int32_t columns, std::int32_t lines,
                        std::int32_t x, std::int32_t y, std::int32_t sourceColumn, std::int32_t sourceRow,
                        std::int32_t opacity)
{
    if (!frame || !frame->pixels || !Usable(title))
        return;
    BlendRect(TargetOf(*frame), x, std::int64_t{x} + columns, y, std::int64_t{y} + lines, opacity,
              [&](std::int32_t col, std::int32_t line) {
                  // Two image rows alternate down the rectangle. Within one field line - y keeps
                  // its parity, so that field repeats a single row of the two.
                  return ImagePixel(*title, sourceColumn + col - x, sourceRow + ((line - y) & 1));
              });
}

} // extern "C"

/*
 * Turns YUY2 frames into what the screen can show. Yuy2ToRgb32 expands a still to 32-bit pixels,
 * while CopyToOverlay writes a frame into an overlay surface, averaging it down line by line
 * through ReduceLine when a level asks for that. OverlayReduction picks such a level and its
 * matching source rectangle from the destination's size, and HalveByQuality can then shrink a
 * rectangle. No state is kept between calls.
 */
#include "picture.h"

#include <algorithm>
#include <cstring>

namespace {

BYTE Saturate(int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); }

// One output line of a reduction by `factor`: each output pixel the luma
// mean of the factor x factor pixels it covers and the mean of the chroma
// values of its kind (U for even, V for odd pixels) over the pixels its
// output pair covers, within the picture (an odd last pixel has no pair).
void ReduceLine(BYTE* out, const BYTE* source, int stride, int width, int columns, int factor)
{
    for (int x = 0; x < columns; ++x) {
        int y = 0;
        for (int r = 0; r < factor; ++r)
            for (int c = 0; c < factor; ++c)
                y += source[r * stride + 2 * (x * factor + c)];
        // With factor 2, output pixel 3 belongs to the pair over source pixels 4 to 7 and averages
        // the V values at 5 and 7 of both lines.
        const int first = (x / 2) * 2 * factor;
        const int end = std::min(first + 2 * factor, width);
        int chroma = 0;
        int count = 0;
        for (int r = 0; r < factor; ++r)
            for (int p = first + x % 2; p < end; p += 2, ++count)
                chroma += source[r * stride + 2 * p + 1];
        out[2 * x] = static_cast<BYTE>(y / (factor * factor));
        out[2 * x + 1] = static_cast<BYTE>(chroma / count);
    }
}

} // namespace

void Yuy2ToRgb32(BYTE* destination, const BYTE* source, int width, int lines)
{
    if (!destination || !source)
        return;
    // Lines are read as one run without padding, which suits an even width.
    const long pairs = static_cast<long>(width / 2) * lines;
    for (long i = 0; i < pairs; ++i, source += 4, destination += 8) {
        const int u = source[1] - 128;
        const int v = source[3] - 128;
        // The factors are in 64ths. Y 100, U 128, V 192 gives v = 64, so red is 188, green 46 and
        // blue 100.
        const int r = (88 * v) >> 6;
        const int g = (-22 * u - 54 * v) >> 6;
        const int b = (111 * u) >> 6;
        for (int k = 0; k < 2; ++k) {
            const int y = source[2 * k];
            destination[4 * k] = Saturate(y + b);
            destination[4 * k + 1] = Saturate(y + g);
            destination[4 * k + 2] = Saturate(y + r);
            destination[4 * k + 3] = 0;
        }
    }
}

void CopyToOverlay(BYTE* surface, int pitch, const BYTE* source, int width, int height, int level, int format)
{
    const int stride = width * 2;
    if (format == 1 || format == 2) {
        for (int line = 0; line < height; ++line)
            std::memcpy(surface + static_cast<long>(line) * pitch, source + static_cast<long>(line) * stride, stride);
        return;
    }
    if (format != 0)
        return;
    if (level == 9) {
        for (int line = 0; line < height / 2; ++line)
            std::memcpy(surface + static_cast<long>(line) * pitch, source + static_cast<long>(line) * stride, stride);
        return;
    }
    if (level < 0 || level > 3)
        return;
    // Level 0 turns 720x480 into 360x240, level 3 into 45x30.
    const int factor = 2 << level;
    for (int line = 0; line < height / factor; ++line)
        ReduceLine(surface + static_cast<long>(line) * pitch, source + static_cast<long>(line) * factor * stride, stride,
                   width, width / factor, factor);
}

void OverlayReduction(LONG width, LONG height, int frameHeight, bool widthAlone, int& level, RECT& source)
{
    // This stands only if no level below fits; level is then left untouched.
    source = {0, 0, std::min<LONG>(width, 720), std::min<LONG>(height, frameHeight)};
    // Tried from the largest source down: 200x150 on 480 lines fails 360x240 and takes level 1,
    // 180x120.
    for (int l = 0; l < 4; ++l) {
        const LONG columns = 360 >> l;
        const LONG lines = (frameHeight / 2) >> l;
        if (width >= columns && (widthAlone || height >= lines)) {
            level = l;
            source = {0, 0, columns, lines};
            return;
        }
    }
}

void HalveByQuality(RECT& source, int quality)
{
    if (quality & 4)
        source.right -= (source.right - source.left) / 2;
    if (quality & 2)
        source.bottom -= (source.bottom - source.top) / 2;
}

// Overlay of a title element (YUY2 colour map and power map) onto a YUY2 frame
// with 1/8-pixel edge coverage.
#include <algorithm>

#include "pixeladdress.h"

namespace {

// Converts frame coordinates into the element's own by subtracting x and y; the two bitmaps are
// borrowed, not owned.
struct Element {
    const MyBmp *colour;
    const MyBmp *power;
    int x, y; // the element's pixel origin on the frame
    int opacity;

    bool Contains(int col, int line) const
    {
        // The colour and power maps may differ in size, so a pixel has to lie in both; elsewhere
        // Weight is 0 and neither map is read.
        const int ex = col - x, ey = line - y;
        return ex >= 0 && ey >= 0 && ex < power->width && ey < power->height && ex < colour->width &&
               ey < colour->height;
    }

    // Blend weight of frame pixel (col, line) covering colCover x lineCover eighths.
    int Weight(int col, int line, int colCover, int lineCover) const
    {
        if (!Contains(col, line))
            return 0;
        // Power 4096, opacity 4096 and covers 8 x 8 give 2^30 / 2^18 = 4096, the full weight; a
        // colCover of 4 gives 2048.
        const int p = *zrcommon::WeightAddress(power, col - x, line - y);
        return static_cast<int>(static_cast<std::int64_t>(p) * opacity * colCover * lineCover / (1 << 18));
    }

    const std::uint8_t *Pair(int col, int line) const
    {
        // Pairs follow the element's even columns, so with an odd x they straddle the frame's
        // pairs.
        return zrcommon::PixelAddress(colour, (col - x) & ~1, line - y);
    }
};

// Takes x0 and x1 in eighths with 0 <= x0 < x1. For x0 = 13 and x1 = 30, columns 1 to 3 get covers
// 3, 8 and 6, together the 17 eighths of the span.
void BlendLine(MyBmp *frame, const Element &e, int line, int lineCover, int x0, int x1)
{
    const int first = x0 / 8, last = (x1 - 1) / 8, firstCover = std::min(8 - (x0 & 7), x1 - x0);
    auto cover = [&](int col) { return col == first ? firstCover : std::min(8, x1 - col * 8); };
    std::uint8_t *row = frame->pixels + static_cast<std::ptrdiff_t>(line) * frame->stride;

    for (int pc = first & ~1; pc <= last; pc += 2) {
        std::uint8_t *d = row + pc * 2;
        int weight[2] = {0, 0};
        int chromaFrom = -1; // the element pixel whose pair gives the chroma
        for (int k = 0; k < 2; ++k) {
            const int col = pc + k;
            if (col < first || col > last)
                continue;
            weight[k] = e.Weight(col, line, cover(col), lineCover);
            if (!weight[k])
                continue;
            const std::uint8_t *src = e.Pair(col, line);
            const int ye = src[((col - e.x) & 1) * 2];
            // Adding 2048 rounds to nearest: weight 2048 with old 100 and new 201 gives 151.
            d[2 * k] = static_cast<std::uint8_t>(((4096 - weight[k]) * d[2 * k] + weight[k] * ye + 2048) >> 12);
            if (chromaFrom < 0)
                chromaFrom = col;
        }
        const int s = weight[0] + weight[1];
        // Without weight chromaFrom is still -1 and names no pixel.
        if (s == 0)
            continue;
        const std::uint8_t *src = e.Pair(chromaFrom, line);
        // Two full weights make 8192, so one full pixel moves the shared chroma halfway: s 4096
        // with old 100 and new 120 gives 221 / 2 = 110.
        d[1] = static_cast<std::uint8_t>((((8192 - s) * d[1] + s * src[1] + 4096) >> 12) / 2);
        d[3] = static_cast<std::uint8_t>((((8192 - s) * d[3] + s * src[3] + 4096) >> 12) / 2);
    }
}

} // namespace

extern "C" void MyBmpOverlay(MyBmp *frame, int x, int y, int w, int h, const MyBmp *colour, const MyBmp *power,
                             int elementX, int elementY, int opacity, int fieldMode, int parity)
{
    // The rectangle in eighths of a pixel.
    std::int64_t x0 = static_cast<std::int64_t>(x) * 8 / 65536, y0 = static_cast<std::int64_t>(y) * 8 / 65536;
    // The end is converted from the sum, not from w alone, so abutting rectangles meet on the same
    // eighth.
    std::int64_t x1 = (static_cast<std::int64_t>(x) + w) * 8 / 65536;
    std::int64_t y1 = (static_cast<std::int64_t>(y) + h) * 8 / 65536;
    // Clipping comes first because the split into pixels by / 8 and & 7 needs non-negative values.
    x0 = std::max<std::int64_t>(x0, 0);
    y0 = std::max<std::int64_t>(y0, 0);
    x1 = std::min<std::int64_t>(x1, static_cast<std::int64_t>(frame->width) * 8);
    y1 = std::min<std::int64_t>(y1, static_cast<std::int64_t>(frame->height) * 8);
    if (x1 - x0 < 1 || y1 - y0 < 1)
        return;

    const Element e{colour, power, elementX, elementY, opacity};
    std::int64_t left = y1 - y0;
    int lineCover = static_cast<int>(std::min<std::int64_t>(8 - (y0 & 7), left));
    for (int line = static_cast<int>(y0 / 8); left > 0; ++line) {
        if (fieldMode != 2 || (line & 1) == parity)
            BlendLine(frame, e, line, lineCover, static_cast<int>(x0), static_cast<int>(x1));
        // Skipped field lines use up their share too: y0 = 4 and y1 = 20 always step through
        // covers 4, 8 and 4.
        left -= lineCover;
        lineCover = static_cast<int>(std::min<std::int64_t>(8, left));
    }
}

/*
 * Two ways of resizing pictures held as rows of byte channels. BoxShrink averages all source
 * pixels under a destination pixel, weighted by the area Overlap finds, in whole numbers
 * throughout. StretchBilinear instead steps through the source in 16.16 fixed point and blends
 * neighbouring pixels, with BilinearSample doing the horizontal part. Neither keeps state between
 * calls; the caller supplies both buffers.
 */
#include "media/scale.h"

#include <algorithm>

namespace {

// Units of overlap between source pixel s (spanning [s·d, (s+1)·d)) and
// destination pixel t (spanning [t·n, (t+1)·n)), where n and d are the
// source and destination sizes.
LONGLONG Overlap(LONG s, LONG t, LONG n, LONG d)
{
    // Shrinking 5 pixels to 2, source pixel 2 spans 4 to 6 and destination pixel 0 spans 0 to 5,
    // so they share 1 unit. The products are 64-bit because two sizes multiplied can exceed a
    // LONG.
    const LONGLONG low = std::max(LONGLONG(s) * d, LONGLONG(t) * n);
    const LONGLONG high = std::min(LONGLONG(s + 1) * d, LONGLONG(t + 1) * n);
    return high > low ? high - low : 0;
}

} // namespace

// Works on pixels of 4 bytes and writes the first three; the fourth byte of the destination is
// left as it was. Sizes of zero or less write nothing.
void BoxShrink(const BYTE* source, LONG sourceStride, LONG sourceWidth, LONG sourceHeight, BYTE* destination,
               LONG destinationStride, LONG destinationWidth, LONG destinationHeight)
{
    if (sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return;
    const bool rowsOnly = sourceWidth == destinationWidth;
    // The overlaps along one axis add up to the source size: for 5 to 2, pixel 0 has weights 2, 2
    // and 1, together 5. Dividing by the product of both sizes therefore gives the mean. With
    // equal widths the column weights drop out, and so does the width.
    const LONGLONG divisor = rowsOnly ? sourceHeight : LONGLONG(sourceWidth) * sourceHeight;
    for (LONG dy = 0; dy < destinationHeight; ++dy) {
        const LONG firstRow = static_cast<LONG>(LONGLONG(dy) * sourceHeight / destinationHeight);
        // Rounded up, so a row only partly covered is included. For 5 rows to 2, the first output
        // row reads rows 0 to 2 and the second 2 to 4, sharing row 2.
        const LONG endRow =
            static_cast<LONG>((LONGLONG(dy + 1) * sourceHeight + destinationHeight - 1) / destinationHeight);
        for (LONG dx = 0; dx < destinationWidth; ++dx) {
            const LONG firstColumn = rowsOnly ? dx : static_cast<LONG>(LONGLONG(dx) * sourceWidth / destinationWidth);
            const LONG endColumn =
                rowsOnly ? dx + 1
                         : static_cast<LONG>((LONGLONG(dx + 1) * sourceWidth + destinationWidth - 1) / destinationWidth);
            LONGLONG sum[3] = {};
            for (LONG sy = firstRow; sy < endRow; ++sy) {
                const LONGLONG wy = Overlap(sy, dy, sourceHeight, destinationHeight);
                const BYTE* line = source + LONGLONG(sy) * sourceStride;
                for (LONG sx = firstColumn; sx < endColumn; ++sx) {
                    const LONGLONG w = rowsOnly ? wy : wy * Overlap(sx, dx, sourceWidth, destinationWidth);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * line[4 * sx + c];
                }
            }
            BYTE* out = destination + LONGLONG(dy) * destinationStride + 4 * dx;
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<BYTE>(sum[c] / divisor);
        }
    }
}

// fraction is the right pixel's weight in 65536ths: 32768 between 10 and 20 gives 15. The pixel at
// column + 1 is read whatever the fraction, so it has to exist.
BYTE BilinearSample(const BYTE* row, LONG column, DWORD fraction, int channel, int bytesPerPixel)
{
    const DWORD here = row[column * bytesPerPixel + channel];
    const DWORD right = row[(column + 1) * bytesPerPixel + channel];
    return static_cast<BYTE>((fraction * right + (65536 - fraction) * here) >> 16);
}

int StretchBilinear(BYTE* destination, const BYTE* source, const ScaleRect& dr, const ScaleRect& sr,
                    LONG destinationStride, int bpp)
{
    if (bpp < 1 || bpp > 4)
        return 1;
    const LONG dw = dr.right - dr.left;
    const LONG dh = dr.bottom - dr.top;
    const LONG sw = sr.right - sr.left;
    const LONG sh = sr.bottom - sr.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return 1;
    const LONG sourceStride = (bpp * sw + 3) & ~3;
    // Source pixels per output pixel, times 65536. From 2 to 4 pixels the step is 32768, giving
    // positions 0, 0.5, 1 and 1.5. Rounding the step down keeps the last position inside the
    // source.
    const DWORD stepX = static_cast<DWORD>(ULONGLONG(sw) * 65536 / dw);
    const DWORD stepY = static_cast<DWORD>(ULONGLONG(sh) * 65536 / dh);
    for (LONG i = 0; i < dh; ++i) {
        const DWORD y = static_cast<DWORD>(i) * stepY;
        const LONG row = sr.top + static_cast<LONG>(y >> 16);
        const DWORD f = row + 1 < sr.bottom ? y & 0xFFFF : 0; // the last row is not blended
        const BYTE* upper = source + LONGLONG(row) * sourceStride;
        const BYTE* lower = upper + sourceStride;
        BYTE* out = destination + LONGLONG(destinationStride) * (dr.top + i) + LONGLONG(bpp) * dr.left;
        for (LONG j = 0; j < dw; ++j) {
            const DWORD x = static_cast<DWORD>(j) * stepX;
            const LONG column = sr.left + static_cast<LONG>(x >> 16);
            // As with the rows, the last column is not blended, since its right neighbour would
            // lie outside sr.
            const DWORD m = column + 1 < sr.right ? x & 0xFFFF : 0;
            for (int c = 0; c < bpp; ++c) {
                const DWORD a = m ? BilinearSample(upper, column, m, c, bpp) : upper[column * bpp + c];
                // Without a vertical fraction the lower row is not read; under the last source row
                // there may be none.
                if (!f) {
                    out[bpp * j + c] = static_cast<BYTE>(a);
                    continue;
                }
                const DWORD b = m ? BilinearSample(lower, column, m, c, bpp) : lower[column * bpp + c];
                out[bpp * j + c] = static_cast<BYTE>((f * b + (65536 - f) * a) >> 16);
            }
        }
    }
    return 1;
}

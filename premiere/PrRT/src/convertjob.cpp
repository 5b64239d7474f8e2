/*
 * Converts one field of a frame between RGB32 and YUY2, or corrects YUY2 chroma in place.
 * ConvertField chooses the routine from the job's mode and sizes; the routines keep no state
 * between calls and walk every second picture line from the field's number. RGB lines are
 * addressed through RgbLine, which turns the bottom-up storage round, so the loops count picture
 * lines from the top on both sides. The variant affects only the same-size and widescreen
 * conversions to RGB.
 */
#include "convertjob.h"

#include "rtcontext.h"

#include <algorithm>
#include <cstdint>

namespace {

using Wide = std::int64_t;

BYTE Clamp(int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); }

// A YUY2 picture's line and an RGB32 frame's line for picture line y.
const BYTE* Yuy2Line(const BYTE* p, LONG width, LONG y) { return p + std::size_t(y) * std::size_t(width) * 2; }
BYTE* RgbLine(BYTE* p, LONG width, LONG height, LONG y)
{
    return p + std::size_t(height - 1 - y) * std::size_t(width) * 4;
}

void PutRgb(BYTE* at, int b, int g, int r)
{
    at[0] = Clamp(b);
    at[1] = Clamp(g);
    at[2] = Clamp(r);
    at[3] = 255;
}

// One pixel of luma y with the chroma offsets u and v, by the variant.
void YuvToRgb(BYTE* at, int y, int u, int v, RtConvertVariant variant)
{
    // Adding 8192, half of 1 << 14, rounds to nearest; without it the shift floors. For u = 1 the
    // blue term is 37224 >> 14 = 2 in the plain form and 29032 >> 14 = 1 in the other. The red
    // factor differs too, so the two forms are not interchangeable byte for byte.
    if (variant == RtConvertVariant::kPlain)
        PutRgb(at, y + ((29032 * u + 8192) >> 14), y + ((8192 - 5638 * u - 11700 * v) >> 14),
               y + ((22980 * v + 8192) >> 14));
    else
        PutRgb(at, y + ((29032 * u) >> 14), y + ((-5638 * u - 11700 * v) >> 14), y + ((22970 * v) >> 14));
}

void RgbToYuy2(const FrameConvertJob& j, int field)
{
    const LONG w = j.sourceWidth, h = j.sourceHeight;
    for (LONG y = field; y < h; y += 2) {
        const BYTE* rgb = RgbLine(j.source, w, h, y);
        BYTE* out = j.destination + std::size_t(y) * std::size_t(w) * 2;
        // Pixels are handled in pairs; the last column of an odd width is not written.
        for (LONG x = 0; x + 1 < w; x += 2) {
            int luma[2], up[2], vp[2];
            for (int k = 0; k < 2; ++k) {
                const BYTE* px = rgb + std::size_t(x + k) * 4;
                const int b = px[0], g = px[1], r = px[2];
                // Blue with green and red are shifted separately, and each shift drops its own
                // fraction. White gives 178 + 76 = 254, where one shift of the whole sum would
                // give 255. Merging the shifts would change the output.
                luma[k] = ((3736 * b + 19235 * g) >> 15) + ((9798 * r) >> 15);
                up[k] = ((16384 * b - 10855 * g) >> 15) + ((-5529 * r) >> 15);
                vp[k] = ((-2664 * b - 13720 * g) >> 15) + ((16384 * r) >> 15);
            }
            BYTE* pair = out + std::size_t(x) * 2;
            pair[0] = Clamp(luma[0]);
            // The pair's two chroma values are averaged while still signed; 128 is added
            // afterwards to centre them in a byte.
            pair[1] = Clamp(((up[0] + up[1]) >> 1) + 128);
            pair[2] = Clamp(luma[1]);
            pair[3] = Clamp(((vp[0] + vp[1]) >> 1) + 128);
        }
    }
}

void Yuy2ToRgb(const FrameConvertJob& j, int field, RtConvertVariant variant)
{
    const LONG w = j.sourceWidth, h = j.sourceHeight;
    for (LONG y = field; y < h; y += 2) {
        const BYTE* in = Yuy2Line(j.source, w, y);
        BYTE* out = RgbLine(j.destination, w, h, y);
        for (LONG x = 0; x + 1 < w; x += 2) {
            const BYTE* pair = in + std::size_t(x) * 2;
            const int u = pair[1] - 128, v = pair[3] - 128;
            YuvToRgb(out + std::size_t(x) * 4, pair[0], u, v, variant);
            YuvToRgb(out + std::size_t(x + 1) * 4, pair[2], u, v, variant);
        }
    }
}

// Only the width changes: 720 to 856 or 1024 pixels, luma interpolated in
// 1/256 pixel, chroma between neighbouring pairs in 1/512.
void WideStretch(const FrameConvertJob& j, int field, RtConvertVariant variant)
{
    const LONG ws = j.sourceWidth, wd = j.destinationWidth, h = j.sourceHeight;
    // Maps an output pixel to a source position in 1/256 pixel: for 856 pixels, x = 1 lies at
    // 184320 / 856 = 215, still inside source pixel 0. The fixed 720 relies on IsWideStretch
    // having checked the source width.
    const auto position = [&](LONG x) { return static_cast<LONG>(Wide(x) * 720 * 256 / wd); };
    for (LONG y = field; y < h; y += 2) {
        const BYTE* in = Yuy2Line(j.source, ws, y);
        BYTE* out = RgbLine(j.destination, wd, h, y);
        const auto luma = [&](LONG px) { return int(in[std::size_t(px) * 2]); };
        const auto chroma = [&](LONG pair, int which) { return int(in[std::size_t(pair) * 4 + 1 + 2 * which]); };
        const auto lumaAt = [&](LONG pos) {
            // The high bits select the pixel, the low eight are the fraction towards its right
            // neighbour.
            const LONG px = pos >> 8;
            return luma(px) + (((luma(px + 1) - luma(px)) * (pos & 255)) >> 8);
        };
        const auto chromaAt = [&](LONG pos, int which) {
            // A chroma pair spans two pixels, hence 512 steps and a shift of 9.
            const LONG pair = pos >> 9;
            return chroma(pair, which) + (((chroma(pair + 1, which) - chroma(pair, which)) * (pos & 511)) >> 9);
        };
        for (LONG x = 0; x + 1 < wd; x += 2) {
            const LONG p0 = position(x), p1 = position(x + 1);
            // The last output pair has no right neighbour to interpolate with. At width 856, x =
            // 855 maps to source pixel 719 and pair 359, so reading one further would leave the
            // line; the nearest sample is used instead.
            const bool last = x + 2 >= wd;
            const int y0 = lumaAt(p0);
            const int y1 = last ? luma(p1 >> 8) : lumaAt(p1);
            const int u = (last ? chroma(p0 >> 9, 0) : chromaAt(p0, 0)) - 128;
            // U is sampled at the left pixel's position and V at the right one's.
            const int v = (last ? chroma(p1 >> 9, 1) : chromaAt(p1, 1)) - 128;
            YuvToRgb(out + std::size_t(x) * 4, y0, u, v, variant);
            YuvToRgb(out + std::size_t(x + 1) * 4, y1, u, v, variant);
        }
    }
}

// General scaling by area averaging, aware of the fields: a source line of
// the other field is read between its neighbours.
class AreaScaler {
public:
    AreaScaler(const FrameConvertJob& j, int field) : j_(j), field_(field) {}

    void Run() const
    {
        for (LONG r = field_; r < j_.destinationHeight; r += 2) {
            const Wide top = Wide(r) * j_.sourceHeight * 256 / j_.destinationHeight;
            const Wide bottom = Wide(r + 1) * j_.sourceHeight * 256 / j_.destinationHeight;
            BYTE* out = RgbLine(j_.destination, j_.destinationWidth, j_.destinationHeight, r);
            for (LONG x = 0; x < j_.destinationWidth; ++x) {
                const Wide left = Wide(x) * j_.sourceWidth * 256 / j_.destinationWidth;
                const Wide right = Wide(x + 1) * j_.sourceWidth * 256 / j_.destinationWidth;
                const int y = Luma(top, bottom, left, right);
                // Only luma is averaged over the area; chroma is read at its top left corner. One
                // pair is 512 units wide and 4 bytes long.
                const LONG line = static_cast<LONG>(top / 256), pair = static_cast<LONG>(left / 512);
                const int u = Read(line, top, pair * 4 + 1) - 128;
                const int v = Read(line, top, pair * 4 + 3) - 128;
                PutRgb(out + std::size_t(x) * 4, y + ((28393 * u + 16 * v + 8192) >> 14),
                       y + ((8192 - 5505 * u - 11436 * v) >> 14), y + ((22446 * v - 16 * u + 8192) >> 14));
            }
        }
    }

private:
    int Byte(LONG line, LONG offset) const
    {
        // The line above line 0 is line 0 itself.
        line = std::clamp<LONG>(line, 0, j_.sourceHeight - 1);
        return Yuy2Line(j_.source, j_.sourceWidth, line)[offset];
    }
    // A byte of source line y, read at position p (1/256 line) when the
    // line belongs to the other field.
    int Read(LONG y, Wide p, LONG offset) const
    {
        // A line of the wanted field is taken directly; only lines of the other field are
        // interpolated.
        if ((y & 1) == field_)
            return Byte(y, offset);
        const int fraction = static_cast<int>(p % 512);
        if (fraction == 0 || y + 1 >= j_.sourceHeight)
            return Byte(y - 1, offset);
        const int above = Byte(y - 1, offset);
        return above + (Byte(y + 1, offset) - above) * fraction / 512;
    }
    int Luma(Wide top, Wide bottom, Wide left, Wide right) const
    {
        // The ends are exclusive, so one unit is taken off; a span ending exactly on a pixel
        // border does not touch the next pixel.
        const LONG y0 = static_cast<LONG>(top / 256), y1 = static_cast<LONG>((bottom - 1) / 256);
        const LONG x0 = static_cast<LONG>(left / 256), x1 = static_cast<LONG>((right - 1) / 256);
        if (y0 == y1 && x0 == x1)
            return Byte(y0, x0 * 2);
        // The part of a cell that the span covers: a span from 128 to 640 weighs cells 0, 1 and 2
        // with 128, 256 and 128, together its length of 512.
        const auto weight = [](LONG cell, Wide from, Wide to, LONG first) {
            const Wide start = cell == first ? from : Wide(cell) * 256;
            return std::min<Wide>(Wide(cell + 1) * 256, to) - start;
        };
        Wide sum = 0;
        for (LONG y = y0; y <= y1; ++y) {
            // A span within one line has the same weight everywhere, so 1 is used here and in the
            // area below; the two must change together.
            const Wide wy = y0 == y1 ? 1 : weight(y, top, bottom, y0);
            const Wide p = y == y0 ? top : Wide(y) * 256;
            for (LONG x = x0; x <= x1; ++x) {
                const Wide wx = x0 == x1 ? 1 : weight(x, left, right, x0);
                sum += wy * wx * Read(y, p, x * 2);
            }
        }
        const Wide area = (y0 == y1 ? 1 : bottom - top) * (x0 == x1 ? 1 : right - left);
        return static_cast<int>(sum / area);
    }

    // A reference, so the job must outlive the scaler.
    const FrameConvertJob& j_;
    int field_;
};

int Saturate16(int v) { return std::clamp(v, -32768, 32767); }

// Finds pairs whose colour falls outside RGB and pulls only their chroma back; the luma bytes stay
// as they are. With both lumas 255, U 128 and V 228, red comes to 395 and is cut to 255, and the
// pair is rewritten with U 151 and V 158.
void RgbEmulate(const FrameConvertJob& j, int field)
{
    const LONG w = j.sourceWidth;
    for (LONG y = field; y < j.sourceHeight; y += 2) {
        BYTE* line = j.source + std::size_t(y) * std::size_t(w) * 2;
        for (LONG x = 0; x + 1 < w; x += 2) {
            BYTE* pair = line + std::size_t(x) * 2;
            // Both pixels share the chroma, so they are judged by their rounded average luma.
            const int luma = (pair[0] + pair[2] + 1) >> 1;
            const int u = pair[1] - 128, v = pair[3] - 128;
            int r = Saturate16(luma + ((22980 * v) >> 14));
            int g = Saturate16(luma + ((-5638 * u - 11700 * v) >> 14));
            int b = Saturate16(luma + ((29032 * u) >> 14));
            const auto legal = [](int c) { return c >= 0 && c <= 255; };
            // Legal pairs are skipped, which spares them the rounding of a trip through RGB.
            if (legal(r) && legal(g) && legal(b))
                continue;
            r = Clamp(r);
            g = Clamp(g);
            b = Clamp(b);
            pair[1] = Clamp(((-5529 * r - 10855 * g + 16384 * b) >> 15) + 128);
            pair[3] = Clamp(((16384 * r - 13720 * g - 2664 * b) >> 15) + 128);
        }
    }
}

// Admits just the sizes WideStretch is built for: 720 pixels in, no change of height.
bool IsWideStretch(const FrameConvertJob& j)
{
    return j.sourceWidth == 720 && j.sourceHeight == j.destinationHeight &&
           ((j.sourceHeight == 480 && j.destinationWidth == 856) ||
            (j.sourceHeight == 576 && j.destinationWidth == 1024));
}

} // namespace

void ConvertField(const FrameConvertJob& job, int field, RtConvertVariant variant)
{
    const bool sameSize = job.sourceWidth == job.destinationWidth && job.sourceHeight == job.destinationHeight;
    switch (job.mode) {
    case kConvertToYuy2:
        // With unequal sizes nothing is converted and the destination keeps its contents.
        if (sameSize)
            RgbToYuy2(job, field);
        break;
    case kConvertToRgb:
        if (sameSize)
            Yuy2ToRgb(job, field, variant);
        else if (IsWideStretch(job))
            WideStretch(job, field, variant);
        else
            AreaScaler(job, field).Run();
        break;
    // Works on the source alone; destination and sizes for it are not looked at.
    case kConvertRgbEmulate: RgbEmulate(job, field); break;
    default: break;
    }
}

RtConvertVariant ConvertVariantFor(const RtCpuCaps& caps)
{
    return caps.sseInteger || caps.mmx ? RtConvertVariant::kVector : RtConvertVariant::kPlain;
}

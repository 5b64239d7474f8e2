// The area-exact mapping loop: per destination line, the source rows under it
// are summed column by column with their vertical overlaps, then every
// destination pixel sums those columns with its horizontal overlaps. The sums
// equal the per-pixel sums of value x overlap area exactly.
#include "mapengine.h"

#include <algorithm>
#include <vector>

#include "divider.h"
#include "pixeladdress.h"

namespace zrcommon {
namespace {

// FormatOf picks one of these per call from the destination's fourcc, and each has its own
// LineMapper; a new entry needs cases in ChannelCount, HasLayout, SumColumns and the switch in
// MapRect.
enum class Format { Rgbq, Rstc, Yuy2, Weights };

// PixelSums::ch has this fixed size for every format, so it must not fall below the largest
// ChannelCount; Rstc uses all four.
constexpr int kMaxChannels = 4;

// Rstc carries the source power as a fourth sum beside its three bytes; Yuy2 keeps luma and two
// chroma values for each pixel although its pixels are two bytes wide.
constexpr int ChannelCount(Format f)
{
    switch (f) {
    case Format::Rgbq:
    case Format::Yuy2:
        return 3;
    case Format::Rstc:
        return 4;
    case Format::Weights:
        return 1;
    }
    return 0;
}

// The loops read 32-bit pixels for "RGBQ" and "RSTC", 16-bit words otherwise.
bool HasLayout(const MyBmp *bmp, Format f)
{
    if (f == Format::Rgbq || f == Format::Rstc)
        return bmp->bitsPerPixel == 32;
    if (f == Format::Yuy2)
        return bmp->bitsPerPixel == 16;
    return bmp->bitsPerPixel >= 16;
}

// Built-in division truncates toward zero, which would put position -1 in pixel 0. With a
// remainder and opposite signs the quotient drops by one, so -1 / 64 gives -1 while -64 / 64 stays
// -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The length is in the axis's common unit, so a column length times a row length is an area on the
// same scale as full_.
struct Overlap {
    int src;
    std::int64_t length;
};

// For every destination pixel of one axis, the source pixels under it.
struct AxisPlan {
    int firstDst = 0;
    std::vector<int> begin{0}; // overlaps of pixel firstDst + j: [begin[j], begin[j + 1])
    std::vector<Overlap> overlaps;
    // An empty plan has maxSrc below zero, which MapRect tests before anything relies on minSrc.
    int minSrc = 0, maxSrc = -1;

    int Count() const { return static_cast<int>(begin.size()) - 1; }
};

// Cuts the mapped length at destination pixel edges, then each piece at source pixel edges. With
// dstStart 32, srcStart 0, length 96 and both pixel sizes 64, pixel 0 gets source 0 for 32 units
// and pixel 1 gets sources 0 and 1 for 32 each, so begin is {0, 1, 3}.
AxisPlan BuildAxis(const MapAxis &a, int dstSize, int srcCount)
{
    AxisPlan plan;
    if (a.length <= 0 || a.dstPixel <= 0 || a.srcPixel <= 0)
        return plan;
    const std::int64_t dEnd = a.dstStart + a.length;
    // The range is clipped to the destination; dEnd - 1 keeps an end lying on a pixel edge from
    // opening one more pixel. A range wholly outside leaves j1 below j0 and the plan empty.
    const std::int64_t j0 = std::max<std::int64_t>(FloorDiv(a.dstStart, a.dstPixel), 0);
    const std::int64_t j1 = std::min<std::int64_t>(FloorDiv(dEnd - 1, a.dstPixel), dstSize - 1);
    plan.firstDst = static_cast<int>(j0);
    plan.minSrc = srcCount;
    for (std::int64_t j = j0; j <= j1; ++j) {
        const std::int64_t segA = std::max(j * a.dstPixel, a.dstStart);
        const std::int64_t segB = std::min((j + 1) * a.dstPixel, dEnd);
        // Both sides share one unit, so going from destination to source is a plain shift without
        // rounding.
        const std::int64_t sA = segA - a.dstStart + a.srcStart, sB = segB - a.dstStart + a.srcStart;
        for (std::int64_t i = FloorDiv(sA, a.srcPixel); i * a.srcPixel < sB; ++i) {
            // Source outside the bitmap is dropped, not clamped: the pixel's area shrinks and it
            // counts as partly covered.
            if (i < 0 || i >= srcCount)
                continue;
            const std::int64_t len = std::min(sB, (i + 1) * a.srcPixel) - std::max(sA, i * a.srcPixel);
            if (len <= 0)
                continue;
            plan.overlaps.push_back({static_cast<int>(i), len});
            plan.minSrc = std::min(plan.minSrc, static_cast<int>(i));
            plan.maxSrc = std::max(plan.maxSrc, static_cast<int>(i));
        }
        // Pushed even when the pixel got no overlap, so that begin stays one longer than the pixel
        // count and such a pixel reads as an empty range.
        plan.begin.push_back(static_cast<int>(plan.overlaps.size()));
    }
    return plan;
}

// The source values under one destination pixel: sums of value x area.
struct PixelSums {
    std::int64_t area = 0;
    std::int64_t ch[kMaxChannels] = {};
};

// One loop per format, so that the channel loops unroll.
template <Format F>
class LineMapper {
public:
    // Keeps references to the request and the plan, so both must outlive the mapper.
    LineMapper(const MapRequest &r, const AxisPlan &xPlan)
        : r_(r), xPlan_(xPlan), span_(std::max(xPlan.maxSrc - xPlan.minSrc + 1, 0)),
          columns_(static_cast<std::size_t>(span_) * kChannels), sums_(xPlan.Count()),
          full_(r.x.dstPixel * r.y.dstPixel), byFull_(full_), byFullPair_(2 * full_)
    {
    }

    // The overlap area factors into row length x column length, so the rows are summed once per
    // line into columns_ and each pixel then combines only the columns under it. Lengths of 64 and
    // 64 give area 4096, which is full_ when both destination pixel sizes are 64.
    void MapLine(int dstLine, const Overlap *rows, int rowCount)
    {
        SumColumns(rows, rowCount);
        std::int64_t rowLength = 0;
        for (int k = 0; k < rowCount; ++k)
            rowLength += rows[k].length;
        for (int j = 0; j < xPlan_.Count(); ++j) {
            PixelSums &s = sums_[j];
            // The sums are reused from line to line and have to be cleared before adding.
            s = PixelSums{};
            std::int64_t colLength = 0;
            for (int o = xPlan_.begin[j]; o < xPlan_.begin[j + 1]; ++o) {
                const Overlap &ov = xPlan_.overlaps[o];
                const std::int64_t *col = &columns_[static_cast<std::size_t>(ov.src - xPlan_.minSrc) * kChannels];
                for (int c = 0; c < kChannels; ++c)
                    s.ch[c] += ov.length * col[c];
                colLength += ov.length;
            }
            s.area = colLength * rowLength;
        }
        if constexpr (F == Format::Yuy2)
            WriteYuy2(dstLine);
        else
            WritePixels(dstLine);
    }

private:
    // Only columns minSrc to maxSrc are held: index 0 stands for source pixel minSrc, which is why
    // MapLine subtracts minSrc when it looks a column up.
    void SumColumns(const Overlap *rows, int rowCount)
    {
        std::fill(columns_.begin(), columns_.end(), 0);
        const MyBmp *src = r_.src;
        for (int k = 0; k < rowCount; ++k) {
            const int line = r_.srcFirstLine + rows[k].src * r_.srcLineStep;
            const std::int64_t len = rows[k].length;
            const std::uint8_t *row = src->pixels + static_cast<std::ptrdiff_t>(line) * src->stride;
            std::int64_t *col = columns_.data();
            const int first = xPlan_.minSrc;
            if constexpr (F == Format::Rgbq) {
                for (int i = 0; i < span_; ++i, col += 3) {
                    const std::uint8_t *p = row + 4 * (first + i);
                    col[0] += len * p[0];
                    col[1] += len * p[1];
                    col[2] += len * p[2];
                }
            } else if constexpr (F == Format::Rstc) {
                // Without a power map each pixel counts as 4096, so a fully covered destination
                // pixel gains exactly 4096 in WritePixels.
                const WORD *power = r_.srcPower ? WeightAddress(r_.srcPower, 0, line) : nullptr;
                for (int i = 0; i < span_; ++i, col += 4) {
                    const std::uint8_t *p = row + 4 * (first + i);
                    col[0] += len * p[0];
                    col[1] += len * p[1];
                    col[2] += len * p[2];
                    col[3] += len * (power ? power[first + i] : 4096);
                }
            } else if constexpr (F == Format::Yuy2) {
                for (int i = 0; i < span_; ++i, col += 3) {
                    const int x = first + i;
                    // Clearing the low bit finds the pair's first byte: x = 5 takes luma from byte
                    // 10 and chroma from bytes 9 and 11. Both pixels of a pair add the same
                    // chroma, each by its own overlap.
                    const std::uint8_t *pair = row + 2 * (x & ~1);
                    col[0] += len * row[2 * x];
                    col[1] += len * pair[1];
                    col[2] += len * pair[3];
                }
            } else {
                const WORD *w = reinterpret_cast<const WORD *>(row);
                for (int i = 0; i < span_; ++i)
                    col[i] += len * w[first + i];
            }
        }
    }

    // With no power map the old power reads as 0, which makes Blend take the new average outright.
    WORD OldPower(int x, int y) const { return r_.dstPower ? *WeightAddress(r_.dstPower, x, y) : 0; }

    void SetPower(int x, int y, std::int64_t value) const
    {
        if (r_.dstPower)
            *WeightAddress(r_.dstPower, x, y) = static_cast<WORD>(value);
    }

    // Share of a whole destination pixel on a scale of 4096, rounded down, so 4096 comes out only
    // once the area reaches full_. With full_ 8388608, an area of 2097152 gives 1024.
    std::int64_t Coverage(std::int64_t area) const
    {
        return static_cast<std::int64_t>(byFull_(static_cast<std::uint64_t>(area) * 4096));
    }

    // Most pixels are whole: their sums divide by the constant full area.
    std::int64_t Average(std::int64_t sum, std::int64_t area) const
    {
        return area == full_ ? static_cast<std::int64_t>(byFull_(sum)) : sum / area;
    }

    // The old pixel's weight in area units, for AddOldWeight.
    std::int64_t OldArea(std::int64_t power) const { return power * full_ / 4096; }

    // Step for one channel under the Coverage rule.
    static std::int64_t Blend(std::int64_t old, std::int64_t average, std::int64_t q, std::int64_t oldPower)
    {
        // Full coverage hides the old value, and without old power there is nothing to mix; the
        // test also keeps the divisor below above zero.
        if (q >= 4096 || oldPower <= 0)
            return average;
        // Old 100 at power 3072 and average 200 at q 1024 give (307200 + 204800) / 4096 = 125.
        return (old * oldPower + average * q) / (oldPower + q);
    }

    void WritePixels(int y)
    {
        std::uint8_t *row = r_.dst->pixels + static_cast<std::ptrdiff_t>(y) * r_.dst->stride;
        for (int j = 0; j < xPlan_.Count(); ++j) {
            const PixelSums &s = sums_[j];
            // With no source under the pixel, its value and power stay as they were, and Average
            // is spared a division by zero.
            if (s.area <= 0)
                continue;
            const int x = xPlan_.firstDst + j;
            const std::int64_t q = Coverage(s.area), oldPower = OldPower(x, y);
            // "RSTC" records the source power under the pixel, the others the coverage.
            const std::int64_t gained =
                F == Format::Rstc ? static_cast<std::int64_t>(byFull_(s.ch[3])) : q;
            if constexpr (F == Format::Weights) {
                WORD *w = reinterpret_cast<WORD *>(row) + x;
                *w = static_cast<WORD>(Blend(*w, Average(s.ch[0], s.area), q, oldPower));
            } else {
                std::uint8_t *p = row + 4 * x;
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<std::uint8_t>(Blend(p[c], Average(s.ch[c], s.area), q, oldPower));
                p[3] = 0;
            }
            // Full coverage restarts the power from this mapping alone; partial coverage
            // accumulates, so two halves of 2048 add up to 4096.
            SetPower(x, y, q >= 4096 ? gained : oldPower + gained);
        }
    }

    void WriteYuy2(int y)
    {
        std::uint8_t *row = r_.dst->pixels + static_cast<std::ptrdiff_t>(y) * r_.dst->stride;
        const int first = xPlan_.firstDst, last = first + xPlan_.Count() - 1;
        // Starts on the even pixel even if the rectangle begins on an odd one: first = 3 gives pc
        // = 2 with s[0] null and s[1] at sums_[0]. A null entry marks a pixel whose luma and power
        // must stay unchanged.
        for (int pc = first & ~1; pc <= last; pc += 2) {
            const PixelSums *s[2] = {nullptr, nullptr};
            for (int k = 0; k < 2; ++k) {
                const int x = pc + k;
                if (x >= first && x <= last && x < r_.dst->width && sums_[x - first].area > 0)
                    s[k] = &sums_[x - first];
            }
            std::uint8_t *d = row + 2 * pc;
            if (r_.blend == MapBlend::AddOldWeight)
                BlendPairAddOld(d, pc, y, s);
            else
                BlendPairCoverage(d, pc, y, s);
        }
    }

    void BlendPairCoverage(std::uint8_t *d, int pc, int y, const PixelSums *const s[2])
    {
        // Nothing old shows through here, so no old value or power is read. Two whole pixels add
        // up to twice full_, hence the pair divisor: chroma means 100 and 110 give 105.
        if (s[0] && s[1] && Coverage(s[0]->area) >= 4096 && Coverage(s[1]->area) >= 4096) {
            // A whole pair: luma over each pixel, chroma over both.
            d[0] = static_cast<std::uint8_t>(byFull_(s[0]->ch[0]));
            d[2] = static_cast<std::uint8_t>(byFull_(s[1]->ch[0]));
            d[1] = static_cast<std::uint8_t>(byFullPair_(s[0]->ch[1] + s[1]->ch[1]));
            d[3] = static_cast<std::uint8_t>(byFullPair_(s[0]->ch[2] + s[1]->ch[2]));
            SetPower(pc, y, 4096);
            SetPower(pc + 1, y, 4096);
            return;
        }
        // The order matters, as the first pixel's SetPower is seen in the second's pairPower. With
        // a power map holding zeros and q 2048 on both pixels, chroma first becomes the average
        // 100, then (100 * 2048 + 120 * 2048) / 4096 = 110.
        for (int k = 0; k < 2; ++k) {
            if (!s[k])
                continue;
            const int x = pc + k;
            const std::int64_t q = Coverage(s[k]->area), oldPower = OldPower(x, y);
            // Chroma weighs the pair's powers as they stand now.
            const std::int64_t pairPower = OldPower(pc, y) + (pc + 1 < r_.dst->width ? OldPower(pc + 1, y) : 0);
            d[2 * k] = static_cast<std::uint8_t>(Blend(d[2 * k], Average(s[k]->ch[0], s[k]->area), q, oldPower));
            d[1] = static_cast<std::uint8_t>(Blend(d[1], Average(s[k]->ch[1], s[k]->area), q, pairPower));
            d[3] = static_cast<std::uint8_t>(Blend(d[3], Average(s[k]->ch[2], s[k]->area), q, pairPower));
            SetPower(x, y, q >= 4096 ? 4096 : oldPower + q);
        }
    }

    // Old and new meet as areas, so even full coverage keeps a share of the old pixel: old luma
    // 100 at power 4096 under a whole pixel averaging 200 gives 150, and the power grows to 8192.
    void BlendPairAddOld(std::uint8_t *d, int pc, int y, const PixelSums *const s[2])
    {
        // Chroma is gathered over both pixels and written after the loop, because each step still
        // needs the old d[1] and d[3].
        std::int64_t chroma[2] = {}, chromaArea = 0;
        // Zero is a valid power, so -1 marks the pixel without source, whose power must not be
        // written.
        std::int64_t newPower[2] = {-1, -1};
        for (int k = 0; k < 2; ++k) {
            if (!s[k])
                continue;
            const int x = pc + k;
            const std::int64_t oldPower = OldPower(x, y), oldArea = OldArea(oldPower);
            d[2 * k] = static_cast<std::uint8_t>((s[k]->ch[0] + d[2 * k] * oldArea) / (s[k]->area + oldArea));
            chroma[0] += s[k]->ch[1] + d[1] * oldArea;
            chroma[1] += s[k]->ch[2] + d[3] * oldArea;
            chromaArea += s[k]->area + oldArea;
            newPower[k] = oldPower + Coverage(s[k]->area);
        }
        if (chromaArea > 0) {
            d[1] = static_cast<std::uint8_t>(chroma[0] / chromaArea);
            d[3] = static_cast<std::uint8_t>(chroma[1] / chromaArea);
        }
        for (int k = 0; k < 2; ++k)
            if (newPower[k] >= 0)
                SetPower(pc + k, y, newPower[k]);
    }

    static constexpr int kChannels = ChannelCount(F);

    const MapRequest &r_;
    const AxisPlan &xPlan_;
    // Members initialize in declaration order: columns_ is sized from span_ and the dividers are
    // built from full_, so those two must stay ahead of their users.
    int span_;
    std::vector<std::int64_t> columns_;
    std::vector<PixelSums> sums_;
    std::int64_t full_;
    Divider byFull_, byFullPair_;
};

template <Format F>
void MapLines(const MapRequest &r, const AxisPlan &xPlan, const AxisPlan &yPlan)
{
    // One mapper serves all lines, so its buffers are allocated once per mapping.
    LineMapper<F> mapper(r, xPlan);
    for (int j = 0; j < yPlan.Count(); ++j) {
        const int line = yPlan.firstDst + j;
        // The parity has to be 0 or 1 in this mode; another value matches no line and nothing is
        // drawn.
        if (r.fieldMode == 2 && (line & 1) != r.parity)
            continue;
        const int rows = yPlan.begin[j + 1] - yPlan.begin[j];
        if (rows > 0)
            mapper.MapLine(line, &yPlan.overlaps[yPlan.begin[j]], rows);
    }
}

Format FormatOf(DWORD fourcc)
{
    if (fourcc == FOURCC_RGBQ)
        return Format::Rgbq;
    if (fourcc == FOURCC_RSTC)
        return Format::Rstc;
    if (fourcc == FOURCC_YUY2)
        return Format::Yuy2;
    return Format::Weights;
}

// The power map is addressed with the bitmap's own coordinates, so it may be larger but not
// smaller.
bool IsPowerMap(const MyBmp *map, const MyBmp *like)
{
    return map->bitsPerPixel == 16 && map->width >= like->width && map->height >= like->height;
}

} // namespace

// Neither dst nor src may be null; mbMap and MyBmpMap test both before calling. Nothing is written
// until the layouts and both plans have passed, so a refused request leaves the destination as it
// was.
void MapRect(const MapRequest &r)
{
    const Format format = FormatOf(r.dst->fourcc);
    // The loops read the layout the destination's format names: refuse a
    // source or power map that does not have it rather than read past it.
    if (!HasLayout(r.dst, format) || !HasLayout(r.src, format) ||
        (r.dstPower && !IsPowerMap(r.dstPower, r.dst)) || (r.srcPower && !IsPowerMap(r.srcPower, r.src)))
        return;
    if (r.srcLineStep < 1 || r.srcFirstLine < 0)
        return;
    const int srcRows =
        r.src->height > r.srcFirstLine ? (r.src->height - r.srcFirstLine + r.srcLineStep - 1) / r.srcLineStep : 0;
    const AxisPlan xPlan = BuildAxis(r.x, r.dst->width, r.src->width);
    const AxisPlan yPlan = BuildAxis(r.y, r.dst->height, srcRows);
    // A rectangle that meets no source pixel leaves maxSrc at -1; past this test columns_ has at
    // least one column.
    if (xPlan.Count() <= 0 || yPlan.Count() <= 0 || xPlan.maxSrc < 0 || yPlan.maxSrc < 0)
        return;

    switch (format) {
    case Format::Rgbq:
        return MapLines<Format::Rgbq>(r, xPlan, yPlan);
    case Format::Rstc:
        return MapLines<Format::Rstc>(r, xPlan, yPlan);
    case Format::Yuy2:
        return MapLines<Format::Yuy2>(r, xPlan, yPlan);
    case Format::Weights:
        return MapLines<Format::Weights>(r, xPlan, yPlan);
    }
}

} // namespace zrcommon

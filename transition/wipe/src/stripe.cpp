// Stripe: bands that open from their middles or sweep across, along the
// picture's lines, its columns or a diagonal of the tile, with an optional
// coloured or soft border.
#include "wipeparams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using i64 = std::int64_t;

constexpr int kMaxPeriods = 240;

// The band rules of one period, in units of 1/65536 pixel: where a sample
// shows B fully (inner) and where it lies in the band with its border (outer).
struct Band {
    i64 period;   // D
    i64 border;   // u
    i64 open;     // E
    int style;    // 0 opening from the middle, 1 sweeping
    int count;    // periods
    bool soft;
    bool bothSides;
    bool reverse;

    Band(int styleIn, i64 d, i64 u, int q, int periods, BYTE flags)
        : period(d)
        , border(u)
        , open((styleIn == 0 ? d + 2 * u : d + u) * q / 16384)
        , style(styleIn)
        , count(periods)
        , soft((flags & WIPE_SOFT) != 0)
        , bothSides((flags & WIPE_BOTH_SIDES) != 0)
        , reverse((flags & WIPE_REVERSE) != 0)
    {
    }

    // A ramp over the border: distance into the band's edge, in 4096ths.
    int Edge(i64 distance) const { return soft ? static_cast<int>(distance * 4096 / border) : 4096; }

    void Sample(i64 s, int& inner, int& outer) const
    {
        i64 k = s / period;
        i64 phi = s % period;
        inner = outer = 0;
        if (style == 0) {
            if (reverse)
                phi = (phi + period / 2) % period;
            i64 a = (period - open) / 2, b = (period + open) / 2;
            i64 ia = a + border, ib = b - border;
            if (ia > ib)
                ia = ib = period / 2;
            if (phi < a || phi >= b)
                return;
            if (phi >= ia && phi < ib)
                inner = outer = 4096;
            else
                outer = Edge(std::min(phi - a, b - phi));
            return;
        }
        if (reverse) {
            phi = period - 1 - phi;
            k = count - 1 - k;
        }
        i64 edge = std::min(open, border);
        if (phi < open - edge)
            inner = outer = 4096;
        else if (phi < open)
            outer = Edge(open - phi);
        // The border before the next period's band.
        if (bothSides && k < count - 1 && phi >= period - edge)
            outer = std::max(outer, Edge(phi - (period - edge)));
    }
};

// A weight for each line (or column) of a picture `length` pixels long cut
// into `count` periods: eight samples a pixel.
void BorderedProfile(const Band& band, int length, std::vector<WORD>& inner, std::vector<WORD>& outer)
{
    for (int j = 0; j < length; ++j) {
        int si = 0, so = 0;
        for (int k = 0; k < 8; ++k) {
            int wi, wo;
            band.Sample(static_cast<i64>(j) * 65536 + 4096 + k * 8192, wi, wo);
            si += wi;
            so += wo;
        }
        inner[j] = static_cast<WORD>(si / 8);
        outer[j] = static_cast<WORD>(so / 8);
    }
}

// Without a border the bands are exact intervals: a pixel holds count x
// 32768 units, a period length x 32768; count + 1 periods are laid from 0.
void ExactProfile(int style, bool reverse, int q, int length, int count, std::vector<WORD>& weights)
{
    i64 pixel = static_cast<i64>(count) * 32768;
    i64 period = static_cast<i64>(length) * 32768;
    i64 half = static_cast<i64>(length) * 16384;
    i64 e = static_cast<i64>(q) * length;
    for (int j = 0; j < length; ++j) {
        i64 p0 = j * pixel, p1 = p0 + pixel;
        int weight = 0;
        for (int k = 0; k <= count; ++k) {
            i64 base = k * period;
            i64 lo, hi;
            if (style == 0) {
                lo = reverse ? base - e : base + half - e;
                hi = reverse ? base + e : base + half + e;
            } else {
                lo = reverse ? base + period - 2 * e : base;
                hi = reverse ? base + period : base + 2 * e;
            }
            if (lo <= p0 && hi >= p1) {
                weight = 4096;
                break;
            }
            i64 covered = std::min(hi, p1) - std::max(lo, p0);
            if (covered > 0)
                weight += static_cast<int>(covered * 4096 / pixel);
        }
        weights[j] = static_cast<WORD>(std::min(weight, 4096));
    }
}

WORD* MapLine(ZrBmp* map, int y)
{
    return static_cast<WORD*>(ZrBmpPointer(map, 0, y));
}

// The lines of a job's field: all, or every second from its parity.
int FirstLine(const LpxJob& job)
{
    return (job.field & ZRBMP_FIELD) ? static_cast<int>(job.field & ZRBMP_ODD) : 0;
}

int LineStep(const LpxJob& job)
{
    return (job.field & ZRBMP_FIELD) ? 2 : 1;
}

// Bands parallel to a diagonal of the first tile, repeated over the picture.
void Diagonal(const LpxRun& run, const LpxJob& job, const StripeParams& block, int style, int across, int down,
              int q, bool border)
{
    WipeTile tile = TileOf(run, job, across, down);
    double tw = tile.width, th = tile.height;
    double norm = std::hypot(tw, th);
    // Across the bands: 0 at the starting corner (top-left for the rising
    // diagonal, top-right for the falling one), the span at the far corner.
    double span = 2 * tw * th / norm;
    bool rising = block.direction == 2;
    bool reverse = (block.flags & WIPE_REVERSE) != 0;
    int stripes = LpxBound(block.stripes, 1, 40);
    i64 period = static_cast<i64>(std::ceil(span * 65536 / stripes));
    double u = 0;
    if (border) {
        // The width at right angles to the bands, scaled from the nominal size.
        double nx = th / norm, ny = tw / norm;
        double sx = static_cast<double>(run.width) / run.nominalWidth;
        double sy = static_cast<double>(run.height) / run.nominalHeight;
        u = LpxBound(block.width, 1, 720) * std::hypot(nx * sx, ny * sy);
    }
    // The corner the bands start from decides their direction, so the
    // reverse flag is spent here.
    Band band(style, period, static_cast<i64>(u * 65536), q, stripes,
              static_cast<BYTE>(block.flags & ~WIPE_REVERSE));

    int columns = std::min(tile.width, run.width);
    int rows = std::min(tile.height, run.height);
    for (int y = FirstLine(job); y < rows; y += LineStep(job)) {
        WORD* inner = MapLine(run.power, y);
        WORD* outer = MapLine(run.border, y);
        for (int x = 0; x < columns; ++x) {
            int si = 0, so = 0;
            for (double dx : { 0.25, 0.75 }) {
                double px = x + dx, py = y + 0.5;
                double t = ((rising ? px : tw - px) * th + py * tw) / norm;
                if (reverse)
                    t = span - t;
                int wi, wo;
                band.Sample(std::max<i64>(std::llround(t * 65536), 0), wi, wo);
                si += wi;
                so += wo;
            }
            inner[x] = static_cast<WORD>(si / 2);
            outer[x] = static_cast<WORD>(so / 2);
        }
    }
    LpxBlockDuplicate(run.power, tile.width, tile.height, job.field);
    LpxBlockDuplicate(run.border, tile.width, tile.height, job.field);
}

} // namespace

void RenderStripe(const LpxRun& run, const LpxJob& job)
{
    const StripeParams& block = stripeBlock;
    int across = LpxBound(block.tiles[0], 1, 16), down = LpxBound(block.tiles[1], 1, 12);
    int style = LpxBound(block.style, 0, 1);
    int direction = LpxBound(block.direction, 0, 3);
    bool colour = (block.flags & WIPE_COLOUR) != 0;
    bool border = colour || (block.flags & WIPE_SOFT);
    int q = static_cast<int>(job.p * 16384);

    ZrBmpClear(run.power, job.field);
    ZrBmpClear(run.border, job.field);
    if (direction >= 2) {
        Diagonal(run, job, block, style, across, down, q, border);
    } else {
        bool byLine = direction == 0;
        int length = byLine ? run.height : run.width;
        int nominal = byLine ? run.nominalHeight : run.nominalWidth;
        int count = std::min((byLine ? down : across) * LpxBound(block.stripes, 1, 40), kMaxPeriods);
        std::vector<WORD> inner(static_cast<std::size_t>(length)), outer(static_cast<std::size_t>(length));
        if (border) {
            i64 period = (static_cast<i64>(length) * 65536 + count - 1) / count;
            i64 u = static_cast<i64>(LpxBound(block.width, 1, 720)) * length * 65536 / nominal;
            BorderedProfile(Band(style, period, u, q, count, block.flags), length, inner, outer);
        } else {
            ExactProfile(style, (block.flags & WIPE_REVERSE) != 0, q, length, count, outer);
        }
        for (int y = FirstLine(job); y < run.height; y += LineStep(job)) {
            WORD* in = MapLine(run.power, y);
            WORD* out = MapLine(run.border, y);
            if (byLine) {
                std::fill(in, in + run.width, inner[y]);
                std::fill(out, out + run.width, outer[y]);
            } else {
                std::copy(inner.begin(), inner.end(), in);
                std::copy(outer.begin(), outer.end(), out);
            }
        }
    }
    if (colour)
        ZrBmpComposeColor(job.output, job.second, run.power, run.border, LpxConvertColor(job.output, block.colour),
                          job.first, job.field);
    else
        ZrBmpCompose(job.output, job.second, run.border, job.first, job.field);
}

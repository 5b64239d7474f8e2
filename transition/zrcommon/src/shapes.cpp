// Power-map shapes: circles (hard with 4 x 4 samples, or soft), ellipses,
// rectangles plain or framed. All working values are local, so two threads may
// draw the two fields of one map.
#include <algorithm>
#include <cmath>

#include "zrcommon.h"

namespace {

WORD *PowerLine(MyBmp *map, int y)
{
    return reinterpret_cast<WORD *>(map->pixels + static_cast<std::ptrdiff_t>(y) * map->stride);
}

// These shapes take fieldMode as the line step; steps below 1 count as 1.
struct LineWalk {
    int first, step;
};

LineWalk WalkOf(int fieldMode, int parity)
{
    return {std::max(parity, 0), std::max(fieldMode, 1)};
}

int TruncClip(double v, int limit)
{
    if (std::isnan(v) || v < 0)
        return 0;
    return v >= limit ? limit : static_cast<int>(v);
}

// Column range [left, right) of a line where a circle reaches, from the distance
// between the centre and the line's edge.
struct Span {
    int left = 0, right = 0;
    bool Contains(int i) const { return i >= left && i < right; }
};

// Outer span: every pixel the circle touches (left truncated, right rounded up).
Span OuterSpan(double cx, double r, double d, int width)
{
    if (!(d < r))
        return {};
    const double h = std::sqrt(r * r - d * d);
    return {TruncClip(cx - h, width), TruncClip(cx + h + 0.99999, width)};
}

// Inner span: the pixels wholly inside (left rounded up, right truncated).
Span InnerSpan(double cx, double r, double d, int width)
{
    if (!(d < r))
        return {};
    const double h = std::sqrt(r * r - d * d);
    return {TruncClip(cx - h + 0.99999, width), TruncClip(cx + h, width)};
}

struct CircleLine {
    double top;      // the line's top in horizontal pixels
    double nearDist; // distance from the centre to the line's nearer edge
    double farDist;  // and to its farther edge
};

CircleLine LineGeometry(int j, int centreLine, double cy, double aspect)
{
    const double top = j * aspect, bottom = top + aspect;
    if (j < centreLine)
        return {top, cy - bottom, cy - top};
    if (j > centreLine)
        return {top, top - cy, bottom - cy};
    return {top, 0.0, std::max(cy - top, bottom - cy)};
}

void HardCircleLine(WORD *row, int width, double cx, double cy, double r, double aspect, const CircleLine &g)
{
    const Span outer = OuterSpan(cx, r, g.nearDist, width), inner = InnerSpan(cx, r, g.farDist, width);
    const double r2 = r * r;
    for (int i = 0; i < width; ++i) {
        if (!outer.Contains(i)) {
            row[i] = 0;
        } else if (inner.Contains(i)) {
            row[i] = 4096;
        } else {
            int w = 0;
            for (int b = 0; b < 4; ++b) {
                const double y = g.top - cy + aspect * (0.125 + 0.25 * b);
                for (int a = 0; a < 4; ++a) {
                    const double x = i - cx + 0.125 + 0.25 * a;
                    if (x * x + y * y <= r2)
                        w += 256;
                }
            }
            row[i] = static_cast<WORD>(w);
        }
    }
}

struct SoftCircle {
    double cx, cy, r, rIn, slope;

    int Weight(double x, double y) const
    {
        const double d = std::sqrt(x * x + y * y);
        if (d <= rIn)
            return 4096;
        if (d <= r)
            return static_cast<int>((r - d) * slope + 0.5);
        return 0;
    }
};

void SoftCircleLine(WORD *row, int width, const SoftCircle &c, double aspect, const CircleLine &g)
{
    const Span outer = OuterSpan(c.cx, c.r, g.nearDist, width);    // touched by the circle
    const Span ramp = InnerSpan(c.cx, c.r, g.farDist, width);      // wholly inside it
    const Span innerEdge = OuterSpan(c.cx, c.rIn, g.nearDist, width); // touched by the inner circle
    const Span core = InnerSpan(c.cx, c.rIn, g.farDist, width);    // wholly inside the inner circle
    for (int i = 0; i < width; ++i) {
        if (!outer.Contains(i)) {
            row[i] = 0;
        } else if (core.Contains(i)) {
            row[i] = 4096;
        } else if (ramp.Contains(i) && !innerEdge.Contains(i)) {
            row[i] = static_cast<WORD>(c.Weight(i + 0.5 - c.cx, g.top + aspect * 0.5 - c.cy));
        } else {
            int sum = 0;
            for (double fy : {0.25, 0.75})
                for (double fx : {0.25, 0.75})
                    sum += c.Weight(i + fx - c.cx, g.top + aspect * fy - c.cy);
            row[i] = static_cast<WORD>(sum / 4);
        }
    }
}

// Framed rectangles work in 1/32 pixel.
struct Frame {
    std::int64_t x0, y0, x1, y1; // the rectangle
    std::int64_t ex, ey;         // corner sizes
    bool soft, rounded;

    // Ramp from 0 at the rectangle's boundary to 4096 at the inner side of the
    // edge band: 4096 - 4k for k = 0 to 1024.
    static int Ramp(std::int64_t k) { return 4096 - 4 * static_cast<int>(std::clamp<std::int64_t>(k, 0, 1024)); }

    int Sample(std::int64_t px, std::int64_t py) const
    {
        if (px < x0 || px >= x1 || py < y0 || py >= y1)
            return 0;
        const std::int64_t dx = std::min(px - x0, x1 - px), dy = std::min(py - y0, y1 - py);
        const bool corner = dx < ex && dy < ey;
        if (!soft) {
            if (!rounded || !corner)
                return 4096;
            const std::int64_t ux = ex - dx, uy = ey - dy; // from the corner circle's centre
            return ux * ux * ey * ey + uy * uy * ex * ex <= ex * ex * ey * ey ? 4096 : 0;
        }
        if (rounded && corner) {
            const std::int64_t ux = ex - dx, uy = (ey - dy) * ex / ey;
            const auto squared = static_cast<DWORD>(std::min<std::int64_t>(ux * ux + uy * uy, 0xFFFFFFFF));
            return Ramp(static_cast<std::int64_t>(CalcuSqr(squared)) * 1024 / ex);
        }
        const std::int64_t kx = dx < ex ? (ex - dx) * 1024 / ex : 0;
        const std::int64_t ky = dy < ey ? (ey - dy) * 1024 / ey : 0;
        return Ramp(std::max(kx, ky));
    }

    // Hard edges count 2 x 2 samples of 1024; soft edges average the ramp at
    // the same points, rounding half up.
    int Pixel(int i, int j) const
    {
        int sum = 0;
        for (int b : {8, 24})
            for (int a : {8, 24})
                sum += Sample(std::int64_t{i} * 32 + a, std::int64_t{j} * 32 + b);
        return soft ? (sum + 2) / 4 : sum / 4;
    }
};

std::int64_t Scaled(double v, double scale)
{
    constexpr double kLimit = (1 << 27) - 1; // keeps 16.16 conversions inside 32 bits
    if (std::isnan(v))
        return 0;
    return static_cast<std::int64_t>(std::clamp(v * scale, -kLimit, kLimit));
}

void FramedRect(MyBmp *map, DWORD flags, double x, double y, double w, double h, double edgeX, double edgeY,
                int fieldMode, int parity)
{
    if (!(w > 0 && h > 0))
        return;
    edgeX = std::max(edgeX, 0.0);
    edgeY = std::max(edgeY, 0.0);
    // Corners too large for the rectangle shrink, keeping their ratio.
    double shrink = 1.0;
    if (edgeX > 0 && w < 2 * edgeX)
        shrink = std::min(shrink, w / (2 * edgeX));
    if (edgeY > 0 && h < 2 * edgeY)
        shrink = std::min(shrink, h / (2 * edgeY));
    Frame f;
    f.x0 = Scaled(x, 32);
    f.y0 = Scaled(y, 32);
    f.x1 = f.x0 + Scaled(w, 32);
    f.y1 = f.y0 + Scaled(h, 32);
    f.ex = Scaled(edgeX * shrink, 32);
    f.ey = Scaled(edgeY * shrink, 32);
    f.soft = flags & MBP_RECT_SOFT;
    f.rounded = flags & MBP_RECT_ROUNDED;
    if (f.ex <= 0 || f.ey <= 0) // no corner to round and no band to ramp
        f.ex = f.ey = 0;

    const int left = static_cast<int>(std::max<std::int64_t>(f.x0 >> 5, 0));
    const int right = static_cast<int>(std::min<std::int64_t>((f.x1 + 31) >> 5, map->width));
    const int top = static_cast<int>(std::max<std::int64_t>(f.y0 >> 5, 0));
    const int bottom = static_cast<int>(std::min<std::int64_t>((f.y1 + 31) >> 5, map->height));
    const LineWalk walk = WalkOf(fieldMode, parity);
    for (int j = walk.first; j < bottom; j += walk.step) {
        if (j < top)
            continue;
        WORD *row = PowerLine(map, j);
        for (int i = left; i < right; ++i)
            row[i] = static_cast<WORD>(std::max<int>(row[i], f.Pixel(i, j)));
    }
}

} // namespace

extern "C" {

void mbpCircle(MyBmp *map, float cx, float cy, float radius, float softWidth, int, float pixelAspect, int fieldMode,
               int parity)
{
    const double aspect = pixelAspect > 0 ? pixelAspect : 1.0;
    const double r = std::max<double>(radius, 0.0);
    const int centreLine = TruncClip(cy / aspect, map->height);
    const LineWalk walk = WalkOf(fieldMode, parity);
    const SoftCircle soft{cx, cy, r, std::max(r - softWidth, 0.0), softWidth > 0 ? 4096.0 / softWidth : 0.0};
    for (int j = walk.first; j < map->height; j += walk.step) {
        const CircleLine g = LineGeometry(j, centreLine, cy, aspect);
        if (softWidth > 0)
            SoftCircleLine(PowerLine(map, j), map->width, soft, aspect, g);
        else
            HardCircleLine(PowerLine(map, j), map->width, cx, cy, r, aspect, g);
    }
}

void mbpEllipse(MyBmp *map, int, float fcx, float fcy, float frx, float fry, int, int, int fieldMode, int parity)
{
    const bool field = fieldMode == 2;
    const int first = field && parity ? 1 : 0, step = field ? 2 : 1;
    const double cx = fcx, cy = fcy, rx2 = double{frx} * frx, ry2 = double{fry} * fry;
    const bool empty = !(frx > 0 && fry > 0);
    for (int j = first; j < map->height; j += step) {
        WORD *row = PowerLine(map, j);
        std::fill(row, row + map->width, 0);
        if (empty)
            continue;
        // Squared half width of the ellipse at each of the four sample rows.
        double half2[4], widest = -1;
        for (int b = 0; b < 4; ++b) {
            const double y = j + 0.25 * b - cy;
            half2[b] = rx2 - (rx2 / ry2) * y * y;
            widest = std::max(widest, half2[b]);
        }
        if (widest < 0)
            continue;
        const double reach = std::sqrt(widest) + 1;
        const int left = TruncClip(std::floor(cx - reach), map->width);
        const int right = TruncClip(std::ceil(cx + reach) + 1, map->width);
        for (int i = left; i < right; ++i) {
            int w = 0;
            for (int a = 0; a < 4; ++a) {
                const double x = i + 0.25 * a - cx;
                for (int b = 0; b < 4; ++b)
                    if (x * x <= half2[b])
                        w += 256;
            }
            row[i] = static_cast<WORD>(w);
        }
    }
}

void mbpClear(MyBmp *map, int fieldMode, int parity)
{
    MyBmpSetPower(map, 0, 0, map->width, map->height, 0, fieldMode, parity);
}

void mbpRect(MyBmp *map, DWORD flags, float x, float y, float w, float h, float edgeX, float edgeY, int fieldMode,
             int parity)
{
    if (flags & MBP_RECT_FRAMED) {
        FramedRect(map, flags, x, y, w, h, edgeX, edgeY, fieldMode, parity);
        return;
    }
    if (flags & 7)
        return;
    // At 1/4096 pixel this is the partial-coverage rectangle: 16.16 = 1/4096 x 16.
    MyBmpPowerRect(map, static_cast<int>(Scaled(x, 4096) * 16), static_cast<int>(Scaled(y, 4096) * 16),
                   static_cast<int>(Scaled(w, 4096) * 16), static_cast<int>(Scaled(h, 4096) * 16), fieldMode, parity);
}

} // extern "C"

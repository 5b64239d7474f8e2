// ZrBmpPowerRect: a rectangle drawn into a power map at 1/64-pixel
// precision, with hard anti-aliased edges (added or merged by maximum) or
// with an edge zone: soft ramps, rounded corners, or both.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ramps.h"
#include "zrbmpint.h"

using namespace lpxgui;

namespace {

// Float pixels to sixty-fourths, truncated toward zero (kept far from overflow).
int To64(float v)
{
    return static_cast<int>(std::clamp(64.0 * v, -1e9, 1e9));
}

// Lines of the rectangle that the field flags let through.
struct LineRange {
    int first, end, step;
};

LineRange FieldRange(int first, int end, DWORD flags)
{
    if (!(flags & ZRBMP_FIELD))
        return {first, end, 1};
    if ((first & 1) != static_cast<int>(flags & ZRBMP_ODD))
        ++first;
    return {first, end, 2};
}

void HardRect(MyBmp *map, float x, float y, float w, float h, DWORD flags)
{
    const DWORD op = flags & 0x70;
    if (op != 0 && op != ZRPOWER_MAX)
        return;
    const int X0 = std::max(To64(x), 0), Y0 = std::max(To64(y), 0);
    const int X1 = std::min(To64(x + w), 64 * map->width), Y1 = std::min(To64(y + h), 64 * map->height);
    const int c0 = X0 >> 6, cEnd = (X1 + 63) >> 6;
    const LineRange lines = FieldRange(Y0 >> 6, (Y1 + 63) >> 6, flags);
    if (cEnd <= c0 || lines.end <= (Y0 >> 6))
        return;
    for (int j = lines.first; j < lines.end; j += lines.step) {
        const int cy = std::min(Y1, 64 * j + 64) - std::max(Y0, 64 * j);
        WORD *row = WeightRow(map, j);
        for (int c = c0; c < cEnd; ++c) {
            const int cx = std::min(X1, 64 * c + 64) - std::max(X0, 64 * c);
            const int v = cx * cy;
            if (v <= 0)
                continue;
            if (v == 4096)
                row[c] = 4096;
            else if (op == 0)
                row[c] = static_cast<WORD>(row[c] + v);
            else
                row[c] = std::max<WORD>(row[c], static_cast<WORD>(v));
        }
    }
}

// One axis of a zone rectangle, in sixty-fourths: outer edges a0, a1, inner
// edges i0, i1 (all clipped to the map), zone width e; ramp null for hard edges.
struct Axis {
    int a0, i0, i1, a1, e;
    const std::uint16_t *ramp;

    int Ramp(std::int64_t index) const { return ramp[std::clamp<std::int64_t>(index, 0, kEdgeRampLast)]; }

    // Weight of index j on the side from a0 to i0 (64 j < i0).
    int Side(int j, int a0s, int i0s) const
    {
        const int top = 64 * j;
        if (top + 64 <= i0s) {
            if (a0s > top) {
                // The outermost line, cut by the outer edge.
                const int k = top + 64 - a0s;
                if (!ramp)
                    return 64 * k;
                const int m = i0s - a0s - k / 2;
                return Ramp(static_cast<std::int64_t>(m) * kEdgeRampLast / e) * k / 64;
            }
            if (!ramp)
                return 4096;
            const int d = i0s - top;
            return Ramp(static_cast<std::int64_t>(d - 32) * kEdgeRampLast / e);
        }
        // The boundary line that the inner edge cuts.
        const int s = i0s - top;
        if (!ramp)
            return a0s <= top ? 4096 : 64 * (top + 64 - a0s);
        const int zone = s > e ? ramp[kEdgeRampLast / 2] * e : Ramp(static_cast<std::int64_t>(s / 2) * kEdgeRampLast / e) * s;
        return ((64 - s) * 4096 + zone) / 64;
    }

    // The profile over indexes [first, end): the smaller of the two sides
    // where both reach an index.
    std::vector<int> Profile(int first, int end) const
    {
        std::vector<int> p(static_cast<std::size_t>(std::max(end - first, 0)), 4096);
        const int mirror = 64 * end; // reflects the far side onto the near one
        for (int j = first; j < end; ++j) {
            int v = 4096;
            if (64 * j < i0)
                v = std::min(v, Side(j, a0, i0));
            if (64 * j + 64 > i1)
                v = std::min(v, Side(end - 1 - j, mirror - a1, mirror - i1));
            p[static_cast<std::size_t>(j - first)] = v;
        }
        return p;
    }

    // Zone indexes lie wholly outside the inner edges; boundary indexes are
    // cut by one.
    bool Zone(int j) const { return j < (i0 >> 6) || j >= ((i1 + 63) >> 6); }
    bool Middle(int j) const { return j >= ((i0 + 63) >> 6) && j < (i1 >> 6); }
    bool Near(int j) const { return 64 * j + 32 < (i0 + i1) / 2; }
};

void ZoneRect(MyBmp *map, float x, float y, float w, float h, float edgeX, float edgeY, DWORD flags)
{
    // The zone shrinks in proportion until it fits the rectangle.
    float ex = edgeX, ey = edgeY;
    if (w <= 2 * edgeX || h <= 2 * edgeY) {
        if (edgeY > 0 && w > edgeX * h / edgeY) {
            ex = edgeX * h / (2 * edgeY);
            ey = h / 2;
        } else {
            ex = w / 2;
            ey = edgeX > 0 ? edgeY * w / (2 * edgeX) : 0;
        }
    }
    const int EX = To64(ex), EY = To64(ey);
    const int limitX = 64 * map->width, limitY = 64 * map->height;
    const int X0u = To64(x), Y0u = To64(y), X1u = To64(x + w), Y1u = To64(y + h);
    const bool soft = flags & ZRPOWER_SOFT;
    const Ramps &tables = RampTables();
    const std::uint16_t *edge = !soft ? nullptr
                                : (flags & ZRPOWER_SMOOTH) ? tables.smoothEdge.data()
                                                           : tables.linearEdge.data();
    const std::uint16_t *radial = (flags & ZRPOWER_SMOOTH) ? tables.smoothRadial.data() : tables.linearRadial.data();

    const Axis ax{std::max(X0u, 0), std::clamp(X0u + EX, 0, limitX), std::clamp(X1u - EX, 0, limitX),
                  std::min(X1u, limitX), EX, edge};
    const Axis ay{std::max(Y0u, 0), std::clamp(Y0u + EY, 0, limitY), std::clamp(Y1u - EY, 0, limitY),
                  std::min(Y1u, limitY), EY, edge};
    const int c0 = ax.a0 >> 6, cEnd = (ax.a1 + 63) >> 6;
    const int l0 = ay.a0 >> 6, lEnd = (ay.a1 + 63) >> 6;
    if (cEnd <= c0 || lEnd <= l0)
        return;
    // Profiles as long as the rectangle: no limit on the map's size.
    const std::vector<int> K = ax.Profile(c0, cEnd);
    const std::vector<int> L = ay.Profile(l0, lEnd);

    const bool round = flags & ZRPOWER_ROUND;
    const std::int64_t ex2 = static_cast<std::int64_t>(EX) * EX, ey2 = static_cast<std::int64_t>(EY) * EY;
    // The corner's weight of one pixel, or -1 where the corner is not drawn.
    auto corner = [&](int c, int j, int l, int k) -> int {
        const int cx = ax.Near(c) ? ax.i0 : ax.i1, cy = ay.Near(j) ? ay.i0 : ay.i1;
        if (!round)
            return std::min(l, k);
        if (ex2 == 0 || ey2 == 0)
            return -1;
        if (soft) {
            const std::int64_t dx = std::abs(cx - (64 * c + 32)), dy = std::abs(cy - (64 * j + 32));
            const std::int64_t i = kRadialRampLast * dx * dx / ex2 + kRadialRampLast * dy * dy / ey2;
            return i > kRadialRampLast ? -1 : radial[i];
        }
        // Four samples, the vertical distances scaled so that the ellipse is a
        // circle of radius EX.
        int inside = 0;
        std::int64_t nearest = INT64_MAX;
        for (int sy : {16, 48})
            for (int sx : {16, 48}) {
                const std::int64_t dx = cx - (64 * c + sx);
                const std::int64_t dy = static_cast<std::int64_t>(cy - (64 * j + sy)) * EX / EY;
                const std::int64_t d2 = dx * dx + dy * dy;
                nearest = std::min(nearest, d2);
                inside += d2 <= ex2 ? 1 : 0;
            }
        return nearest > ex2 ? -1 : 1024 * inside;
    };

    const LineRange lines = FieldRange(l0, lEnd, flags);
    for (int j = lines.first; j < lines.end; j += lines.step) {
        WORD *row = WeightRow(map, j);
        const int l = L[static_cast<std::size_t>(j - l0)];
        for (int c = c0; c < cEnd; ++c) {
            const int k = K[static_cast<std::size_t>(c - c0)];
            int v;
            if (ax.Middle(c))
                v = ay.Middle(j) ? 4096 : l;
            else if (ay.Middle(j))
                v = k;
            else if (ay.Zone(j) && ax.Zone(c))
                v = corner(c, j, l, k);
            else
                v = k * l / 4096;
            if (v == 4096)
                row[c] = 4096;
            else if (v > row[c])
                row[c] = static_cast<WORD>(v);
        }
    }
}

} // namespace

extern "C" void ZrBmpPowerRect(MyBmp *map, float x, float y, float w, float h, float edgeX, float edgeY,
                               DWORD flags)
{
    if ((flags & ZRPOWER_ZONE) && (flags & (ZRPOWER_SOFT | ZRPOWER_ROUND)))
        ZoneRect(map, x, y, w, h, edgeX, edgeY, flags);
    else
        HardRect(map, x, y, w, h, flags);
}

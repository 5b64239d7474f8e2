// ZrBmpPowerCircle: a circle, hard or with a soft rim, written into whole
// lines of a power map. Lines are aspect pixel widths high, so a circle comes
// out round on a screen that shows the map's pixels with that aspect.
#include <algorithm>
#include <cmath>

#include "ramps.h"
#include "zrbmpint.h"

using namespace lpxgui;

namespace {

// Columns [begin, end) of a span, cut to the width.
struct Span {
    int begin = 0, end = 0;
    bool Has(int x) const { return x >= begin && x < end; }
};

int Cut(double v, int width)
{
    return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(width)));
}

// The outer span reaches the circle at the line's edge nearer to the centre,
// the inner span where the farther edge also lies within the radius.
void Spans(double cx, double cy, double radius, double top, double bottom, bool above, int width, Span &outer,
           Span &inner)
{
    outer = inner = Span{};
    if (radius <= 0)
        return;
    const double nearEdge = above ? bottom : top, farEdge = above ? top : bottom;
    const double en = nearEdge - cy, ef = farEdge - cy;
    if (en * en > radius * radius)
        return;
    const double h = std::sqrt(radius * radius - en * en);
    outer = {Cut(std::trunc(cx - h), width), Cut(std::trunc(cx + h + 0.99999), width)};
    if (ef * ef > radius * radius)
        return;
    const double hf = std::sqrt(radius * radius - ef * ef);
    inner = {Cut(std::trunc(cx - hf + 0.99999), width), Cut(std::trunc(cx + hf), width)};
}

} // namespace

extern "C" void ZrBmpPowerCircle(MyBmp *map, float cx, float cy, float radius, float softWidth, float aspect,
                                 DWORD flags)
{
    const double r = std::max(radius, 0.0f), a = aspect, x0 = cx, y0 = cy;
    const bool soft = softWidth > 0;
    const double ri = soft ? std::max(r - softWidth, 0.0) : r;
    const double scale = soft ? 1024.0 / softWidth : 0;
    const Ramps &tables = RampTables();
    const auto &ramp = (flags & ZRPOWER_SMOOTH) ? tables.smoothEdge : tables.linearEdge;
    // Weight at a distance from the centre (soft circles).
    auto weightAt = [&](double d) -> int {
        if (d > r)
            return 0;
        if (d <= ri)
            return 4096;
        const int k = static_cast<int>(std::floor((r - d) * scale + 0.5));
        return ramp[std::clamp(kEdgeRampLast - k, 0, kEdgeRampLast)];
    };
    const int centreLine = a > 0 ? std::min(static_cast<int>(std::trunc(y0 / a)), map->height) : map->height;
    const FieldLines lines = LinesOf(flags);
    for (int y = lines.first; y < map->height; y += lines.step) {
        WORD *row = WeightRow(map, y);
        std::fill(row, row + map->width, WORD{0});
        const double top = y * a, bottom = top + a;
        const bool above = y < centreLine;
        Span outer, inner;
        Spans(x0, y0, r, top, bottom, above, map->width, outer, inner);
        if (!soft) {
            for (int x = outer.begin; x < outer.end; ++x) {
                if (inner.Has(x)) {
                    row[x] = 4096;
                    continue;
                }
                // Sixteen samples of the pixel, 256 each within the radius.
                int v = 0;
                for (int sy = 1; sy < 8; sy += 2)
                    for (int sx = 1; sx < 8; sx += 2) {
                        const double dx = x + sx / 8.0 - x0, dy = top + a * sy / 8.0 - y0;
                        v += dx * dx + dy * dy <= r * r ? 256 : 0;
                    }
                row[x] = static_cast<WORD>(v);
            }
            continue;
        }
        Span rimOuter, rimInner;
        Spans(x0, y0, ri, top, bottom, above, map->width, rimOuter, rimInner);
        for (int x = outer.begin; x < outer.end; ++x) {
            const bool outerCrosses = !inner.Has(x);
            const bool innerCrosses = ri > 0 && rimOuter.Has(x) && !rimInner.Has(x);
            if (!outerCrosses && ri > 0 && rimInner.Has(x)) {
                row[x] = 4096;
            } else if (outerCrosses || innerCrosses) {
                // Four samples where a rim crosses the pixel.
                int sum = 0;
                for (double fy : {0.25, 0.75})
                    for (double fx : {0.25, 0.75}) {
                        const double dx = x + fx - x0, dy = top + a * fy - y0;
                        sum += weightAt(std::sqrt(dx * dx + dy * dy));
                    }
                row[x] = static_cast<WORD>(sum / 4);
            } else {
                const double dx = x + 0.5 - x0, dy = top + a * 0.5 - y0;
                row[x] = static_cast<WORD>(weightAt(std::sqrt(dx * dx + dy * dy)));
            }
        }
    }
}

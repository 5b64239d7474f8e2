// The "(Under Scan)" variants: whole pictures slide or squeeze in, timed so
// that the entering picture's safe area arrives complete, with an optional
// coloured border along the moving edge.
#include "slideparams.h"

#include <algorithm>

namespace {

enum Direction { kLeft, kTop, kRight, kBottom, kTopLeft, kTopRight, kBottomRight, kBottomLeft, kCentre };

struct Rect {
    float x, y, w, h;
};

struct Border {
    bool on;
    float bx, by;
};

Border BorderOf(const LpxRun& run, BYTE flags, int width)
{
    Border b { (flags & (UNDERSCAN_COLOUR | UNDERSCAN_SOFT)) != 0, 0, 0 };
    if (b.on)
        LpxBorderSize(run, width, b.bx, b.by);
    return b;
}

// Enlarges one side of the travelling box so that wb : hb is p : q, so the
// entering picture reaches the safe area's far corner in both directions at
// once. An empty target leaves the box as it is.
void Fit(float& wb, float& hb, float p, float q)
{
    if (p <= 0 || q <= 0)
        return;
    if (wb * q >= hb * p)
        hb = wb * q / p;
    else
        wb = hb * p / q;
}

void FitDiagonal(const LpxRun& run, int d, float& wb, float& hb)
{
    float w = static_cast<float>(run.width), h = static_cast<float>(run.height);
    switch (d) {
    case kTopLeft:
        Fit(wb, hb, run.sr, run.sb);
        break;
    case kTopRight:
        Fit(wb, hb, w - run.sx, run.sb);
        break;
    case kBottomRight:
        Fit(wb, hb, w - run.sx, h - run.sy);
        break;
    case kBottomLeft:
        Fit(wb, hb, run.sr, h - run.sy);
        break;
    case kCentre:
        Fit(wb, hb, run.sw, run.sh);
        break;
    default:
        break;
    }
}

bool FromLeft(int d)
{
    return d == kLeft || d == kTopLeft || d == kBottomLeft;
}

bool FromRight(int d)
{
    return d == kRight || d == kTopRight || d == kBottomRight;
}

bool FromTop(int d)
{
    return d == kTop || d == kTopLeft || d == kTopRight;
}

bool FromBottom(int d)
{
    return d == kBottom || d == kBottomLeft || d == kBottomRight;
}

// The part of B in the work picture through the power map, then over A; with
// a border, the band between the part and `outer` takes the colour.
void ComposeUnderScan(const LpxRun& run, const LpxJob& job, const Border& border, BYTE flags, COLORREF colour,
                      const Rect& outer)
{
    if (!border.on) {
        ZrBmpCompose(job.output, run.work, run.power, job.first, job.field);
        return;
    }
    DWORD shape = job.field | ZRPOWER_MAX | ((flags & UNDERSCAN_SOFT) ? ZRPOWER_ZONE | ZRPOWER_SOFT : ZRPOWER_ZONE)
                  | ((flags & UNDERSCAN_ROUND) ? ZRPOWER_ROUND : 0);
    ZrBmpClear(run.border, job.field);
    ZrBmpPowerRect(run.border, outer.x, outer.y, outer.w, outer.h, border.bx, border.by, shape);
    ZrBmpComposeColor(job.output, run.work, run.power, run.border, LpxConvertColor(job.output, colour), job.first,
                      job.field);
}

// How far the travelling box (the picture and `bands` borders, fitted to
// the diagonal) has come at the job's point.
struct Travel {
    float w, h;   // the picture
    float tw, th; // the box's part come in
};

Travel TravelOf(const LpxRun& run, const LpxJob& job, const Border& border, int d, int bands)
{
    const float w = static_cast<float>(run.width), h = static_cast<float>(run.height);
    float wb = w + bands * border.bx, hb = h + bands * border.by;
    FitDiagonal(run, d, wb, hb);
    const float p = static_cast<float>(job.p);
    return { w, h, wb * p, hb * p };
}

// B's part src mapped to dst through the power map, then composed over A
// with the border of hx, hy around dst.
void MapUnderScan(const LpxRun& run, const LpxJob& job, const Border& border, const UnderScanParams& block,
                  const Rect& dst, const Rect& src, float hx, float hy)
{
    ZrBmpClear(run.power, job.field);
    ZrBmpMap(run.work, run.power, dst.x, dst.y, dst.w, dst.h, job.second, nullptr, src.x, src.y, src.w, src.h,
             job.field);
    ComposeUnderScan(run, job, border, block.flags, block.colour,
                     { dst.x - hx, dst.y - hy, dst.w + 2 * hx, dst.h + 2 * hy });
}

} // namespace

void RenderSlideUnderScan(const LpxRun& run, const LpxJob& job)
{
    const UnderScanParams& block = slideUnderScanBlock;
    int d = LpxBound(block.direction, kLeft, kBottomLeft);
    Border border = BorderOf(run, block.flags, LpxBound(block.width, 0, 80));
    const auto [w, h, tw, th] = TravelOf(run, job, border, d, 1);
    float dx = std::min(tw, border.bx), dy = std::min(th, border.by);
    float g = std::min(w, tw - dx), f = std::min(h, th - dy);
    if (d == kLeft || d == kRight)
        f = h;
    if (d == kTop || d == kBottom)
        g = w;

    // The entering picture leads with its safe area's far edge until it
    // reaches its place.
    Rect dst { FromRight(d) ? w - g : 0, FromBottom(d) ? h - f : 0, g, f };
    float srcX = FromLeft(d) ? std::max(run.sr - g, 0.0f) : FromRight(d) ? std::min(w - g, run.sx) : 0;
    float srcY = FromTop(d) ? std::max(run.sb - f, 0.0f) : FromBottom(d) ? std::min(h - f, run.sy) : 0;

    MapUnderScan(run, job, border, block, dst, { srcX, srcY, g, f }, dx, dy);
}

void RenderStretchUnderScan(const LpxRun& run, const LpxJob& job)
{
    const UnderScanParams& block = stretchUnderScanBlock;
    int d = LpxBound(block.direction, kLeft, kCentre);
    Border border = BorderOf(run, block.flags, LpxBound(block.width, 1, 80));
    // Opening from the centre, the box has a border on both sides.
    const auto [w, h, tw, th] = TravelOf(run, job, border, d, d == kCentre ? 2 : 1);

    float hx, hy;
    Rect dst, src;
    if (d == kCentre) {
        hx = std::min(border.bx, tw / 2);
        hy = std::min(border.by, th / 2);
        float pw = tw - 2 * hx, ph = th - 2 * hy;
        float x = std::max((run.sx + run.sr - pw) / 2, 0.0f);
        float y = std::max((run.sy + run.sb - ph) / 2, 0.0f);
        dst = { x, y, std::min(w, x + pw) - x, std::min(h, y + ph) - y };
        // B's safe area squeezed in until the band outgrows it, then B as it is.
        src = dst.w <= run.sw ? Rect { run.sx, run.sy, run.sw, run.sh } : dst;
    } else {
        hx = std::min(tw, border.bx);
        hy = std::min(th, border.by);
        float pw = std::min(w, tw - hx), ph = std::min(h, th - hy);
        float sx = std::min(run.sx, w - pw), sy = std::min(run.sy, h - ph);
        if (d == kTop || d == kBottom)
            pw = w;
        if (d == kLeft || d == kRight)
            ph = h;
        dst = { FromRight(d) ? w - pw : 0, FromBottom(d) ? h - ph : 0, pw, ph };
        // From B's entering edge to its safe area's far edge.
        src.x = FromRight(d) ? sx : 0;
        src.w = FromLeft(d) ? std::max(run.sr, pw) : FromRight(d) ? w - sx : w;
        src.y = FromBottom(d) ? sy : 0;
        src.h = FromTop(d) ? std::max(run.sb, ph) : FromBottom(d) ? h - sy : h;
    }

    MapUnderScan(run, job, border, block, dst, src, hx, hy);
}

void RenderPushStretch(const LpxRun& run, const LpxJob& job)
{
    const PushStretchParams& block = pushStretchBlock;
    Border border = BorderOf(run, block.flags, LpxBound(block.width, 1, 80));
    bool vertical = block.orientation != 0;
    bool centre = block.opening != 0;
    float p = static_cast<float>(job.p);
    // Work along x; a vertical push swaps the axes when mapping.
    float w = static_cast<float>(vertical ? run.height : run.width);
    float h = static_cast<float>(vertical ? run.width : run.height);
    float b = vertical ? border.by : border.bx;
    float s0 = vertical ? run.sy : run.sx;
    float sSize = vertical ? run.sh : run.sw;
    float sEnd = s0 + sSize;
    auto map = [&](const MyBmp* src, Rect from, Rect to) {
        if (vertical) {
            from = { from.y, from.x, from.h, from.w };
            to = { to.y, to.x, to.h, to.w };
        }
        ZrBmpMap(job.output, run.power, to.x, to.y, to.w, to.h, src, nullptr, from.x, from.y, from.w, from.h,
                 job.field);
    };

    float t = (w + (centre ? 2 : 1) * b) * p;
    ZrBmpClear(run.power, job.field);
    if (!centre) {
        if (w - t > 0) {
            float x0 = std::min(t, s0);
            map(job.first, { x0, 0, w - x0, h }, { t, 0, w - t, h });
        }
        if (t - b > 0) {
            float bw = std::min(w, t - b);
            map(job.second, { 0, 0, std::max(bw, sEnd), h }, { 0, 0, bw, h });
        }
    } else {
        float a = (w - t) / 2;
        if (a > 0)
            map(job.first, { 0, 0, w / 2, h }, { 0, 0, a, h });
        if (w - (t + a) > 0)
            map(job.first, { w / 2, 0, w / 2, h }, { t + a, 0, w - (t + a), h });
        if (t - 2 * b > 0) {
            float bw = std::min(w, t - 2 * b);
            float x = (w - bw) / 2;
            // B's safe area opens out until the opening outgrows it.
            Rect from = x > s0 ? Rect { s0, 0, sSize, h } : Rect { x, 0, bw, h };
            map(job.second, from, { x, 0, bw, h });
        }
    }
    if (border.on)
        ZrBmpComposeColor(job.output, job.output, run.power, nullptr, LpxConvertColor(job.output, block.colour),
                          nullptr, job.field);
}

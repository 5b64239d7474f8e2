// mbMap: float-rectangle mapping with a field-aware source.
#include <algorithm>
#include <cmath>

#include "mapengine.h"

namespace {

// Truncates toward zero, bounded so that absurd floats cannot overflow.
std::int64_t Trunc(double v)
{
    constexpr double kLimit = 1ll << 40;
    if (std::isnan(v))
        return 0;
    return static_cast<std::int64_t>(std::clamp(v, -kLimit, kLimit));
}

} // namespace

extern "C" void mbMap(void *, MyBmp *dst, MyBmp *dstPower, float fdx, float fdy, float fdw, float fdh,
                      const MyBmp *src, const MyBmp *srcPower, float fsx, float fsy, float fsw, float fsh,
                      int fieldMode, int parity)
{
    if (!dst || !src)
        return;
    const bool fieldSource = fieldMode == 2;
    if (fieldSource != (src->fieldMode != 0)) {
        zrdprintf("EEEEEEEEEEE!!!\n");
        return;
    }
    double dx = fdx, dy = fdy, dw = fdw, dh = fdh, sx = fsx, sy = fsy, sw = fsw, sh = fsh;
    const bool equal = fdw == fsw && fdh == fsh;

    // A field line k of parity p covers frame lines p + 2k - 0.5 to p + 2k + 1.5:
    // shift sy by half a line and keep the rectangle on the field's lines.
    if (fieldSource) {
        if (parity) {
            if (sy < 0.5) {
                const double cut = 0.5 - sy;
                sy = 0.5;
                sh -= cut;
                if (equal) {
                    dy += cut;
                    dh -= cut;
                }
            }
            sy -= 0.5;
        } else {
            const double limit = src->height - 0.5;
            if (sy >= limit) {
                if (equal)
                    return;
                sy = src->height - 0.51;
                sh = 0.1;
            } else if (sy + sh > limit) {
                const double cut = sy + sh - limit;
                sh -= cut;
                if (equal)
                    dh -= cut;
            }
            sy += 0.5;
        }
    }
    if (!(dw > 0 && dh > 0 && sw > 0 && sh > 0))
        return;

    zrcommon::MapRequest r;
    r.dst = dst;
    r.dstPower = dstPower;
    r.src = src;
    r.srcPower = srcPower;
    r.srcFirstLine = fieldSource ? (parity & 1) : 0;
    r.srcLineStep = fieldSource ? 2 : 1;
    r.fieldMode = fieldMode;
    r.parity = parity;
    if (equal) {
        // 1/64 pixel; a field line of the source spans two frame lines.
        r.x = {Trunc(dx * 64), Trunc(sx * 64), Trunc(dw * 64), 64, 64};
        r.y = {Trunc(dy * 64), Trunc(sy * 64), Trunc(dh * 64), 64, fieldSource ? 128 : 64};
        r.blend = zrcommon::MapBlend::Coverage;
    } else {
        const bool yuy2 = dst->fourcc == FOURCC_YUY2;
        if (!yuy2 && dst->fourcc != FOURCC_RGBQ)
            return;
        // Destination in 1/4096 pixel across and 1/2048 down; every source pixel
        // spans its size in those units rounded up.
        const std::int64_t spanX = std::max<std::int64_t>(Trunc(dw * 4096 / sw + 0.99999), 1);
        const std::int64_t spanY = std::max<std::int64_t>(Trunc(dh * 2048 / sh + 0.99999), 1);
        r.x = {Trunc(dx * 4096), Trunc(sx * spanX), Trunc(dw * 4096), 4096, spanX};
        r.y = {Trunc(dy * 2048), Trunc(sy * spanY), Trunc(dh * 2048), 2048, fieldSource ? 2 * spanY : spanY};
        r.blend = yuy2 ? zrcommon::MapBlend::AddOldWeight : zrcommon::MapBlend::Coverage;
    }
    zrcommon::MapRect(r);
}

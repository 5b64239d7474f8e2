// MyBmpMap: a rectangle in 1/unit pixels mapped area-exact onto another.
#include <algorithm>
#include <numeric>

#include "mapengine.h"

namespace {

using zrcommon::MapAxis;

// Sub-pixel resolution: 64 for equal sizes; for a scaled mapping lowered with
// the source's size so that the area of a destination pixel in the common unit,
// n^4 x source pixels, stays within 32 bits.
std::int64_t SubPixels(int dw, int dh, int sw, int sh, int unitX, int unitY)
{
    if (dw == sw && dh == sh)
        return 64;
    // The source is meant to be at least a pixel; a thinner one counts as one.
    const std::int64_t pw = std::max(sw / unitX, 1), ph = std::max(sh / unitY, 1);
    const auto k = static_cast<DWORD>((2147483647 / pw) / ph);
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(CalcuSqr(CalcuSqr(k))) - 1, 1, 64);
}

std::int64_t ToSub(int v, std::int64_t n, int unit)
{
    return static_cast<std::int64_t>(v) * n / unit;
}

// One source sub-unit stands for dw common units and one destination sub-unit
// for sw (both divided by their common factor, which changes no quotient).
MapAxis Axis(std::int64_t d, std::int64_t dLen, std::int64_t s, std::int64_t sLen, std::int64_t n)
{
    const std::int64_t g = std::gcd(dLen, sLen);
    const std::int64_t dstUnit = sLen / g, srcUnit = dLen / g;
    return MapAxis{d * dstUnit, s * srcUnit, dLen * dstUnit, n * dstUnit, n * srcUnit};
}

} // namespace

extern "C" void MyBmpMap(MyBmp *dst, MyBmp *dstPower, int dx, int dy, int dw, int dh, const MyBmp *src,
                         const MyBmp *srcPower, int sx, int sy, int sw, int sh, int unitX, int unitY, int fieldMode,
                         int parity)
{
    if (!dst || !src || unitX <= 0 || unitY <= 0)
        return;
    const std::int64_t n = SubPixels(dw, dh, sw, sh, unitX, unitY);
    const std::int64_t dLenX = ToSub(dw, n, unitX), dLenY = ToSub(dh, n, unitY);
    const std::int64_t sLenX = std::max<std::int64_t>(ToSub(sw, n, unitX), 1);
    const std::int64_t sLenY = std::max<std::int64_t>(ToSub(sh, n, unitY), 1);
    if (dLenX <= 0 || dLenY <= 0)
        return;

    zrcommon::MapRequest r;
    r.dst = dst;
    r.dstPower = dstPower;
    r.src = src;
    r.srcPower = srcPower;
    r.x = Axis(ToSub(dx, n, unitX), dLenX, ToSub(sx, n, unitX), sLenX, n);
    r.y = Axis(ToSub(dy, n, unitY), dLenY, ToSub(sy, n, unitY), sLenY, n);
    r.fieldMode = fieldMode;
    r.parity = parity;
    zrcommon::MapRect(r);
}

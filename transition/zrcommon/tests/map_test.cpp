// MyBmpMap and mbMap: area-exact mapping, coverage and blending.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "testutil.h"

using namespace zrtest;

namespace {

// One pixel in the 16.16 units that most direct MyBmpMap calls below pass as the unit of both
// axes, so kOne / 2 is half a pixel.
constexpr int kOne = 65536;

BmpPtr Rgbq(int width, int height, unsigned seed)
{
    BmpPtr bmp = Alloc(width, height, 32, FOURCC_RGBQ);
    FillRandom(bmp.get(), seed);
    return bmp;
}

// Straight from the definition: every destination pixel against every source
// pixel, overlaps in a unit where a source sub-unit is dw and a destination
// sub-unit sw long. Values of one 8-bit channel (or a 16-bit weight) of a
// fresh or partly powered destination, Coverage rule.
struct Reference {
    // n is the number of sub-units per pixel along each axis. The other fields hold the
    // destination and source rectangles in those sub-units, already truncated to whole numbers.
    std::int64_t n, dx, dy, dw, dh, sx, sy, sw, sh;

    Reference(int dxu, int dyu, int dwu, int dhu, int sxu, int syu, int swu, int shu, int unit)
    {
        n = 64;
        // Unscaled maps keep 64 sub-units. Once either size differs, n may fall as the source
        // grows, because the area of a destination pixel in Run grows with n to the fourth power
        // times the source area. For 180 x 120 source pixels the value handed to CalcuSqr is
        // 2147483647 / 180 / 120 = 99420. The source must be at least one whole unit wide and high
        // here, or the divisions are by zero.
        if (dwu != swu || dhu != shu)
            n = std::min<std::int64_t>(CalcuSqr(CalcuSqr((2147483647 / (swu / unit)) / (shu / unit))) - 1, 64);
        // Truncates to the sub-unit grid: with n = 64 and unit = 256, a position of 77 becomes 77
        // * 64 / 256 = 19, not 19.25. The expected bytes depend on this rounding.
        auto sub = [&](int v) { return static_cast<std::int64_t>(v) * n / unit; };
        dx = sub(dxu), dy = sub(dyu), dw = sub(dwu), dh = sub(dhu);
        sx = sub(sxu), sy = sub(syu);
        // A source length that truncates to 0 is raised to 1, because both lengths are factors of
        // the divisor in Run.
        sw = std::max<std::int64_t>(sub(swu), 1), sh = std::max<std::int64_t>(sub(shu), 1);
    }

    // Overlap of destination pixel j with source pixel i along one axis, in a
    // unit where a destination sub-unit is sl and a source sub-unit dl long.
    static std::int64_t Overlap(std::int64_t j, std::int64_t i, std::int64_t d, std::int64_t dl, std::int64_t s,
                                std::int64_t sl, std::int64_t n)
    {
        // Both intervals are brought to one scale so that the overlap is an exact integer:
        // destination positions are multiplied by the source length, source positions by the
        // destination length. Halving 4 pixels to 2 with n = 64 has dl = 128 and sl = 256.
        // Destination pixel 0 then spans 0 to 16384 and source pixel 1 spans 64 * 128 = 8192 to
        // 16384, so that source pixel fills half of it.
        const std::int64_t a0 = std::max(j * n, d) * sl, a1 = std::min((j + 1) * n, d + dl) * sl;
        // The source pixel is clipped to the source rectangle and measured from its start. Adding
        // d * sl then lays that start on the start of the destination rectangle.
        const std::int64_t b0 = (std::max(i * n, s) - s) * dl + d * sl;
        const std::int64_t b1 = (std::min((i + 1) * n, s + sl) - s) * dl + d * sl;
        // Intervals that do not meet give a negative difference, which counts as no overlap.
        return std::max<std::int64_t>(std::min(a1, b1) - std::max(a0, b0), 0);
    }

    // Visits each destination pixel, sums the overlap areas and the area-weighted source values,
    // and hands the result to set. Old values and powers are read from dst and dstPower, so set
    // has to write elsewhere if Run is to be called again for another channel of the same pixels.
    template <class Get, class Set>
    void Run(const MyBmp *dst, MyBmp *dstPower, const MyBmp *src, Get get, Set set) const
    {
        // Area of one whole destination pixel in the common scale, n * sw wide and n * sh high. An
        // area equal to this means full coverage.
        const std::int64_t full = n * sw * n * sh;
        for (int j = 0; j < dst->height; ++j)
            for (int i = 0; i < dst->width; ++i) {
                std::int64_t area = 0, sum = 0;
                for (int l = 0; l < src->height; ++l) {
                    const std::int64_t oy = Overlap(j, l, dy, dh, sy, sh, n);
                    // A source line that misses the pixel vertically adds nothing, so its inner
                    // loop is skipped.
                    if (!oy)
                        continue;
                    for (int k = 0; k < src->width; ++k) {
                        const std::int64_t a = Overlap(i, k, dx, dw, sx, sw, n) * oy;
                        area += a;
                        sum += a * get(src, k, l);
                    }
                }
                // A pixel the rectangle does not touch keeps its value and its power. Leaving here
                // also avoids dividing by a zero area below.
                if (!area)
                    continue;
                // q is the coverage in 4096ths, rounded down, and avg is taken over the covered
                // part alone. A half-covered pixel therefore has q = 2048 but an undiluted
                // average.
                const std::int64_t q = area * 4096 / full, avg = sum / area, old = Pw(dstPower, i, j);
                // Full coverage or no old power takes the average as it is; otherwise old and new
                // are mixed by their powers. Old value 100 with power 3000 and average 200 with q
                // = 1024 give (300000 + 204800) / 4024 = 125, and the power becomes 4024. Full
                // coverage resets the power to 4096 instead of adding to it.
                const std::int64_t value = q == 4096 || old == 0 ? avg : (get(dst, i, j) * old + avg * q) / (old + q);
                set(i, j, value, q == 4096 ? 4096 : old + q);
            }
    }
};

struct ScaledCase {
    // Becomes the suffix of the test's name, so it has to be unique within the suite and made of
    // letters and digits.
    const char *name;
    int dx, dy, dw, dh, sx, sy, sw, sh; // in 1/256 pixel
    int srcW, srcH, dstW, dstH;
};

class MapAgainstDefinition : public testing::TestWithParam<ScaledCase> {};

// Computes the expected bitmap and powers with Reference first, then runs MyBmpMap on the same
// start state and compares whole bitmaps. The order matters because MyBmpMap overwrites the dst
// and power that Reference reads.
TEST_P(MapAgainstDefinition, RgbqChannelsAndPowers)
{
    const ScaledCase &c = GetParam();
    BmpPtr src = Rgbq(c.srcW, c.srcH, 1), dst = Rgbq(c.dstW, c.dstH, 2), power = Power(c.dstW, c.dstH);
    FillWeights(power.get(), 3);
    // Even columns lose their power while odd ones keep their random weights, so partly covered
    // pixels go through both the plain average and the blend with the old value.
    for (int x = 0; x < c.dstW; x += 2) // fresh and already covered pixels side by side
        for (int y = 0; y < c.dstH; ++y)
            Pw(power.get(), x, y) = 0;
    // Pixels outside the rectangle are never passed to set, so the expected bitmaps have to start
    // as copies of the real ones, taken after the powers are prepared.
    BmpPtr expectDst = Clone(dst.get()), expectPower = Clone(power.get());
    const Reference ref(c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, 256);
    // Three runs, one per colour byte, each reading the untouched dst and power. Writing into
    // power itself would make the second channel see the first one's new powers. All three runs
    // store the same expected power.
    for (int ch = 0; ch < 3; ++ch)
        ref.Run(
            dst.get(), power.get(), src.get(), [ch](const MyBmp *b, int x, int y) { return Px(b, x, y)[ch]; },
            [&](int x, int y, std::int64_t v, std::int64_t p) {
                Px(expectDst.get(), x, y)[ch] = static_cast<std::uint8_t>(v);
                // The fourth byte of a touched pixel is expected to be cleared, while untouched
                // pixels keep the random byte they had.
                Px(expectDst.get(), x, y)[3] = 0;
                Pw(expectPower.get(), x, y) = static_cast<WORD>(p);
            });
    // The two 256s give the units per pixel, matching the unit passed to Reference, and the
    // closing zeros select all lines rather than one field.
    MyBmpMap(dst.get(), power.get(), c.dx, c.dy, c.dw, c.dh, src.get(), nullptr, c.sx, c.sy, c.sw, c.sh, 256, 256, 0,
             0);
    EXPECT_TRUE(SamePixels(dst.get(), expectDst.get()));
    EXPECT_TRUE(SamePixels(power.get(), expectPower.get()));
}

// The same comparison with 16-bit weight maps as the picture itself. The power map is left
// unfilled here, so partly covered pixels are expected to take the plain average and not to mix
// with the weight already in dst.
TEST_P(MapAgainstDefinition, Weights)
{
    const ScaledCase &c = GetParam();
    BmpPtr src = Power(c.srcW, c.srcH), dst = Power(c.dstW, c.dstH), power = Power(c.dstW, c.dstH);
    FillWeights(src.get(), 4, 60000);
    FillWeights(dst.get(), 5, 60000);
    BmpPtr expectDst = Clone(dst.get()), expectPower = Clone(power.get());
    const Reference ref(c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh, 256);
    ref.Run(
        dst.get(), power.get(), src.get(), [](const MyBmp *b, int x, int y) { return Pw(b, x, y); },
        [&](int x, int y, std::int64_t v, std::int64_t p) {
            Pw(expectDst.get(), x, y) = static_cast<WORD>(v);
            Pw(expectPower.get(), x, y) = static_cast<WORD>(p);
        });
    MyBmpMap(dst.get(), power.get(), c.dx, c.dy, c.dw, c.dh, src.get(), nullptr, c.sx, c.sy, c.sw, c.sh, 256, 256, 0,
             0);
    EXPECT_TRUE(SamePixels(dst.get(), expectDst.get()));
    EXPECT_TRUE(SamePixels(power.get(), expectPower.get()));
}

// The first case has equal sizes and thus keeps n at 64 with fractional offsets. stretchOneAxis
// keeps its width and turns two lines into four, which already counts as scaled for both axes. The
// last squeezes 180 x 120 pixels into about 11.7 x 7.8, where the source size enters the choice of
// n.
INSTANTIATE_TEST_SUITE_P(
    Map, MapAgainstDefinition,
    testing::Values(ScaledCase{"unscaledFractional", 77, 300, 6 * 256, 5 * 256, 40, 13, 6 * 256, 5 * 256, 8, 7, 9, 8},
                    ScaledCase{"downscale", 100, 37, 700, 500, 13, 200, 2300, 1700, 11, 9, 6, 5},
                    ScaledCase{"upscale", 31, 290, 2300, 1500, 300, 100, 500, 700, 4, 4, 11, 9},
                    ScaledCase{"stretchOneAxis", 0, 128, 1280, 1024, 64, 0, 1280, 512, 7, 3, 7, 6},
                    ScaledCase{"largeSourceLowResolution", 5, 9, 3000, 2000, 0, 0, 180 * 256, 120 * 256, 180, 120, 13,
                               9}),
    [](const auto &info) { return std::string(info.param.name); });

// With equal sizes and whole-pixel positions each destination pixel lies under exactly one source
// pixel, so no rounding can creep in. Only the three colour bytes are compared, since the fourth
// is not copied.
TEST(Map, EqualSizesCopyAndSetFullPower)
{
    BmpPtr src = Rgbq(10, 10, 7), dst = Rgbq(10, 10, 8), power = Power(10, 10);
    MyBmpMap(dst.get(), power.get(), 0, 0, 10 * kOne, 10 * kOne, src.get(), nullptr, 0, 0, 10 * kOne, 10 * kOne, kOne,
             kOne, 0, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            ASSERT_EQ(std::memcmp(Px(dst.get(), x, y), Px(src.get(), x, y), 3), 0) << x << "," << y;
            ASSERT_EQ(Pw(power.get(), x, y), 4096);
        }
}

// The rectangle runs from 0.5 to 10.5 and its last half pixel falls off the right edge. Pixel 0 is
// half covered, yet takes source pixel 0 unmixed because its old power is 0. Each later pixel x
// gets half of source pixel x - 1 and half of x.
TEST(Map, HalfPixelOffsetAveragesNeighbours)
{
    BmpPtr src = Rgbq(10, 10, 9), dst = Rgbq(10, 10, 10), power = Power(10, 10);
    MyBmpMap(dst.get(), power.get(), kOne / 2, 0, 10 * kOne, 10 * kOne, src.get(), nullptr, 0, 0, 10 * kOne,
             10 * kOne, kOne, kOne, 0, 0);
    EXPECT_EQ(Pw(power.get(), 0, 3), 2048);
    EXPECT_EQ(Px(dst.get(), 0, 3)[1], Px(src.get(), 0, 3)[1]);
    for (int x = 1; x < 10; ++x) {
        EXPECT_EQ(Pw(power.get(), x, 3), 4096);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(Px(dst.get(), x, 3)[c], (Px(src.get(), x - 1, 3)[c] + Px(src.get(), x, 3)[c]) / 2);
    }
}

TEST(Map, HalvingAveragesBlocks)
{
    BmpPtr src = Rgbq(4, 4, 11), dst = Rgbq(2, 2, 12), power = Power(2, 2);
    MyBmpMap(dst.get(), power.get(), 0, 0, 2 * kOne, 2 * kOne, src.get(), nullptr, 0, 0, 4 * kOne, 4 * kOne, kOne, kOne,
             0, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c) {
                const int sum = Px(src.get(), 2 * x, 2 * y)[c] + Px(src.get(), 2 * x + 1, 2 * y)[c] +
                                Px(src.get(), 2 * x, 2 * y + 1)[c] + Px(src.get(), 2 * x + 1, 2 * y + 1)[c];
                // The four source pixels have equal areas, so the result is their plain sum
                // divided once, rounding down. Averaging in two steps could differ by one.
                EXPECT_EQ(Px(dst.get(), x, y)[c], sum / 4);
                EXPECT_EQ(Pw(power.get(), x, y), 4096);
            }
}

// An empty destination with a non-empty source must return with both the pixels and the powers as
// they were.
TEST(Map, ZeroWidthChangesNothing)
{
    BmpPtr src = Rgbq(4, 4, 13), dst = Rgbq(4, 4, 14), power = Power(4, 4);
    BmpPtr before = Clone(dst.get());
    MyBmpMap(dst.get(), power.get(), 0, 0, 0, 4 * kOne, src.get(), nullptr, 0, 0, 4 * kOne, 4 * kOne, kOne, kOne, 0, 0);
    EXPECT_TRUE(SamePixels(dst.get(), before.get()));
    EXPECT_EQ(PowerSum(power.get()), 0);
}

// A partial pixel adds its coverage to the old power with no cap: 4096 + 2048 = 6144. The new
// colour therefore weighs only a third: an old value of 100 under a source value of 200 becomes
// 819200 / 6144 = 133.
TEST(Map, PartialPixelOverFullPowerGoesAbove4096)
{
    BmpPtr src = Rgbq(4, 1, 15), dst = Rgbq(4, 1, 16), power = Power(4, 1);
    PowerFillBox(power.get(), 0, 0, 4, 1, 4096);
    const int old = Px(dst.get(), 0, 0)[0];
    MyBmpMap(dst.get(), power.get(), kOne / 2, 0, 3 * kOne, kOne, src.get(), nullptr, 0, 0, 3 * kOne, kOne, kOne, kOne,
             0, 0);
    EXPECT_EQ(Pw(power.get(), 0, 0), 6144);
    EXPECT_EQ(Px(dst.get(), 0, 0)[0], (old * 4096 + Px(src.get(), 0, 0)[0] * 2048) / 6144);
}

// The areas are exact: on a 1/64 grid (sources small enough to keep 64 sub-pixels)
// the coverage of every pixel is a whole number of 1/4096, so the powers of a
// fresh map add up to the rectangle's area.
TEST(Map, PowersSumToTheExactArea)
{
    struct Case {
        int dx, dy, dw, dh; // in 1/64 pixel
        // In 1/64 pixel the first rectangle is 3.5 x 2.75 pixels from (0.5, 0.25). All four
        // rectangles lie wholly inside the 16 x 12 destination, which the sum below needs, since
        // clipped area would be missing from it.
        int srcW, srcH;
    } cases[] = {{32, 16, 224, 176, 7, 11}, {5, 59, 640, 300, 3, 2}, {17, 3, 100, 130, 10, 11}, {0, 0, 64, 64, 1, 1}};
    for (const Case &c : cases) {
        BmpPtr src = Power(c.srcW, c.srcH), dst = Power(16, 12), power = Power(16, 12);
        PowerFillBox(src.get(), 0, 0, c.srcW, c.srcH, 1234);
        MyBmpMap(dst.get(), power.get(), c.dx, c.dy, c.dw, c.dh, src.get(), nullptr, 0, 0, c.srcW * 64, c.srcH * 64,
                 64, 64, 0, 0);
        // One square unit of 1/64 x 1/64 pixel is 1/4096 of a pixel, so the powers sum to dw * dh
        // with no conversion. The first case gives 224 * 176 = 39424, which is 9.625 pixels.
        EXPECT_EQ(PowerSum(power.get()), static_cast<std::int64_t>(c.dw) * c.dh) << c.dw << "x" << c.dh;
        // A uniform source stays uniform wherever it lands.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(Pw(dst.get(), x, y), Pw(power.get(), x, y) ? 1234 : 0);
    }
}

// For this format the destination power is the area average of the source powers, not the
// coverage, so a fully covered pixel can end below 4096.
TEST(Map, RstcAveragesSourcePowerIntoTheDestination)
{
    BmpPtr src = Alloc(4, 2, 32, FOURCC_RSTC), srcPower = Power(4, 2);
    BmpPtr dst = Alloc(2, 1, 32, FOURCC_RSTC), dstPower = Power(2, 1);
    FillRandom(src.get(), 17);
    // Stored line by line, four to a line: 4096, 0, 1000, 3000 above 4096, 4096, 0, 2. Destination
    // pixel 0 covers the two left columns and averages to 3072; pixel 1 covers the right ones,
    // where 4002 / 4 rounds down to 1000.
    const int weights[8] = {4096, 0, 1000, 3000, 4096, 4096, 0, 2};
    for (int i = 0; i < 8; ++i)
        Pw(srcPower.get(), i % 4, i / 4) = static_cast<WORD>(weights[i]);
    MyBmpMap(dst.get(), dstPower.get(), 0, 0, 2 * kOne, kOne, src.get(), srcPower.get(), 0, 0, 4 * kOne, 2 * kOne, kOne,
             kOne, 0, 0);
    EXPECT_EQ(Pw(dstPower.get(), 0, 0), (4096 + 0 + 4096 + 4096) / 4);
    EXPECT_EQ(Pw(dstPower.get(), 1, 0), (1000 + 3000 + 0 + 2) / 4);
    // The colour is averaged by area alone.
    const int sum = Px(src.get(), 2, 0)[1] + Px(src.get(), 3, 0)[1] + Px(src.get(), 2, 1)[1] + Px(src.get(), 3, 1)[1];
    // Source pixel (2, 1) has power 0 and still counts for a full quarter of the colour.
    EXPECT_EQ(Px(dst.get(), 1, 0)[1], sum / 4);
}

// YUY2 stores two pixels as Y, U, Y, V. At half width each destination luma averages two
// neighbouring source lumas, while each destination pair spans two source pairs, whose chroma
// bytes lie four apart: s[1] and s[5] for the first U, s[11] and s[15] for the second V.
TEST(Map, Yuy2WholePairsAverageChromaOverBothPixels)
{
    BmpPtr src = Alloc(8, 1, 16, FOURCC_YUY2), dst = Alloc(4, 1, 16, FOURCC_YUY2), power = Power(4, 1);
    FillRandom(src.get(), 19);
    MyBmpMap(dst.get(), power.get(), 0, 0, 4 * kOne, kOne, src.get(), nullptr, 0, 0, 8 * kOne, kOne, kOne, kOne, 0, 0);
    const std::uint8_t *s = src->pixels, *d = dst->pixels;
    EXPECT_EQ(d[0], (s[0] + s[2]) / 2);
    EXPECT_EQ(d[2], (s[4] + s[6]) / 2);
    EXPECT_EQ(d[1], (s[1] + s[5]) / 2); // two source pairs under one destination pair
    EXPECT_EQ(d[7], (s[11] + s[15]) / 2);
    EXPECT_EQ(PowerSum(power.get()), 4 * 4096);
}

TEST(Map, Yuy2PartialPixelBlendsChromaWithThePairsPowers)
{
    BmpPtr src = Alloc(4, 1, 16, FOURCC_YUY2), dst = Alloc(4, 1, 16, FOURCC_YUY2), power = Power(4, 1);
    FillRandom(src.get(), 21);
    FillRandom(dst.get(), 22);
    Pw(power.get(), 0, 0) = 1000;
    Pw(power.get(), 1, 0) = 3000;
    const int oldY = dst->pixels[0];
    // From x = 0.5: pixel 0 gains 2048, pixel 1 is whole.
    MyBmpMap(dst.get(), power.get(), kOne / 2, 0, 3 * kOne, kOne, src.get(), nullptr, 0, 0, 3 * kOne, kOne, kOne, kOne,
             0, 0);
    const std::uint8_t *s = src->pixels, *d = dst->pixels;
    EXPECT_EQ(Pw(power.get(), 0, 0), 3048);
    EXPECT_EQ(Pw(power.get(), 1, 0), 4096);
    EXPECT_EQ(d[0], (oldY * 1000 + s[0] * 2048) / 3048);
    // Pixel 1 spans the right half of source pixel 0 and the left half of pixel 1. Being whole, it
    // drops its old luma and its old power of 3000.
    EXPECT_EQ(d[2], (s[0] + s[2]) / 2);
    // Pixel 1 is whole: the pair's chroma ends as its own average.
    EXPECT_EQ(d[1], s[1]);
}

// Chroma is shared by the pair but updated once per pixel, so the second update has to weigh the
// result of the first with the powers as they stand by then.
TEST(Map, Yuy2SecondPixelSeesTheFirstPixelsNewPower)
{
    // One source pixel drawn over x = 0.5 to 1.5: both pixels of the pair half covered.
    BmpPtr src = Alloc(2, 1, 16, FOURCC_YUY2), dst = Alloc(2, 1, 16, FOURCC_YUY2), power = Power(2, 1);
    // The length is passed explicitly because the literal contains a zero byte. Only the left
    // source pixel is mapped, so the second luma plays no part.
    std::memcpy(src->pixels, "\xC8\xF0\x00\x10", 4); // Y 200, U 240, V 16
    std::memcpy(dst->pixels, "\x64\x28\x50\x50", 4); // Y 100, U 40, Y 80, V 80
    Pw(power.get(), 0, 0) = 1000;
    Pw(power.get(), 1, 0) = 3000;
    MyBmpMap(dst.get(), power.get(), kOne / 2, 0, kOne, kOne, src.get(), nullptr, 0, 0, kOne, kOne, kOne, kOne, 0, 0);
    // The old weight is the sum of both pixels' powers, 1000 + 3000. This gives 651520 / 6048 =
    // 107.
    const int u1 = (40 * 4000 + 240 * 2048) / 6048;  // pixel 0: the pair's old powers
    // The old weight is now 3048 + 3000 = 6048, and the result is 1138656 / 8096 = 140. Blending
    // both halves in one step would give 141, and using the pair's old powers again 152, so the
    // check tells these apart.
    const int u2 = (u1 * 6048 + 240 * 2048) / 8096;  // pixel 1: pixel 0's new power counts
    EXPECT_EQ(dst->pixels[1], u2);
    EXPECT_EQ(dst->pixels[0], (100 * 1000 + 200 * 2048) / 3048);
    EXPECT_EQ(dst->pixels[2], (80 * 3000 + 200 * 2048) / 5048);
    EXPECT_EQ(Pw(power.get(), 0, 0), 3048);
    EXPECT_EQ(Pw(power.get(), 1, 0), 5048);
}

// Mode 2 with parity 1 maps only the odd lines. Even lines must keep all 24 bytes, including each
// pixel's fourth byte, and a power of 0.
TEST(Map, FieldSelectorWritesOneParity)
{
    BmpPtr src = Rgbq(6, 6, 23), dst = Rgbq(6, 6, 24), power = Power(6, 6);
    BmpPtr before = Clone(dst.get());
    MyBmpMap(dst.get(), power.get(), 0, 0, 6 * kOne, 6 * kOne, src.get(), nullptr, 0, 0, 6 * kOne, 6 * kOne, kOne, kOne,
             2, 1);
    for (int y = 0; y < 6; ++y) {
        const bool copied = std::memcmp(Px(dst.get(), 0, y), Px(src.get(), 0, y), 3) == 0;
        const bool kept = std::memcmp(Px(dst.get(), 0, y), Px(before.get(), 0, y), 24) == 0;
        EXPECT_EQ(y % 2 ? copied : kept, true) << y;
        EXPECT_EQ(Pw(power.get(), 3, y), y % 2 ? 4096 : 0);
    }
}

// Even and odd lines on two threads give the bytes of one thread.
TEST(Map, TwoFieldsOnTwoThreadsMatchOneThread)
{
    for (DWORD fourcc : {FOURCC_RGBQ, FOURCC_YUY2, FOURCC_RSTC}) {
        const int bits = fourcc == FOURCC_YUY2 ? 16 : 32;
        BmpPtr src = Alloc(300, 200, bits, fourcc), srcPower = Power(300, 200);
        FillRandom(src.get(), 31);
        FillWeights(srcPower.get(), 32);
        BmpPtr one = Alloc(180, 120, bits, fourcc), two = Alloc(180, 120, bits, fourcc);
        BmpPtr onePower = Power(180, 120), twoPower = Power(180, 120);
        // The rectangle is scaled and placed at fractional positions, so neighbouring lines of
        // both fields read the same source lines. Sharing the source is fine because it is only
        // read.
        auto draw = [&](MyBmp *dst, MyBmp *power, int fieldMode, int parity) {
            MyBmpMap(dst, power, 3 * kOne / 2, kOne / 3, 170 * kOne, 111 * kOne, src.get(), srcPower.get(), kOne / 5, 0,
                     290 * kOne, 199 * kOne, kOne, kOne, fieldMode, parity);
        };
        draw(one.get(), onePower.get(), 0, 0);
        // Both threads write into the same bitmap and power map without a lock. This works only as
        // long as each call touches nothing but the lines of its own parity. The join has to come
        // before the comparison and before the captured locals go away.
        std::thread odd([&] { draw(two.get(), twoPower.get(), 2, 1); });
        draw(two.get(), twoPower.get(), 2, 0);
        odd.join();
        EXPECT_TRUE(SamePixels(one.get(), two.get()));
        EXPECT_TRUE(SamePixels(onePower.get(), twoPower.get()));
    }
}

TEST(MbMap, TwoFieldsOnTwoThreadsMatchOneThread)
{
    for (DWORD fourcc : {FOURCC_RGBQ, FOURCC_YUY2}) {
        const int bits = fourcc == FOURCC_YUY2 ? 16 : 32;
        // The source is allocated with field mode 2 to match the mode passed to mbMap, which
        // refuses to draw on a mismatch.
        BmpPtr src = Alloc(200, 160, bits, fourcc, 2);
        FillRandom(src.get(), 33);
        BmpPtr one = Alloc(180, 120, bits, fourcc), two = Alloc(180, 120, bits, fourcc);
        BmpPtr onePower = Power(180, 120), twoPower = Power(180, 120);
        auto draw = [&](MyBmp *dst, MyBmp *power, int parity) {
            // An unscaled map at fractional positions comes first, then a scaled one that overlaps
            // it. The second blends over the powers the first left, so both threads have to make
            // the two calls in this order.
            mbMap(nullptr, dst, power, 10.25f, 5.5f, 100.0f, 80.0f, src.get(), nullptr, 3.5f, 7.0f, 100.0f, 80.0f, 2,
                  parity);
            mbMap(nullptr, dst, power, 20.5f, 3.25f, 60.0f, 90.0f, src.get(), nullptr, 0.0f, 0.25f, 190.0f, 150.0f, 2,
                  parity);
        };
        // The single-threaded result also needs two passes, one per parity, since mode 0 would not
        // match this source.
        draw(one.get(), onePower.get(), 0);
        draw(one.get(), onePower.get(), 1);
        std::thread odd([&] { draw(two.get(), twoPower.get(), 1); });
        draw(two.get(), twoPower.get(), 0);
        odd.join();
        // Without this, two bitmaps that were both left undrawn would pass as equal.
        EXPECT_GT(PowerSum(onePower.get()), 0);
        EXPECT_TRUE(SamePixels(one.get(), two.get()));
        EXPECT_TRUE(SamePixels(onePower.get(), twoPower.get()));
    }
}

// If the mode argument differs from the source's own fieldMode, mbMap prints a line to stderr and
// draws nothing. Both directions are tried: a field asked of a frame source, then a whole frame
// asked of a field source.
TEST(MbMap, FieldModeMustMatchTheSource)
{
    BmpPtr src = Rgbq(4, 4, 41), dst = Rgbq(4, 4, 42), power = Power(4, 4);
    BmpPtr before = Clone(dst.get());
    // Capturing has to begin before the call. Reading the captured text also ends the capture, so
    // the second half of the test starts a new one.
    testing::internal::CaptureStderr();
    mbMap(nullptr, dst.get(), power.get(), 0, 0, 4, 4, src.get(), nullptr, 0, 0, 4, 4, 2, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "EEEEEEEEEEE!!!\n");
    EXPECT_TRUE(SamePixels(dst.get(), before.get()));

    src->fieldMode = 2;
    testing::internal::CaptureStderr();
    mbMap(nullptr, dst.get(), power.get(), 0, 0, 4, 4, src.get(), nullptr, 0, 0, 4, 4, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "EEEEEEEEEEE!!!\n");
    EXPECT_TRUE(SamePixels(dst.get(), before.get()));
}

// mbMap does not draw this format when the sizes differ, whereas MyBmpMap does scale it, as
// RstcAveragesSourcePowerIntoTheDestination shows.
TEST(MbMap, ScaledRstcIsLeftUntouched)
{
    BmpPtr src = Alloc(4, 4, 32, FOURCC_RSTC), dst = Alloc(2, 2, 32, FOURCC_RSTC), power = Power(2, 2);
    FillRandom(src.get(), 43);
    BmpPtr before = Clone(dst.get());
    mbMap(nullptr, dst.get(), power.get(), 0, 0, 2, 2, src.get(), power.get(), 0, 0, 4, 4, 0, 0);
    EXPECT_TRUE(SamePixels(dst.get(), before.get()));
    EXPECT_EQ(PowerSum(power.get()), 0);
}

// mbMap takes its rectangles in pixels, not in 16.16. Source and destination offsets differ, so a
// mix-up of the two would show.
TEST(MbMap, EqualSizesAtWholePixelsCopy)
{
    BmpPtr src = Rgbq(6, 5, 44), dst = Rgbq(6, 5, 45), power = Power(6, 5);
    mbMap(nullptr, dst.get(), power.get(), 1, 2, 4, 3, src.get(), nullptr, 2, 1, 4, 3, 0, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(std::memcmp(Px(dst.get(), 1 + x, 2 + y), Px(src.get(), 2 + x, 1 + y), 3), 0);
            EXPECT_EQ(Pw(power.get(), 1 + x, 2 + y), 4096);
        }
    // The twelve pixels checked above already account for this sum, so no pixel outside the 4 x 3
    // rectangle received any power.
    EXPECT_EQ(PowerSum(power.get()), 12 * 4096);
}

// A field of an interlaced source lands on the destination lines of its parity.
TEST(MbMap, FieldSourceCopiesItsLines)
{
    for (int parity : {0, 1}) {
        BmpPtr src = Rgbq(4, 8, 46), dst = Rgbq(4, 8, 47), power = Power(4, 8);
        src->fieldMode = 2;
        mbMap(nullptr, dst.get(), power.get(), 0, 0, 4, 8, src.get(), nullptr, 0, 0, 4, 8, 2, parity);
        for (int y = parity; y < 8; y += 2) {
            EXPECT_EQ(std::memcmp(Px(dst.get(), 0, y), Px(src.get(), 0, y), 3), 0) << parity << " line " << y;
            EXPECT_EQ(Pw(power.get(), 2, y), 4096) << parity << " line " << y;
            // y ^ 1 is the other line of the same pair, 1 for 0 and 0 for 1, so this checks that
            // the opposite field got no power.
            EXPECT_EQ(Pw(power.get(), 2, y ^ 1), 0);
        }
    }
}

// The RGBQ half starts with no old power and gives a plain average. The YUY2 half starts at full
// power and shows where mbMap differs from MyBmpMap: a wholly covered pixel is mixed with the old
// one instead of replacing it.
TEST(MbMap, ScaledRgbqAveragesAndYuy2AddsTheOldWeight)
{
    BmpPtr src = Rgbq(4, 4, 48), dst = Rgbq(2, 2, 49), power = Power(2, 2);
    mbMap(nullptr, dst.get(), power.get(), 0, 0, 2, 2, src.get(), nullptr, 0, 0, 4, 4, 0, 0);
    const int sum = Px(src.get(), 0, 0)[2] + Px(src.get(), 1, 0)[2] + Px(src.get(), 0, 1)[2] + Px(src.get(), 1, 1)[2];
    EXPECT_EQ(Px(dst.get(), 0, 0)[2], sum / 4);
    EXPECT_EQ(Pw(power.get(), 1, 1), 4096);

    BmpPtr ysrc = Alloc(8, 4, 16, FOURCC_YUY2), ydst = Alloc(4, 2, 16, FOURCC_YUY2), ypower = Power(4, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; x += 2)
            std::memcpy(Px(ysrc.get(), x, y), "\xC8\x50\xC8\x64", 4); // Y 200, U 80, V 100
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; x += 2)
            std::memcpy(Px(ydst.get(), x, y), "\x64\x28\x64\x32", 4); // Y 100, U 40, V 50
    PowerFillBox(ypower.get(), 0, 0, 4, 2, 4096);
    mbMap(nullptr, ydst.get(), ypower.get(), 0, 0, 4, 2, ysrc.get(), nullptr, 0, 0, 8, 4, 0, 0);
    const std::uint8_t *d = Px(ydst.get(), 2, 1);
    // Old and new both weigh 4096, so each byte is the mean of the two: Y (100 + 200) / 2 = 150, U
    // (40 + 80) / 2 = 60, V (50 + 100) / 2 = 75. The powers add up to 8192.
    EXPECT_EQ((std::vector<int>{d[0], d[1], d[2], d[3]}), (std::vector<int>{150, 60, 150, 75}));
    EXPECT_EQ(Pw(ypower.get(), 3, 1), 8192);
}

} // namespace

namespace {

// Whole-frame mappings of every format, as the transitions make them, give
// the very bytes and powers they gave before the mapping loop was made
// faster: a checksum of each result against the one recorded then.
struct RecordedMapping {
    const char *name;
    DWORD fourcc;
    int dx, dy, dw, dh, sx, sy, sw, sh; // in 1/65536 pixels
    int fieldMode, parity;
    bool oldPowers; // the destination's powers start random, else 0
    std::uint64_t checksum;
};

// Hashes the pixels first and the powers after them, so one number covers both. Whole strides are
// hashed, including any bytes beyond the visible width. The constants, the order and the range are
// all part of the recorded values; changing one invalidates every checksum below.
std::uint64_t Checksum(const MyBmp *bmp, const MyBmp *power)
{
    std::uint64_t h = 1469598103934665603ull; // FNV-1a
    const auto add = [&h](const std::uint8_t *bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ bytes[i]) * 1099511628211ull;
    };
    add(bmp->pixels, static_cast<std::size_t>(bmp->stride) * bmp->height);
    add(power->pixels, static_cast<std::size_t>(power->stride) * power->height);
    return h;
}

class MapKeepsItsBytes : public ::testing::TestWithParam<RecordedMapping> {};

// The sizes and the random seeds belong to the recording just as the rectangle does, so they
// cannot be changed without recording anew.
TEST_P(MapKeepsItsBytes, AsRecorded)
{
    const RecordedMapping &m = GetParam();
    const int bits = m.fourcc == FOURCC_YUY2 || m.fourcc == FOURCC_PWRW ? 16 : 32;
    BmpPtr src = Alloc(720, 480, bits, m.fourcc), dst = Alloc(720, 480, bits, m.fourcc);
    FillRandom(src.get(), 11);
    FillRandom(dst.get(), 12);
    BmpPtr srcPower = Power(720, 480), power = Power(720, 480);
    FillWeights(srcPower.get(), 13);
    if (m.oldPowers)
        FillWeights(power.get(), 14);
    const std::uint64_t before = Checksum(dst.get(), power.get());
    MyBmpMap(dst.get(), power.get(), m.dx, m.dy, m.dw, m.dh, src.get(),
             m.fourcc == FOURCC_RSTC ? srcPower.get() : nullptr, m.sx, m.sy, m.sw, m.sh, kOne, kOne, m.fieldMode,
             m.parity);
    // Makes sure that the mapping changed something, so a checksum of untouched bitmaps cannot
    // pass as a result.
    EXPECT_NE(Checksum(dst.get(), power.get()), before);
    // On a mismatch the new checksum is printed in hex, the form used in the table.
    EXPECT_EQ(Checksum(dst.get(), power.get()), m.checksum) << std::hex << Checksum(dst.get(), power.get());
}

constexpr int kW = 720 * kOne, kH = 480 * kOne;

// Yuy2Slide runs off the right edge by 200 1/3 pixels and Yuy2Stretch starts left of column 0, so
// clipping on both sides is covered. Yuy2OddField writes one parity only, and RstcShift keeps its
// size but moves by fractions of a pixel. The cases with random old powers also exercise blending.
INSTANTIATE_TEST_SUITE_P(
    WholeFrames, MapKeepsItsBytes,
    ::testing::Values(RecordedMapping{"Yuy2Slide", FOURCC_YUY2, 200 * kOne + kOne / 3, 0, kW, kH, 0, 0, kW, kH, 0, 0,
                                      false, 0xba9f70ca8c487d29},
                      RecordedMapping{"Yuy2Shrink", FOURCC_YUY2, kOne / 3, kOne / 5, kW / 8 * 7, kH / 8 * 7, 0, 0, kW,
                                      kH, 0, 0, true, 0x75732cd780a50451},
                      RecordedMapping{"Yuy2Stretch", FOURCC_YUY2, -kOne / 7, 3 * kOne / 4, kW, kH, 90 * kOne, 60 * kOne,
                                      kW / 2 + kOne / 9, kH / 2, 0, 0, true, 0x960c5aad38bc967a},
                      RecordedMapping{"Yuy2OddField", FOURCC_YUY2, 33 * kOne + kOne / 2, 0, kW / 3 * 2, kH, 0, 0, kW,
                                      kH, 2, 1, true, 0x02eac9a85a86140b},
                      RecordedMapping{"RgbqShrink", FOURCC_RGBQ, kOne / 3, kOne / 5, kW / 8 * 7, kH / 8 * 7, 0, 0, kW,
                                      kH, 0, 0, true, 0x23cc13e7abfb67b1},
                      RecordedMapping{"RgbqStretch", FOURCC_RGBQ, 5 * kOne, 0, kW / 5 * 3, kH, kOne / 2, 0, kW / 2,
                                      kH / 3, 0, 0, false, 0x9d5b095f9fcf3154},
                      RecordedMapping{"RstcShift", FOURCC_RSTC, kOne / 3, kOne / 5, kW - kOne, kH - kOne, 0, 0,
                                      kW - kOne, kH - kOne, 0, 0, true, 0x47e0e489fd7579de},
                      RecordedMapping{"WeightsShrink", FOURCC_PWRW, kOne / 2, kOne / 3, kW / 3, kH / 2, kOne, 0,
                                      kW - kOne, kH, 0, 0, true, 0xf62f380da1e09e7c}),
    [](const ::testing::TestParamInfo<RecordedMapping> &info) { return std::string(info.param.name); });

// A scaled YUY2 field through mbMap, where the old pixel always takes part.
TEST(MapKeepsItsBytes, Yuy2FieldShrunkAddingTheOldWeight)
{
    BmpPtr src = Alloc(720, 480, 16, FOURCC_YUY2, 2), dst = Alloc(720, 480, 16, FOURCC_YUY2, 2);
    FillRandom(src.get(), 21);
    FillRandom(dst.get(), 22);
    BmpPtr power = Power(720, 480);
    FillWeights(power.get(), 23);
    // Shrinks 700 x 470 to 600 x 400 at fractional positions, on the even lines only. Source and
    // mode argument both use 2, as mbMap demands.
    mbMap(nullptr, dst.get(), power.get(), 10.25f, 5.5f, 600.0f, 400.0f, src.get(), nullptr, 3.5f, 7.0f, 700.0f, 470.0f,
          2, 0);
    EXPECT_EQ(Checksum(dst.get(), power.get()), 0x39e8e8731ad78b19u) << std::hex << Checksum(dst.get(), power.get());
}

} // namespace

// The conversion job: the colour arithmetic of each routine and variant,
// the line flip between the two layouts, the field split, scaling by area
// and the widescreen stretch, and the in-place RGB emulation.
#include "convertjob.h"
#include "fieldpair.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Pixels = std::vector<BYTE>;
using Bgr = std::array<int, 3>;

// A YUY2 picture with every pair (y0, u, y1, v) given by f(line, pair).
template <class F> Pixels Yuy2(LONG w, LONG h, F f)
{
    Pixels p(std::size_t(w) * h * 2);
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; x += 2) {
            const std::array<BYTE, 4> pair = f(y, x);
            std::copy(pair.begin(), pair.end(), p.begin() + (std::size_t(y) * w + x) * 2);
        }
    return p;
}

Pixels Uniform(LONG w, LONG h, BYTE y, BYTE u, BYTE v)
{
    return Yuy2(w, h, [&](LONG, LONG) { return std::array<BYTE, 4>{y, u, y, v}; });
}

// B, G, R of picture line `line`, column x of an RGB32 frame (bottom-up).
Bgr RgbAt(const Pixels& rgb, LONG w, LONG h, LONG line, LONG x)
{
    const BYTE* px = rgb.data() + (std::size_t(h - 1 - line) * w + x) * 4;
    EXPECT_EQ(px[3], 255);
    return {px[0], px[1], px[2]};
}

void Both(const FrameConvertJob& job, RtConvertVariant variant)
{
    ConvertField(job, 0, variant);
    ConvertField(job, 1, variant);
}

Pixels ToRgb(Pixels& src, LONG ws, LONG hs, LONG wd, LONG hd, RtConvertVariant variant)
{
    Pixels rgb(std::size_t(wd) * hd * 4);
    Both({src.data(), ws, hs, rgb.data(), wd, hd, kConvertToRgb}, variant);
    return rgb;
}

struct ColourCase {
    BYTE y, u, v;
    Bgr plain, vector, area;
};

TEST(ConvertJob, EachRoutineHasItsOwnRounding)
{
    const ColourCase cases[] = {
        {81, 90, 240, {14, 14, 238}, {13, 14, 238}, {15, 16, 234}},
        {100, 128, 128, {100, 100, 100}, {100, 100, 100}, {100, 100, 100}}, // gray
        {16, 128, 128, {16, 16, 16}, {16, 16, 16}, {16, 16, 16}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(int(c.y));
        Pixels src = Uniform(720, 480, c.y, c.u, c.v);
        EXPECT_EQ(RgbAt(ToRgb(src, 720, 480, 720, 480, RtConvertVariant::kPlain), 720, 480, 7, 5), c.plain);
        EXPECT_EQ(RgbAt(ToRgb(src, 720, 480, 720, 480, RtConvertVariant::kVector), 720, 480, 7, 5), c.vector);
        EXPECT_EQ(RgbAt(ToRgb(src, 720, 480, 360, 240, RtConvertVariant::kPlain), 360, 240, 7, 5), c.area);
    }
}

TEST(ConvertJob, SameSizeConversionsFlipTheLines)
{
    // Line y's luma is y (as far as it goes): YUY2 line 0 is RGB line h - 1.
    Pixels src = Yuy2(720, 480, [](LONG y, LONG) {
        const auto l = static_cast<BYTE>(16 + y % 200);
        return std::array<BYTE, 4>{l, 128, l, 128};
    });
    const Pixels rgb = ToRgb(src, 720, 480, 720, 480, RtConvertVariant::kVector);
    EXPECT_EQ(rgb[(std::size_t(479) * 720) * 4], 16);
    EXPECT_EQ(rgb[0], 16 + 479 % 200);

    // Back: RGB line L becomes YUY2 line h - 1 - L; gray 100 is Y 99 with
    // the chroma a step under neutral.
    Pixels rgbIn(std::size_t(720) * 480 * 4, 100);
    for (std::size_t i = 0; i < 720 * 4; ++i)
        rgbIn[i] = 200; // RGB line 0: the picture's last line
    Pixels yuy2(std::size_t(720) * 480 * 2, 0);
    Both({rgbIn.data(), 720, 480, yuy2.data(), 720, 480, kConvertToYuy2}, RtConvertVariant::kPlain);
    EXPECT_EQ((std::array<BYTE, 4>{yuy2[0], yuy2[1], yuy2[2], yuy2[3]}), (std::array<BYTE, 4>{99, 127, 99, 128}));
    const BYTE* lastLine = yuy2.data() + std::size_t(479) * 720 * 2;
    EXPECT_EQ(lastLine[0], 199);
}

TEST(ConvertJob, ToYuy2WithAnotherSizeLeavesTheDestination)
{
    Pixels rgb(std::size_t(720) * 480 * 4, 200);
    Pixels yuy2(std::size_t(720) * 576 * 2, 7);
    Both({rgb.data(), 720, 480, yuy2.data(), 720, 576, kConvertToYuy2}, RtConvertVariant::kPlain);
    EXPECT_TRUE(std::all_of(yuy2.begin(), yuy2.end(), [](BYTE b) { return b == 7; }));
}

TEST(ConvertJob, HalvingAveragesEachFieldOverItsOwnLines)
{
    // Luma 2y + 10 plus the column's parity: each destination pixel is the
    // truncated mean of two columns over two source lines, the even field
    // over lines 2r and the midpoint of 2r and 2r + 2, the odd field over
    // lines 2r - 1 and 2r + 1.
    Pixels src = Yuy2(16, 16, [](LONG y, LONG) {
        return std::array<BYTE, 4>{BYTE(2 * y + 10), 128, BYTE(2 * y + 11), 128};
    });
    const Pixels rgb = ToRgb(src, 16, 16, 8, 8, RtConvertVariant::kPlain);
    for (LONG r = 0; r < 8; ++r) {
        const int expected = r % 2 == 0 ? 4 * r + 11 : 4 * r + 10;
        for (LONG x = 0; x < 8; ++x)
            ASSERT_EQ(RgbAt(rgb, 8, 8, r, x), (Bgr{expected, expected, expected})) << "line " << r << " column " << x;
    }
}

TEST(ConvertJob, EnlargingReadsAPixelInsideOneSourcePixelDirectly)
{
    // 4x4 to 8x8: every destination pixel lies inside one source pixel and
    // takes its luma, also on the odd field's line 1, whose source line 0
    // belongs to the other field; the chroma of that line is read from the
    // line above line 0, which is line 0 itself.
    Pixels src = Yuy2(4, 4, [](LONG y, LONG) { return std::array<BYTE, 4>{BYTE(40 + 20 * y), 128, 90, 128}; });
    const Pixels rgb = ToRgb(src, 4, 4, 8, 8, RtConvertVariant::kPlain);
    for (LONG r = 0; r < 8; ++r)
        EXPECT_EQ(RgbAt(rgb, 8, 8, r, 0)[0], 40 + 20 * (r / 2)) << "line " << r;
    EXPECT_EQ(RgbAt(rgb, 8, 8, 1, 2)[0], 90);
}

TEST(ConvertJob, WidescreenStretchInterpolatesLumaAndKeepsTheLastPixel)
{
    // Luma alternates 16, 116 across the line; the destination's second
    // pixel lies 215/256 of the way from the first source pixel to the
    // second; the last pair interpolates only its first pixel.
    Pixels src = Yuy2(720, 480, [](LONG, LONG) { return std::array<BYTE, 4>{16, 128, 116, 128}; });
    for (const RtConvertVariant variant : {RtConvertVariant::kPlain, RtConvertVariant::kVector}) {
        const Pixels rgb = ToRgb(src, 720, 480, 856, 480, variant);
        EXPECT_EQ(RgbAt(rgb, 856, 480, 3, 0)[1], 16);
        EXPECT_EQ(RgbAt(rgb, 856, 480, 3, 1)[1], 16 + (100 * 215 >> 8));
        EXPECT_EQ(RgbAt(rgb, 856, 480, 3, 854)[1], 16 + (100 * 81 >> 8));
        EXPECT_EQ(RgbAt(rgb, 856, 480, 3, 855)[1], 116);
    }
    Pixels pal = Uniform(720, 576, 100, 128, 128);
    EXPECT_EQ(RgbAt(ToRgb(pal, 720, 576, 1024, 576, RtConvertVariant::kPlain), 1024, 576, 575, 1023),
              (Bgr{100, 100, 100}));
}

TEST(ConvertJob, RgbEmulationReplacesOnlyIllegalChroma)
{
    struct Case {
        std::array<BYTE, 4> pair, expected;
    } const cases[] = {
        {{100, 128, 120, 128}, {100, 128, 120, 128}}, // legal, lumas differ
        {{81, 90, 81, 240}, {81, 90, 81, 240}},
        {{235, 128, 235, 255}, {235, 154, 235, 176}}, // red above 255
    };
    for (const Case& c : cases) {
        Pixels picture = Yuy2(8, 4, [&](LONG, LONG) { return c.pair; });
        Both({picture.data(), 8, 4, nullptr, 0, 0, kConvertRgbEmulate}, RtConvertVariant::kPlain);
        for (std::size_t i = 0; i < picture.size(); i += 4)
            ASSERT_EQ((std::array<BYTE, 4>{picture[i], picture[i + 1], picture[i + 2], picture[i + 3]}), c.expected)
                << int(c.pair[0]) << " at " << i;
    }
}

TEST(ConvertJob, TheFieldPairConvertsBothFields)
{
    RtFieldPair pair(RtConvertVariant::kPlain);
    Pixels src = Uniform(720, 480, 81, 90, 240);
    Pixels rgb(std::size_t(720) * 480 * 4, 0);
    pair.RunConversion({src.data(), 720, 480, rgb.data(), 720, 480, kConvertToRgb});
    for (LONG line = 0; line < 480; ++line)
        ASSERT_EQ(RgbAt(rgb, 720, 480, line, 719)[2], 238) << "line " << line;
}

} // namespace

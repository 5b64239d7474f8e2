// Power-map primitives, partial-coverage rectangles and the element overlay.
#include <gtest/gtest.h>

#include <vector>

#include "testutil.h"

using namespace zrtest;

namespace {

constexpr int kOne = 65536; // one pixel in 16.16

// Returns the first count powers of line y as ints, so they can be compared with a literal list
// and a failure prints the whole line.
std::vector<int> Line(const MyBmp *map, int y, int count)
{
    std::vector<int> v;
    for (int x = 0; x < count; ++x)
        v.push_back(Pw(map, x, y));
    return v;
}

TEST(Power, SetPowerHonoursTheFieldSelector)
{
    BmpPtr map = Power(4, 4);
    MyBmpSetPower(map.get(), 1, 0, 3, 4, 4096, 2, 1);
    EXPECT_EQ(Line(map.get(), 0, 4), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Line(map.get(), 1, 4), (std::vector<int>{0, 4096, 4096, 0}));
    EXPECT_EQ(Line(map.get(), 3, 4), (std::vector<int>{0, 4096, 4096, 0}));
    MyBmpSetPower(map.get(), 0, 0, 4, 4, 7, 0, 1);
    EXPECT_EQ(Line(map.get(), 2, 4), (std::vector<int>{7, 7, 7, 7}));
    MyBmpPowerClear(map.get());
    EXPECT_EQ(Line(map.get(), 3, 4), (std::vector<int>{0, 0, 0, 0}));
}

TEST(Power, AddAndSubtractWrapAtSixteenBits)
{
    BmpPtr map = Power(3, 2), other = Power(3, 2);
    PowerFillBox(map.get(), 0, 0, 3, 2, 65000);
    MyBmpAddPower(map.get(), 0, 0, 2, 2, 1000, 2, 0);
    EXPECT_EQ(Line(map.get(), 0, 3), (std::vector<int>{464, 464, 65000}));
    EXPECT_EQ(Line(map.get(), 1, 3), (std::vector<int>{65000, 65000, 65000}));
    PowerFillBox(other.get(), 0, 0, 3, 2, 500);
    PowerAddBox(map.get(), 1, 0, other.get(), 0, 1, 2, 1);
    EXPECT_EQ(Line(map.get(), 0, 3), (std::vector<int>{464, 964, 65500}));
    // 464 - 500 is -36, which wraps to 65500.
    PowerSubBox(map.get(), 0, 0, other.get(), 0, 0, 1, 1);
    EXPECT_EQ(Pw(map.get(), 0, 0), 65500);
}

// The last coordinates are the right and bottom edges, so top 1 and bottom 1 make an empty box
// rather than one line.
TEST(Power, FillBoxWithEqualLinesDoesNothing)
{
    BmpPtr map = Power(3, 3);
    PowerFillBox(map.get(), 0, 1, 3, 1, 9);
    EXPECT_EQ(Line(map.get(), 1, 3), (std::vector<int>{0, 0, 0}));
}

struct RectCase {
    const char *name;
    int x, y, w, h; // 16.16
    // The one line that is compared; expect lists its five powers, the full width of the map.
    int line;
    std::vector<int> expect;
};

class PowerRectTest : public testing::TestWithParam<RectCase> {};

TEST_P(PowerRectTest, AddsCoverage)
{
    const RectCase &c = GetParam();
    BmpPtr map = Power(5, 3);
    MyBmpPowerRect(map.get(), c.x, c.y, c.w, c.h, 0, 0);
    EXPECT_EQ(Line(map.get(), c.line, 5), c.expect);
}

// Each power is the covered share of the pixel times 4096. partialLine covers half a line, so its
// corner pixel gets 4096 / 2 / 2 = 1024. quarterInside has both edges of each axis within one
// pixel and gets a quarter. Parts beyond the map are dropped, as in negativeXClips, where the
// rectangle ends at 1.25.
INSTANTIATE_TEST_SUITE_P(
    Power, PowerRectTest,
    testing::Values(RectCase{"halfEdges", kOne / 2, 0, 2 * kOne, kOne, 0, {2048, 4096, 2048, 0, 0}},
                    RectCase{"partialLine", kOne / 2, kOne / 2, 2 * kOne, kOne, 0, {1024, 2048, 1024, 0, 0}},
                    RectCase{"partialLineBelow", kOne / 2, kOne / 2, 2 * kOne, kOne, 1, {1024, 2048, 1024, 0, 0}},
                    RectCase{"quarterInside", kOne / 4, kOne / 4, kOne / 2, kOne / 2, 0, {1024, 0, 0, 0, 0}},
                    RectCase{"negativeXClips", -kOne, 0, 2 * kOne + kOne / 4, kOne, 0, {4096, 1024, 0, 0, 0}},
                    RectCase{"clippedAtRight", 3 * kOne, 0, 9 * kOne, kOne, 0, {0, 0, 0, 4096, 4096}},
                    RectCase{"outside", 6 * kOne, 0, kOne, kOne, 0, {0, 0, 0, 0, 0}},
                    RectCase{"empty", 0, 0, 0, kOne, 0, {0, 0, 0, 0, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Power, PowerRectSetsInteriorOfWholeLines)
{
    BmpPtr map = Power(4, 2);
    PowerFillBox(map.get(), 0, 0, 4, 2, 3000);
    MyBmpPowerRect(map.get(), kOne / 2, 0, 3 * kOne, kOne, 0, 0);
    // The half-covered ends add to what was there, 3000 + 2048 = 5048. Pixels covered whole are
    // set to 4096 instead, not raised to 7096.
    EXPECT_EQ(Line(map.get(), 0, 4), (std::vector<int>{5048, 4096, 4096, 5048}));
    EXPECT_EQ(Line(map.get(), 1, 4), (std::vector<int>{3000, 3000, 3000, 3000}));
}

TEST(Power, PowerRectHonoursTheFieldSelector)
{
    BmpPtr map = Power(2, 4);
    MyBmpPowerRect(map.get(), 0, 0, 2 * kOne, 4 * kOne, 2, 1);
    EXPECT_EQ(Line(map.get(), 0, 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(Line(map.get(), 1, 2), (std::vector<int>{4096, 4096}));
    EXPECT_EQ(Line(map.get(), 2, 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(Line(map.get(), 3, 2), (std::vector<int>{4096, 4096}));
}

// A YUY2 frame of one colour and an element of another.
struct OverlayFixture : testing::Test {
    BmpPtr frame = Alloc(8, 4, 16, FOURCC_YUY2);
    BmpPtr colour = Alloc(8, 4, 16, FOURCC_YUY2);
    BmpPtr power = Power(8, 4);

    void SetUp() override
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; x += 2) {
                // One step of x handles a pair stored as Y, U, Y, V. The element's two lumas
                // differ, 200 and 210, so a swap of left and right pixel would be noticed.
                std::uint8_t *f = Px(frame.get(), x, y), *c = Px(colour.get(), x, y);
                f[0] = 100, f[1] = 60, f[2] = 100, f[3] = 200;
                c[0] = 200, c[1] = 181, c[2] = 210, c[3] = 40;
            }
        PowerFillBox(power.get(), 0, 0, 8, 4, 4096);
    }
};

TEST_F(OverlayFixture, FullOpacityWholePixelsReplaceLumaAndChroma)
{
    MyBmpOverlay(frame.get(), 2 * kOne, kOne, 4 * kOne, 2 * kOne, colour.get(), power.get(), 0, 0, 4096, 0, 0);
    const std::uint8_t *p = Px(frame.get(), 2, 1);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]}),
              (std::vector<int>{200, 181, 210, 40, 200, 181, 210, 40}));
    const std::uint8_t *outside = Px(frame.get(), 0, 1);
    EXPECT_EQ((std::vector<int>{outside[0], outside[1], outside[2], outside[3]}),
              (std::vector<int>{100, 60, 100, 200}));
    EXPECT_EQ(Px(frame.get(), 2, 0)[0], 100);
    EXPECT_EQ(Px(frame.get(), 2, 3)[0], 100);
}

TEST_F(OverlayFixture, HalfOpacityMixesEvenly)
{
    // The effective weight is 2048 for the element and 2048 for the frame. The added 2048 rounds
    // the luma: 616448 >> 12 = 150. Chroma sums the weights of both pixels, 8192 in total, hence
    // the final halving.
    MyBmpOverlay(frame.get(), 0, 0, 2 * kOne, kOne, colour.get(), power.get(), 0, 0, 2048, 0, 0);
    const std::uint8_t *p = Px(frame.get(), 0, 0);
    // Y = (2048 * 100 + 2048 * 200 + 2048) >> 12; U = ((4096 * 60 + 4096 * 181 + 4096) >> 12) / 2.
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{150, 121, 155, 120}));
}

TEST_F(OverlayFixture, OddStartBlendsTheLonePixelWithItsOwnWeight)
{
    // Columns 1 and 2 are covered, which belong to two different pairs, so each pair's chroma is
    // changed by one pixel only and ends midway between frame and element.
    MyBmpOverlay(frame.get(), 1 * kOne, 0, 2 * kOne, kOne, colour.get(), power.get(), 0, 0, 4096, 0, 0);
    const std::uint8_t *p = Px(frame.get(), 0, 0);
    // Pixel 0 untouched; pixel 1 replaced; the pair's chroma with s = 4096.
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
              (std::vector<int>{100, (60 + 181 + 1) / 2, 210, (200 + 40 + 1) / 2}));
    // Pixel 2 replaced alone: the pair (2, 3) ends after its first pixel.
    EXPECT_EQ((std::vector<int>{p[4], p[5], p[6], p[7]}), (std::vector<int>{200, 121, 100, 120}));
}

TEST_F(OverlayFixture, EdgeCoverageInEighths)
{
    // From x = 0.5 to 1.0: pixel 0 covered by 4 eighths -> weight 2048.
    MyBmpOverlay(frame.get(), kOne / 2, 0, kOne / 2, kOne, colour.get(), power.get(), 0, 0, 4096, 0, 0);
    const std::uint8_t *p = Px(frame.get(), 0, 0);
    EXPECT_EQ(p[0], (2048 * 100 + 2048 * 200 + 2048) >> 12);
    // The pair's chroma weights total 8192. Pixel 0 gives 2048 to the element, leaving 6144 for
    // the frame: 743424 >> 12 = 181, halved to 90.
    EXPECT_EQ(p[1], ((6144 * 60 + 2048 * 181 + 4096) >> 12) / 2);
    EXPECT_EQ(p[2], 100);
}

TEST_F(OverlayFixture, ZeroPowerAndOtherFieldLeavePixels)
{
    BmpPtr before = Clone(frame.get());
    PowerFillBox(power.get(), 0, 0, 8, 4, 0);
    // With a power of 0 everywhere the element is invisible even at full opacity. The frame stays
    // as it was, so the second half can go on using it.
    MyBmpOverlay(frame.get(), 0, 0, 8 * kOne, 4 * kOne, colour.get(), power.get(), 0, 0, 4096, 0, 0);
    EXPECT_TRUE(SamePixels(frame.get(), before.get()));

    PowerFillBox(power.get(), 0, 0, 8, 4, 4096);
    MyBmpOverlay(frame.get(), 0, 0, 8 * kOne, 4 * kOne, colour.get(), power.get(), 0, 0, 4096, 2, 1);
    EXPECT_EQ(Px(frame.get(), 0, 0)[0], 100);
    EXPECT_EQ(Px(frame.get(), 0, 1)[0], 200);
    EXPECT_EQ(Px(frame.get(), 0, 2)[0], 100);
}

TEST_F(OverlayFixture, ElementOriginShiftsTheLookup)
{
    // Element pixel (0, 0) lands on frame (4, 2); the element's maps end at
    // frame column 11, so nothing is read beyond them.
    Px(colour.get(), 0, 0)[0] = 17;
    // The origin (4, 2) is subtracted from the frame position before the lookup. Frame column 5
    // thus reads element column 1, whose luma is 210.
    MyBmpOverlay(frame.get(), 4 * kOne, 2 * kOne, 4 * kOne, kOne, colour.get(), power.get(), 4, 2, 4096, 0, 0);
    EXPECT_EQ(Px(frame.get(), 4, 2)[0], 17);
    EXPECT_EQ(Px(frame.get(), 5, 2)[0], 210);
}

} // namespace

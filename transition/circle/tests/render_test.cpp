// Circle and Clock frames rendered through the plug-in and checked pixel by
// pixel: where B shows, where A stays, the rim, the hands, the fields.
#include "circle.h"
#include "transitiontest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using kova::transition_test::Picture;
using kova::transition_test::Plugin;

namespace {

constexpr int kA = 16;  // luma of picture A
constexpr int kB = 235; // luma of picture B

class CircleRender : public ::testing::Test {
protected:
    CircleRender()
    {
        a.FillYuy2(kA, 128, 128);
        b.FillYuy2(kB, 128, 128);
    }

    void SetUp() override { ASSERT_TRUE(plugin.Loaded()); }

    template <typename Block>
    void Load(int variant, const Block& block)
    {
        std::vector<BYTE> bytes(sizeof block);
        std::memcpy(bytes.data(), &block, sizeof block);
        ASSERT_EQ(plugin.SetBlock(variant, bytes), 1);
    }

    // Frame `current` of `total` into out; the pixel aspect as given.
    void Render(int variant, int current, int total, int fieldMode = 0, int aspectHeight = 8, int aspectWidth = 8)
    {
        Picture fresh(720, 480, FOURCC_YUY2, fieldMode);
        out = std::make_unique<Picture>(fresh);
        TransitionFrame frame;
        kova::transition_test::EditorFrame(frame, 480, total, a.Bmp(), b.Bmp(), out->Bmp());
        frame.aspectHeight = aspectHeight;
        frame.aspectWidth = aspectWidth;
        frame.current = current;
        ASSERT_EQ(plugin.Call(variant, FC_BEGIN_RENDER, &frame), 1);
        ASSERT_EQ(plugin.Call(variant, FC_RENDER_FRAME, &frame), 1);
        ASSERT_EQ(plugin.Call(variant, FC_END_RENDER), 1);
    }

    int Luma(int x, int y) const { return out->Luma(x, y); }

    Plugin plugin { "circle" };
    Picture a { 720, 480, FOURCC_YUY2, 0 };
    Picture b { 720, 480, FOURCC_YUY2, 0 };
    std::unique_ptr<Picture> out;
};

CircleParams PlainCircle()
{
    return { 0, 0, 1, 1, 0x000000FF, 5, 0, 0, 500, 500 };
}

ClockParams PlainClock(int centreX, int centreY, int sectors)
{
    return { 0, 0, 1, 1, CLOCK_SWEEP, sectors, centreX, centreY };
}

} // namespace

TEST_F(CircleRender, CircleGrowsToHalfTheFarthestCornerAtHalfway)
{
    Load(CIRCLE, PlainCircle());
    // Frame 0 of 1: progress 1/2. The centre lies in the safe area's middle,
    // (360.5, 240.5); with the NTSC aspect a line is 9/8 pixel widths.
    Render(CIRCLE, 0, 1, 0, 9, 8);
    double cy = 240.5 * 9 / 8;
    double d = std::hypot(360.5, cy); // to the top-left corner, the farthest
    double r = d / 2;
    EXPECT_EQ(Luma(360, 240), kB);
    EXPECT_EQ(Luma(static_cast<int>(360.5 + r - 2), 240), kB);
    EXPECT_EQ(Luma(static_cast<int>(360.5 + r + 2), 240), kA);
    int lines = static_cast<int>(r / (9.0 / 8));
    EXPECT_EQ(Luma(360, 240 + lines - 2), kB);
    EXPECT_EQ(Luma(360, 240 + lines + 2), kA);
    EXPECT_EQ(Luma(0, 0), kA);
    EXPECT_EQ(Luma(719, 479), kA);
}

TEST_F(CircleRender, SolidBorderIsAHardRimOfTheBorderWidth)
{
    CircleParams block = PlainCircle();
    block.solid = 1;
    block.width = 10; // g = 720 * 10 / 720 = 10 pixels
    Load(CIRCLE, block);
    Render(CIRCLE, 0, 1);
    double d = std::hypot(360.5, 240.5);
    double r = (d + 10) / 2;
    int rim = (19442 * 255 + 32768) >> 16; // red through zrcommon's luma weights
    auto at = [&](double radius) { return Luma(static_cast<int>(360.5 + radius), 240); };
    EXPECT_EQ(at(r - 12), kB);
    EXPECT_EQ(at(r - 8), rim);
    EXPECT_EQ(at(r - 2), rim);
    EXPECT_EQ(at(r + 2), kA);

    // With the soft border too, the rim fades from the colour to A over g.
    block.soft = 1;
    Load(CIRCLE, block);
    Render(CIRCLE, 0, 1);
    EXPECT_EQ(at(r - 12), kB);
    EXPECT_GT(at(r - 9), at(r - 5));
    EXPECT_GT(at(r - 5), at(r - 1));
    EXPECT_GT(at(r - 1), kA);
    EXPECT_LT(at(r - 9), rim);
    EXPECT_EQ(at(r + 2), kA);
}

TEST_F(CircleRender, TilesEachHoldACircle)
{
    CircleParams block = PlainCircle();
    block.tilesAcross = 2;
    block.tilesDown = 2;
    Load(CIRCLE, block);
    Render(CIRCLE, 0, 1);
    // Tiles of 360 x 240 repeat the first one. The centre is taken in the
    // safe area (324, 216) modulo the tile, plus the safe area's origin: the
    // tile's bottom-right corner (360.5, 240.5), so B grows from there.
    for (int ty = 0; ty < 2; ++ty) {
        for (int tx = 0; tx < 2; ++tx) {
            EXPECT_EQ(Luma(tx * 360 + 340, ty * 240 + 220), kB) << tx << ty;
            EXPECT_EQ(Luma(tx * 360 + 20, ty * 240 + 20), kA) << tx << ty;
        }
    }
}

TEST_F(CircleRender, InterlacedFieldsAreHalfAFrameApart)
{
    Load(CIRCLE, PlainCircle());
    // Field mode 2: the odd lines at 1/3, the even ones at 2/3.
    Render(CIRCLE, 0, 1, 2);
    double d = std::hypot(360.5, 240.5);
    int x = static_cast<int>(360.5 + d / 2);
    EXPECT_EQ(Luma(x, 240), kB);
    EXPECT_EQ(Luma(x, 241), kA);
}

TEST_F(CircleRender, ReverseShrinksTheShapeFromB)
{
    CircleParams block = PlainCircle();
    block.reverse = 1;
    Load(CIRCLE, block);
    Render(CIRCLE, 0, 10); // progress 10/11 with A and B swapped
    EXPECT_EQ(Luma(360, 240), kA);
    EXPECT_EQ(Luma(0, 0), kB);
    Render(CIRCLE, 9, 10); // 1/11
    EXPECT_EQ(Luma(360, 240), kA);
    EXPECT_EQ(Luma(300, 200), kB);
}

TEST_F(CircleRender, ClockFromTheTopEdgeSweepsTheLowerHalf)
{
    Load(CLOCK, PlainClock(500, 0, 1));
    // Halfway: the hand points straight down; right of it B, left of it A.
    Render(CLOCK, 0, 1);
    EXPECT_EQ(Luma(600, 100), kB);
    EXPECT_EQ(Luma(600, 470), kB);
    EXPECT_EQ(Luma(100, 100), kA);
    EXPECT_EQ(Luma(300, 470), kA);
    // A quarter: the hand at 45 degrees below the right half of the top edge.
    Render(CLOCK, 0, 3);
    EXPECT_EQ(Luma(700, 40), kB);
    EXPECT_EQ(Luma(500, 300), kA);
    EXPECT_EQ(Luma(100, 10), kA);
}

TEST_F(CircleRender, FourSectorsSweepTheirQuarters)
{
    Load(CLOCK, PlainClock(500, 500, 4));
    Render(CLOCK, 0, 1); // each sector half swept
    // Sector 0 ends straight up and is swept from there: B in its upper half.
    struct Point {
        int x, y, luma;
    } points[] = {
        { 380, 100, kB }, { 600, 220, kA },  // upper right quarter
        { 600, 260, kB }, { 380, 400, kA },  // lower right
        { 340, 400, kB }, { 100, 260, kA },  // lower left
        { 100, 220, kB }, { 340, 100, kA },  // upper left
    };
    for (const Point& p : points)
        EXPECT_EQ(Luma(p.x, p.y), p.luma) << p.x << "," << p.y;

    ClockParams open = PlainClock(500, 500, 4);
    open.style = CLOCK_OPEN; // each sector opens from both of its edges
    Load(CLOCK, open);
    Render(CLOCK, 0, 1);
    EXPECT_EQ(Luma(362, 40), kB);  // at the sector's edge (straight up)
    EXPECT_EQ(Luma(700, 238), kB); // at its other edge (right)
    EXPECT_EQ(Luma(560, 40), kA);  // its middle (up and right) still A
}

TEST_F(CircleRender, StoredZeroCountsAreBounded)
{
    CircleParams circle = PlainCircle();
    circle.tilesAcross = 0;
    circle.tilesDown = 0;
    Load(CIRCLE, circle);
    Render(CIRCLE, 0, 1);
    EXPECT_EQ(Luma(360, 240), kB);
    EXPECT_EQ(Luma(0, 0), kA);

    ClockParams clock = PlainClock(500, 0, 0);
    clock.tilesAcross = 0;
    Load(CLOCK, clock);
    Render(CLOCK, 0, 1);
    EXPECT_EQ(Luma(600, 100), kB);
    EXPECT_EQ(Luma(100, 100), kA);
}

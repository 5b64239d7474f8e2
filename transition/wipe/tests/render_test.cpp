// Wipe's four variants rendered through the plug-in at fixed progress values
// and checked pixel by pixel: stripes, exact block counts, boxes, bands and
// borders.
#include "lpxgui.h"
#include "rendertest.h"
#include "transitiontest.h"
#include "wipeparams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using kova::transition_test::Picture;
using kova::transition_test::Plugin;

namespace {

constexpr int kW = 720, kH = 480;
constexpr int kA = 16;
constexpr int kB = 235;

class WipeRender : public kova::transition_test::PluginRenderTest<4> {
protected:
    WipeRender() : PluginRenderTest("wipe") { }

    void SetUp() override
    {
        PluginRenderTest::SetUp();
        a.FillYuy2(kA, 128, 128);
        b.FillYuy2(kB, 128, 128);
    }

    // Every pixel of the rectangle is v.
    bool Is(int x0, int y0, int x1, int y1, int v, int step = 1) const
    {
        for (int y = y0; y < y1; y += step)
            for (int x = x0; x < x1; ++x)
                if (Luma(x, y) != v)
                    return false;
        return true;
    }

    // A rectangle [x0, x1) x [y0, y1) of the output and the luma all its
    // pixels show.
    struct Area {
        int x0, y0, x1, y1, v;
    };
    void ExpectAreas(std::initializer_list<Area> areas) const
    {
        for (const Area& a : areas)
            EXPECT_TRUE(Is(a.x0, a.y0, a.x1, a.y1, a.v))
                << "(" << a.x0 << ", " << a.y0 << ") to (" << a.x1 << ", " << a.y1 << ") not " << a.v;
    }

    // The cells of an 8 x 6 grid of 90 x 80 that show B (all their pixels on
    // the lines given), as a string of rows; every other cell must show A.
    std::string Cells(int firstLine = 0, int step = 1) const
    {
        std::string cells;
        for (int j = 0; j < 6; ++j) {
            for (int i = 0; i < 8; ++i) {
                int x = i * 90, y = j * 80 + firstLine;
                if (Is(x, y, x + 90, j * 80 + 80, kB, step))
                    cells += 'B';
                else if (Is(x, y, x + 90, j * 80 + 80, kA, step))
                    cells += '.';
                else
                    cells += '?';
            }
            cells += '\n';
        }
        return cells;
    }

    int CountB() const
    {
        int n = 0;
        for (char c : Cells())
            n += c == 'B';
        return n;
    }

};

KeyFrameCurve EndsAtHalfTime()
{
    KeyFrameCurve curve {};
    curve.lastKey = 2;
    curve.keys[1] = MakeKeyFrameKey(500, 1000, KEYFRAME_LINEAR);
    curve.keys[2] = MakeKeyFrameKey(1000, 1000, KEYFRAME_LINEAR);
    return curve;
}

} // namespace

TEST_F(WipeRender, BlindWipeColumnsGrowFromAlternateEnds)
{
    auto block = Current<BlindWipeParams>(2);
    block.direction = 1;
    block.stripes = 16;
    Load(2, block);
    Render(2, 0, 3); // a quarter
    // 16 columns of 45: even ones B in their top quarter, odd ones in the bottom.
    for (int i = 0; i < 16; ++i) {
        int x = i * 45;
        bool even = i % 2 == 0;
        EXPECT_TRUE(Is(x, even ? 0 : 360, x + 45, even ? 120 : 480, kB)) << i;
        EXPECT_TRUE(Is(x, even ? 120 : 0, x + 45, even ? 480 : 360, kA)) << i;
    }
}

TEST_F(WipeRender, BlindWipeRowsRepeatAcrossTheTiles)
{
    auto block = Current<BlindWipeParams>(2);
    block.direction = 0;
    block.stripes = 4;
    block.tiles[0] = 2;
    Load(2, block);
    Render(2, 0, 1); // half
    // Rows of 120 in tiles 360 wide: even rows from the left, odd from the right.
    for (int tile = 0; tile < 2; ++tile) {
        int x = tile * 360;
        ExpectAreas({{x, 0, x + 180, 120, kB},
                     {x + 180, 0, x + 360, 120, kA},
                     {x, 120, x + 180, 240, kA},
                     {x + 180, 120, x + 360, 240, kB}});
    }
}

TEST_F(WipeRender, BlockShowsExactlyItsShareOfBlocks)
{
    for (int pattern = 0; pattern < 6; ++pattern) {
        for (int mode = 0; mode < 3; ++mode) {
            auto block = Current<BlockParams>(3);
            block.pattern = static_cast<BYTE>(pattern);
            block.mode = static_cast<BYTE>(mode);
            block.start = static_cast<BYTE>((pattern + mode) % 8);
            Load(3, block);
            Render(3, 0, 1);
            std::string cells = Cells();
            EXPECT_EQ(cells.find('?'), std::string::npos) << cells;
            EXPECT_EQ(CountB(), 24) << pattern << " " << mode << "\n" << cells;
        }
    }
    // Just under 1/96 no block yet; 1/95 rounds to one.
    Render(3, 0, 96);
    EXPECT_EQ(CountB(), 0);
    Render(3, 0, 94);
    EXPECT_EQ(CountB(), 1);
}

TEST_F(WipeRender, BlockOrdersStartInTheirCorner)
{
    auto block = Current<BlockParams>(3);
    block.pattern = 1; // snake
    block.mode = 0;
    block.start = 0;   // top-left, rows first
    Load(3, block);
    Render(3, 9, 47); // 10 of 48
    EXPECT_EQ(Cells(), "BBBBBBBB\n"
                       "......BB\n"
                       "........\n"
                       "........\n"
                       "........\n"
                       "........\n");
    block.start = 7; // bottom-right, columns first
    Load(3, block);
    Render(3, 9, 47);
    // Down the last column from the bottom, then up the one before it.
    EXPECT_EQ(Cells(), "......BB\n"
                       "......BB\n"
                       "......BB\n"
                       "......BB\n"
                       ".......B\n"
                       ".......B\n");
    block.pattern = 0; // spiral from the top-right, rows first
    block.start = 2;
    Load(3, block);
    Render(3, 11, 47); // 12
    EXPECT_EQ(Cells(), "BBBBBBBB\n"
                       "B.......\n"
                       "B.......\n"
                       "B.......\n"
                       "B.......\n"
                       "........\n");
    block.pattern = 3; // checkerboard first: progress mode 1
    block.mode = 1;
    block.start = 0;
    Load(3, block);
    Render(3, 0, 1);
    EXPECT_EQ(Cells(), "B.B.B.B.\n"
                       ".B.B.B.B\n"
                       "B.B.B.B.\n"
                       ".B.B.B.B\n"
                       "B.B.B.B.\n"
                       ".B.B.B.B\n");
}

TEST_F(WipeRender, RandomBlocksKeepOneOrderForBothFields)
{
    auto block = Current<BlockParams>(3);
    block.pattern = 5;
    Load(3, block);
    Render(3, 0, 1, 2); // odd lines at 1/3 (16 blocks), even lines at 2/3 (32)
    std::string odd = Cells(1, 2), even = Cells(0, 2);
    int nOdd = 0, nEven = 0;
    for (std::size_t i = 0; i < odd.size(); ++i) {
        nOdd += odd[i] == 'B';
        nEven += even[i] == 'B';
        if (odd[i] == 'B') {
            EXPECT_EQ(even[i], 'B') << i;
        }
    }
    EXPECT_EQ(nOdd, 16);
    EXPECT_EQ(nEven, 32);
    // And again on the next frame: the first 16 are the same blocks.
    Render(3, 0, 1, 2);
    EXPECT_EQ(Cells(1, 2), odd);
}

TEST_F(WipeRender, BoxGrowsInTheTileAndFromItsCorners)
{
    auto block = Current<BoxParams>(0);
    block.style = 0;
    block.flags = 0;
    Load(0, block);
    Render(0, 0, 1);
    ExpectAreas({{180, 120, 540, 360, kB}, {0, 0, 720, 120, kA}, {0, 360, 720, 480, kA}, {0, 120, 180, 360, kA}});

    block.style = 1; // four quarter boxes from the picture's corners
    Load(0, block);
    Render(0, 0, 1);
    ExpectAreas({{0, 0, 180, 120, kB},
                 {540, 0, 720, 120, kB},
                 {0, 360, 180, 480, kB},
                 {540, 360, 720, 480, kB},
                 {180, 120, 540, 360, kA}});
}

TEST_F(WipeRender, BoxBorderIsABandOfTheColour)
{
    auto block = Current<BoxParams>(0);
    block.style = 0;
    block.flags = WIPE_COLOUR;
    block.width = 5;
    block.colour = RGB(0, 0, 0);
    Load(0, block);
    Render(0, 0, 1);
    // The box 365 x 245 at (177.5, 117.5), B 5 pixels inside it.
    int black = 16;
    ExpectAreas({{183, 123, 537, 357, kB},
                 {178, 118, 182, 357, black},
                 {538, 123, 542, 357, black},
                 {183, 118, 537, 122, black},
                 {0, 0, 177, 480, kA},
                 {543, 0, 720, 480, kA}});
}

TEST_F(WipeRender, StripesOpenFromTheirMiddlesOrSweep)
{
    auto block = Current<StripeParams>(1);
    block.flags = 0;
    block.style = 0; // opening from the middle of each band
    block.direction = 0;
    block.stripes = 2;
    Load(1, block);
    Render(1, 0, 1);
    ExpectAreas({{0, 60, 720, 180, kB},
                 {0, 300, 720, 420, kB},
                 {0, 0, 720, 60, kA},
                 {0, 180, 720, 300, kA},
                 {0, 420, 720, 480, kA}});

    block.style = 1; // sweeping across vertical bands
    block.direction = 1;
    Load(1, block);
    Render(1, 0, 1);
    ExpectAreas({{0, 0, 180, 480, kB}, {180, 0, 360, 480, kA}, {360, 0, 540, 480, kB}, {540, 0, 720, 480, kA}});

    block.flags = WIPE_REVERSE; // from the other side
    Load(1, block);
    Render(1, 0, 1);
    ExpectAreas({{0, 0, 180, 480, kA}, {180, 0, 360, 480, kB}});

    // At the end style 0 shows B everywhere.
    block.style = 0;
    block.flags = 0;
    block.curve = EndsAtHalfTime();
    Load(1, block);
    Render(1, 2, 3);
    EXPECT_TRUE(Is(0, 0, 720, 480, kB));
}

TEST_F(WipeRender, StripeBorderLeadsTheSweep)
{
    auto block = Current<StripeParams>(1);
    block.style = 1;
    block.direction = 1;
    block.stripes = 2;
    block.flags = WIPE_COLOUR;
    block.width = 5;
    block.colour = RGB(0, 0, 0);
    Load(1, block);
    Render(1, 0, 1);
    // Periods of 360: (360 + 5) / 2 = 182.5 open, the last 5 of it the border.
    ExpectAreas({{0, 0, 177, 480, kB}, {178, 0, 182, 480, 16}, {183, 0, 360, 480, kA}, {360, 0, 537, 480, kB}});

    // A soft border ramps from B down to A instead.
    block.flags = WIPE_SOFT;
    Load(1, block);
    Render(1, 0, 1);
    EXPECT_EQ(Luma(176, 0), kB);
    EXPECT_GT(Luma(178, 0), Luma(181, 0));
    EXPECT_GT(Luma(181, 0), kA);
    EXPECT_EQ(Luma(184, 0), kA);
}

TEST_F(WipeRender, DiagonalStripesCoverTheirShare)
{
    auto block = Current<StripeParams>(1);
    block.style = 0;
    block.flags = 0;
    block.stripes = 3;
    for (int direction : { 2, 3 }) {
        block.direction = static_cast<BYTE>(direction);
        Load(1, block);
        Render(1, 0, 1);
        long sum = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                sum += Luma(x, y) - kA;
        double share = static_cast<double>(sum) / (static_cast<double>(kB - kA) * kW * kH);
        EXPECT_NEAR(share, 0.5, 0.03) << direction;
        // The bands start at their corner: half a period around it is A.
        EXPECT_EQ(Luma(direction == 2 ? 0 : kW - 1, 0), kA);
        EXPECT_EQ(Luma(direction == 2 ? kW - 1 : 0, kH - 1), kA);
    }
}

TEST_F(WipeRender, DamagedBlocksAreBounded)
{
    auto box = Current<BoxParams>(0);
    box.tiles[0] = 0;
    box.tiles[1] = 0;
    box.style = 77;
    box.flags = WIPE_COLOUR | WIPE_SOFT;
    box.width = 0;
    Load(0, box);
    Render(0, 0, 1);
    auto stripe = Current<StripeParams>(1);
    stripe.tiles[0] = 0;
    stripe.stripes = 0;
    stripe.width = 0;
    stripe.direction = 9;
    stripe.flags = WIPE_SOFT | WIPE_BOTH_SIDES;
    Load(1, stripe);
    Render(1, 0, 1);
    auto blind = Current<BlindWipeParams>(2);
    blind.stripes = 0;
    blind.tiles[1] = 0;
    Load(2, blind);
    Render(2, 0, 1);
    auto blocks = Current<BlockParams>(3);
    blocks.blocks[0] = 0;
    blocks.blocks[1] = 0;
    blocks.tiles[0] = 0;
    blocks.pattern = 99;
    Load(3, blocks);
    Render(3, 0, 1);
    // Two blocks across and down at least: two of the four show B.
    int quarters = 0;
    for (int y : { 0, 240 })
        for (int x : { 0, 360 })
            quarters += Is(x, y, x + 360, y + 240, kB);
    EXPECT_EQ(quarters, 2);
}

// Slide's seven variants rendered through the plug-in at fixed progress
// values and checked pixel by pixel: which part of B shows where, the
// border bands, the fields and the key-frame timing.
#include "lpxgui.h"
#include "slideparams.h"
#include "rendertest.h"
#include "transitiontest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

using kova::transition_test::Picture;
using kova::transition_test::Plugin;

namespace {

constexpr int kW = 720, kH = 480;
constexpr int kA = 16; // A is flat

// B's luma: never A's, and different in every column of a line.
int BLuma(int x, int y)
{
    return 40 + (x + 3 * y) % 180;
}

void Fill(Picture& p, const std::function<int(int, int)>& luma)
{
    for (int y = 0; y < p.Height(); ++y) {
        BYTE* line = p.Line(y);
        for (int x = 0; x < p.Width(); ++x) {
            line[2 * x] = static_cast<BYTE>(luma(x, y));
            line[2 * x + 1] = 128;
        }
    }
}

class SlideRender : public kova::transition_test::PluginRenderTest<7> {
protected:
    SlideRender() : PluginRenderTest("slide") { }

    void SetUp() override
    {
        PluginRenderTest::SetUp();
        a.FillYuy2(kA, 128, 128);
        Fill(b, BLuma);
    }

    // Every pixel of the rows given shows what expected says.
    void ExpectRows(std::initializer_list<int> rows, const std::function<int(int, int)>& expected) const
    {
        for (int y : rows) {
            for (int x = 0; x < kW; ++x) {
                ASSERT_EQ(Luma(x, y), expected(x, y)) << "at " << x << "," << y;
            }
        }
    }

};

// The safe area is (36, 24) 648 x 432.
constexpr int kSafeLeft = kova::transition_test::kSafeLeft;

} // namespace

TEST_F(SlideRender, SlideHalfwayShowsTheRightHalfOfBsCell)
{
    auto block = Current<SlideParams>(0);
    block.direction = 0; // from the left
    Load(0, block);
    Render(0, 0, 1); // progress 1/2: B has moved 324 pixels in
    ExpectRows({ 0, 100, 479 }, [](int x, int y) { return x < kSafeLeft + 324 ? BLuma(x + 324, y) : kA; });
}

TEST_F(SlideRender, SlideArrangementSendsTheSecondCellTheOtherWay)
{
    auto block = Current<SlideParams>(0);
    block.arrangement = 1; // two cells side by side
    block.direction = 0;
    Load(0, block);
    Render(0, 0, 1);
    // Cells of 324: the left one from the left, the right one from the right,
    // each 162 in, widened over the margins.
    ExpectRows({ 10, 240 }, [](int x, int y) {
        if (x < kSafeLeft + 162)
            return BLuma(x + 162, y);
        if (x >= kSafeLeft + 648 - 162)
            return BLuma(x - 162, y);
        return kA;
    });
}

TEST_F(SlideRender, BlindSlideAlternatesItsStripes)
{
    auto block = Current<BlindSlideParams>(1);
    block.stripes = 3;
    block.style = 0; // horizontal, phase 0
    Load(1, block);
    Render(1, 0, 1);
    // Rows of 144 lines: rows 0 and 2 from the left, row 1 from the right.
    auto fromLeft = [](int x, int y) { return x < kSafeLeft + 324 ? BLuma(x + 324, y) : kA; };
    auto fromRight = [](int x, int y) { return x >= kSafeLeft + 324 ? BLuma(x - 324, y) : kA; };
    ExpectRows({ 0, 100, 167 }, fromLeft);
    ExpectRows({ 168, 240, 311 }, fromRight);
    ExpectRows({ 312, 400, 479 }, fromLeft);
}

TEST_F(SlideRender, BlindPushMovesBothPictures)
{
    Fill(a, [](int x, int y) { return 20 + (2 * x + y) % 200; });
    auto aLuma = [](int x, int y) { return 20 + (2 * x + y) % 200; };
    auto block = Current<BlindPushParams>(2);
    block.stripes = 2;
    block.style = 1; // vertical, phase 0
    Load(2, block);
    Render(2, 0, 1);
    // Columns of 324 and one row of 432 lines; 216 lines pushed.
    for (int y : { 0, 100, 239, 240, 300, 479 }) {
        for (int x : { 0, 100, 359 }) // column 0: B comes down from the top
            EXPECT_EQ(Luma(x, y), y < 240 ? BLuma(x, y + 216) : aLuma(x, y - 216)) << x << "," << y;
        for (int x : { 360, 500, 719 }) // column 1: B comes up from the bottom
            EXPECT_EQ(Luma(x, y), y < 240 ? aLuma(x, y + 216) : BLuma(x, y - 216)) << x << "," << y;
    }
}

TEST_F(SlideRender, StretchFromTheCentreShowsBAtHalfSize)
{
    b.FillYuy2(235, 128, 128);
    auto block = Current<StretchParams>(3);
    block.direction = 8;
    Load(3, block);
    Render(3, 0, 1);
    // The box: 324 x 216 around the safe area's centre, (198, 132) to (522, 348).
    struct Point {
        int x, y, luma;
    } points[] = {
        { 199, 133, 235 }, { 360, 240, 235 }, { 520, 346, 235 },
        { 196, 240, kA }, { 524, 240, kA }, { 360, 130, kA }, { 360, 350, kA }, { 0, 0, kA },
    };
    for (const Point& p : points)
        EXPECT_EQ(Luma(p.x, p.y), p.luma) << p.x << "," << p.y;
}

TEST_F(SlideRender, SlideUnderScanLeadsWithTheSafeAreasFarEdge)
{
    auto block = Current<UnderScanParams>(4);
    block.direction = 0; // left
    block.flags = 0;
    Load(4, block);
    Render(4, 0, 1);
    // 360 pixels in: B from 684 - 360 = 324 on.
    ExpectRows({ 0, 240, 479 }, [](int x, int y) { return x < 360 ? BLuma(x + 324, y) : kA; });

    // Just begun: a thin strip shows B's column just left of its safe area's
    // right edge (684).
    Render(4, 0, 99); // progress 1/100: 7.2 pixels
    for (int y : { 0, 240 }) {
        EXPECT_NEAR(Luma(0, y), BLuma(677, y), 1);
        EXPECT_NEAR(Luma(6, y), BLuma(683, y), 1);
        EXPECT_EQ(Luma(8, y), kA);
    }
}

TEST_F(SlideRender, SlideUnderScanBorderIsABandOfTheColour)
{
    auto block = Current<UnderScanParams>(4);
    block.direction = 0;
    block.flags = UNDERSCAN_COLOUR;
    block.width = 5;
    block.colour = RGB(255, 0, 255);
    Load(4, block);
    Render(4, 0, 1);
    // (720 + 5) / 2 = 362.5 travelled: B to 357.5, the band to 362.5.
    int band = (19595 * 255 + 7471 * 255 + 32768) >> 16;
    for (int y : { 0, 240, 479 }) {
        EXPECT_NEAR(Luma(300, y), BLuma(300 + 684 - 357, y), 1) << y;
        for (int x = 358; x <= 361; ++x)
            EXPECT_NEAR(Luma(x, y), band, 1) << x << "," << y;
        EXPECT_EQ(Luma(363, y), kA) << y;
    }
}

TEST_F(SlideRender, StretchUnderScanSqueezesTheSafeAreaThenUnfolds)
{
    // B: dark left of x = 360, bright from there.
    auto bLuma = [](int x, int) { return x < 360 ? 40 : 200; };
    Fill(b, bLuma);
    auto block = Current<UnderScanParams>(5);
    block.direction = 8; // centre
    block.flags = 0;
    Load(5, block);
    Render(5, 0, 1);
    // Halfway the band is 360 x 240 at (180, 120): B's safe area scaled to it,
    // so B's x = 360 lands on 180 + (360 - 36) * 360 / 648 = 360.
    EXPECT_EQ(Luma(178, 240), kA);
    EXPECT_EQ(Luma(181, 240), 40);
    EXPECT_EQ(Luma(357, 240), 40);
    EXPECT_EQ(Luma(362, 240), 200);
    EXPECT_EQ(Luma(538, 240), 200);
    EXPECT_EQ(Luma(541, 240), kA);
    EXPECT_EQ(Luma(360, 118), kA);
    // Past the safe area's size the band shows B as it is.
    Render(5, 18, 19); // progress 0.95: 684 x 456 at (18, 12)
    EXPECT_EQ(Luma(16, 240), kA);
    EXPECT_EQ(Luma(19, 240), 40);
    EXPECT_EQ(Luma(359, 240), 40);
    EXPECT_EQ(Luma(360, 240), 200);
    EXPECT_EQ(Luma(700, 240), 200);
}

TEST_F(SlideRender, PushStretchSqueezesBothPictures)
{
    b.FillYuy2(235, 128, 128);
    auto block = Current<PushStretchParams>(6);
    block.flags = 0;
    block.opening = 0;
    block.orientation = 0;
    Load(6, block);
    Render(6, 0, 1); // 360 pixels: B in [0, 360), A in [360, 720)
    for (int y : { 0, 240, 479 }) {
        EXPECT_EQ(Luma(0, y), 235);
        EXPECT_EQ(Luma(358, y), 235);
        EXPECT_EQ(Luma(361, y), kA);
        EXPECT_EQ(Luma(719, y), kA);
    }
    // Vertical, from the centre line with a border: B's band in the middle.
    block.orientation = 1;
    block.opening = 1;
    block.flags = UNDERSCAN_COLOUR;
    block.colour = RGB(0, 0, 0);
    Load(6, block);
    Render(6, 0, 1);
    // Travel (480 + 10) / 2 = 245; A's halves 117.5 each; B 225 high.
    EXPECT_EQ(Luma(360, 0), kA);
    EXPECT_EQ(Luma(360, 116), kA);
    EXPECT_EQ(Luma(360, 120), 16); // the black gap
    EXPECT_EQ(Luma(360, 240), 235);
    EXPECT_EQ(Luma(360, 359), 16);
    EXPECT_EQ(Luma(360, 363), kA);
}

TEST_F(SlideRender, UnderScanVariantsEndOnBAlone)
{
    // A curve that reaches the end at half time.
    KeyFrameCurve curve {};
    curve.lastKey = 2;
    curve.keys[1] = MakeKeyFrameKey(500, 1000, KEYFRAME_LINEAR);
    curve.keys[2] = MakeKeyFrameKey(1000, 1000, KEYFRAME_LINEAR);
    for (int v : { 4, 5, 6 }) {
        std::vector<BYTE> block = plugin.Block(v);
        block[8 + 4 + 2] = 3; // direction or flags: a diagonal for 4 and 5, a border for 6
        std::memcpy(block.data() + block.size() - sizeof curve, &curve, sizeof curve);
        plugin.SetBlock(v, block);
        Render(v, 2, 3);
        ExpectRows({ 0, 1, 240, 479 }, BLuma);
    }
}

TEST_F(SlideRender, KeyFramesTimeTheProgress)
{
    auto block = Current<SlideParams>(0);
    block.direction = 0;
    block.curve = {};
    block.curve.lastKey = 2;
    block.curve.keys[1] = MakeKeyFrameKey(500, 1000, KEYFRAME_LINEAR);
    block.curve.keys[2] = MakeKeyFrameKey(1000, 1000, KEYFRAME_LINEAR);
    Load(0, block);
    auto half = [](int x, int y) { return x < kSafeLeft + 324 ? BLuma(x + 324, y) : kA; };
    Render(0, 0, 3); // position 1 of 4: time 250, progress 500
    ExpectRows({ 0, 240 }, half);
    Render(0, 1, 3); // time 500: all of B
    ExpectRows({ 0, 240 }, BLuma);

    // Reversed: read from the end, with A and B swapped.
    block.curve.flags = KEYFRAME_REVERSE;
    Load(0, block);
    Render(0, 0, 3); // time 750: progress 1 of the swapped pair, all A
    ExpectRows({ 0, 240 }, [](int, int) { return kA; });
    Render(0, 2, 3); // time 250: half of A slid in over B
    ExpectRows({ 0, 240 }, [](int x, int y) { return x < kSafeLeft + 324 ? kA : BLuma(x, y); });
}

TEST_F(SlideRender, InterlacedFramesRenderTheOddFieldFirst)
{
    auto block = Current<SlideParams>(0);
    block.direction = 0;
    Load(0, block);
    Render(0, 0, 1, 2);
    // Odd lines at 1/3 (216 pixels in), even lines at 2/3 (432).
    ExpectRows({ 1, 241 }, [](int x, int y) { return x < kSafeLeft + 216 ? BLuma(x + 432, y) : kA; });
    ExpectRows({ 0, 240 }, [](int x, int y) { return x < kSafeLeft + 432 ? BLuma(x + 216, y) : kA; });
    // Field mode 1 puts the even lines first.
    Render(0, 0, 1, 1);
    ExpectRows({ 0 }, [](int x, int y) { return x < kSafeLeft + 216 ? BLuma(x + 432, y) : kA; });
}

TEST_F(SlideRender, DamagedBlocksAreBounded)
{
    auto slide = Current<SlideParams>(0);
    slide.tiles[0] = 0;
    slide.tiles[1] = 0;
    slide.direction = 0;
    slide.curve.lastKey = 0; // not a curve: the default one stands in
    Load(0, slide);
    Render(0, 0, 1);
    ExpectRows({ 100 }, [](int x, int y) { return x < kSafeLeft + 324 ? BLuma(x + 324, y) : kA; });

    auto blind = Current<BlindSlideParams>(1);
    blind.stripes = 0;
    blind.tiles[0] = 0;
    blind.style = 9;
    Load(1, blind);
    Render(1, 0, 1);
    auto push = Current<BlindPushParams>(2);
    push.stripes = 60000;
    Load(2, push);
    Render(2, 0, 1);
    auto stretch = Current<StretchParams>(3);
    stretch.tiles[0] = 0;
    stretch.direction = 200;
    Load(3, stretch);
    Render(3, 0, 1);
    auto us = Current<UnderScanParams>(5);
    us.width = 0;
    us.flags = UNDERSCAN_COLOUR;
    Load(5, us);
    Render(5, 0, 1);
}

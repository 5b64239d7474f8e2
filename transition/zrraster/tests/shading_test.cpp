// Emboss shading and the solid and gradation fills, including the degenerate
// styles that must not divide by zero.
#include <gtest/gtest.h>

#include "testutil.h"

using namespace zrtest;

namespace {

// Checks Emboss, SetSolidColor and SetGradationColor by reading pixels back from small maps.
// Emboss shades a colour map in place from the slopes of a power map, so a Relief prepares both,
// and a test that needs the old colours copies them before the call. The gradation tests start
// from TwoStops, set the few fields they are about and fill a map whose size makes the expected
// values easy to work out. Two parameterised suites feed in lights and fills without a usable
// direction, period or divisor. A Relief frees its maps in its destructor, so it has to stay a
// local that is never copied.
struct Relief {
    MyBmp *colour;
    MyBmp *power;
    // A 30 x 30 colour map of grey 128 over a full square from 10 to 20.
    Relief()
        : colour(MyBmpAlloc(30, 30, 32, FOURCC_RSTC, 0)), power(MyBmpAlloc(30, 30, 16, FOURCC_PWRW, 0))
    {
        // The three colour channels start equal, which lets Grey read just the green byte. The top
        // byte 0x42 is a marker that shows whether shading touches the fourth byte.
        SetSolidColor(colour, 0x42808080);
        // The far bounds are exclusive, so the square's last row and column are 19.
        FillPower(power, 10, 10, 20, 20, 4096);
    }
    ~Relief()
    {
        MyBmpFree(colour);
        MyBmpFree(power);
    }
    int Grey(int x, int y) const { return Pixel(colour, x, y)[1]; }
};

// Gradation 2 switches from a solid colour to stops, and fitCount 1 fits one run to the map.
// Direction, centre, period and wave stay 0, so each test must set those its type needs.
GradationStyle TwoStops(int type, COLORREF a, COLORREF b)
{
    GradationStyle g{};
    g.gradation = 2;
    g.typeOrColour = type;
    g.fitCount = 1;
    g.stopCount = 2;
    g.stops[0] = a;
    g.stops[1] = b;
    return g;
}

} // namespace

TEST(ZrRasterEmboss, FlatAreasKeepTheirColourAndSlopesFollowTheLight)
{
    Relief r;
    const EmbossStyle style{0, 2, 1, 1, 2, -3}; // light from the upper left
    Emboss(r.colour, r.power, &style);
    EXPECT_EQ(r.Grey(15, 15), 128); // inside, farther than the depth from every side
    EXPECT_EQ(r.Grey(2, 2), 128);   // outside, nothing near
    // Columns 10 and 19 are the square's first and last, where the weight changes; the two lit
    // sides must come out above 128 and the two opposite ones below.
    EXPECT_GT(r.Grey(10, 15), 128); // left side faces the light
    EXPECT_GT(r.Grey(15, 10), 128); // top side too
    EXPECT_LT(r.Grey(19, 15), 128); // right side faces away
    EXPECT_LT(r.Grey(15, 19), 128);
    EXPECT_EQ(Pixel(r.colour, 10, 15)[3], 0x42); // the fourth byte stays
}

TEST(ZrRasterEmboss, PowerMapIsCentredOnALargerColourMap)
{
    // The same relief, its power map 6 pixels smaller on each side.
    Relief big;
    MyBmp *small = MyBmpAlloc(18, 18, 16, FOURCC_PWRW, 0);
    // Centring adds (30 - 18) / 2 = 6 pixels, so 4 to 14 here lands on 10 to 20, the same square
    // as in the large map.
    FillPower(small, 4, 4, 14, 14, 4096);
    Relief shaded;
    const EmbossStyle style{0, 2, 3, 1, 2, -3};
    Emboss(big.colour, big.power, &style);
    // The small map replaces the Relief's own power map, which plays no part in this call.
    Emboss(shaded.colour, small, &style);
    EXPECT_EQ(Bytes(shaded.colour), Bytes(big.colour));
    MyBmpFree(small);
}

// The flag tells whether the style still shades: if false, the colour map must come back byte for
// byte.
struct DegenerateLight {
    EmbossStyle style;
    bool changes;
};

class ZrRasterEmbossDegenerate : public ::testing::TestWithParam<DegenerateLight> {};

TEST_P(ZrRasterEmbossDegenerate, GivesASoundResult)
{
    Relief r;
    // Emboss overwrites the map, so the bytes are copied first.
    const std::vector<std::uint8_t> before = Bytes(r.colour);
    Emboss(r.colour, r.power, &GetParam().style);
    if (!GetParam().changes) {
        EXPECT_EQ(Bytes(r.colour), before);
    } else {
        EXPECT_NE(Bytes(r.colour), before);
        // Even where the slopes change, the flat middle keeps its grey. This catches a bad
        // division that would spoil the whole map.
        EXPECT_EQ(r.Grey(15, 15), 128);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lights, ZrRasterEmbossDegenerate,
    ::testing::Values(DegenerateLight{{0, 2, 3, 0, 0, 0}, false},  // no light direction
                      DegenerateLight{{0, 2, 0, 1, 2, -3}, false}, // strength divisor 0: no relief
                      DegenerateLight{{0, 2, 3, 0, 0, -5}, true},  // light along the view axis
                      DegenerateLight{{0, 2, 3, 1, 1, 0}, true},   // light in the picture's plane
                      DegenerateLight{{0, 2, 3, 1, 1, 4}, true})); // light from behind

TEST(ZrRasterEmboss, LightAlongTheViewAxisOnlyDarkensSlopes)
{
    Relief r;
    // With x and y at 0 the flat areas face the light fully, so a slope can only lose brightness.
    // Left and right slopes tilt by the same amount, which is why columns 10 and 19 must match.
    const EmbossStyle style{0, 2, 3, 0, 0, -1};
    Emboss(r.colour, r.power, &style);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_LE(r.Grey(x, y), 128);
    EXPECT_LT(r.Grey(10, 15), 128);
    EXPECT_EQ(r.Grey(10, 15), r.Grey(19, 15));
}

TEST(ZrRasterSolid, WritesBgrAndTheTopByte)
{
    MyBmp *map = MyBmpAlloc(3, 2, 32, FOURCC_RSTC, 0);
    // 0x00FF0000 is pure blue as a COLORREF, so the 0xFF has to land in byte 0; writing the value
    // in red-first order would fail.
    EXPECT_EQ(SetSolidColor(map, 0x00FF0000), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint8_t *p = Pixel(map, x, y);
            EXPECT_EQ(p[0], 0xFF);
            EXPECT_EQ(p[1], 0x00);
            EXPECT_EQ(p[2], 0x00);
            EXPECT_EQ(p[3], 0x00);
        }
    SetSolidColor(map, 0x7F010203);
    // Pixel (2, 1) is the last of the map, so this also shows that the second fill reached the
    // end.
    EXPECT_EQ(Pixel(map, 2, 1)[0], 0x01);
    EXPECT_EQ(Pixel(map, 2, 1)[2], 0x03);
    EXPECT_EQ(Pixel(map, 2, 1)[3], 0x7F);
    MyBmpFree(map);
}

TEST(ZrRasterGradation, LinearFitRunsFromFirstToLastStopAcrossTheMap)
{
    MyBmp *map = MyBmpAlloc(100, 4, 32, FOURCC_RSTC, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 100; ++x)
            Pixel(map, x, y)[3] = 0x99;
    // The fourth byte was preset to 0x99 above, because a gradation writes only blue, green and
    // red.
    GradationStyle g = TwoStops(0, RGB(0, 0, 0), RGB(255, 255, 255));
    g.directionX = 1;
    SetGradationColor(map, &g, 1);
    // Over 100 pixels the ramp climbs about 2.55 a pixel, so a tolerance of 1 is less than half a
    // pixel's step.
    EXPECT_LE(Pixel(map, 0, 0)[0], 1);
    EXPECT_GE(Pixel(map, 99, 0)[0], 254);
    for (int x = 1; x < 100; ++x)
        EXPECT_GE(Pixel(map, x, 0)[0], Pixel(map, x - 1, 0)[0]);
    // A direction without a y part must give the same colours on every row.
    for (int y = 1; y < 4; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(Bgr(map, x, y), Bgr(map, x, 0));
    EXPECT_EQ(Pixel(map, 50, 2)[3], 0x99); // the fourth byte stays
    MyBmpFree(map);
}

TEST(ZrRasterGradation, DirectionPicksTheOriginCorner)
{
    // The editor's default: (0, 10), top to bottom; (-10, 0), right to left.
    MyBmp *map = MyBmpAlloc(8, 50, 32, FOURCC_RSTC, 0);
    GradationStyle g = TwoStops(0, RGB(255, 0, 0), RGB(0, 0, 255));
    g.directionY = 10;
    SetGradationColor(map, &g, 1);
    // Byte 2 is red, the first stop, and byte 0 is blue, the last. Each of the 50 rows moves about
    // 5.1 levels, so 250 allows roughly one row's step.
    EXPECT_GE(Pixel(map, 3, 0)[2], 250);
    EXPECT_GE(Pixel(map, 3, 49)[0], 250);
    MyBmpFree(map);

    map = MyBmpAlloc(50, 8, 32, FOURCC_RSTC, 0);
    // The y part has to be cleared, or the direction would be diagonal. The negative x then puts
    // the first stop at the right-hand side.
    g.directionY = 0;
    g.directionX = -10;
    SetGradationColor(map, &g, 1);
    EXPECT_GE(Pixel(map, 49, 3)[2], 250);
    EXPECT_GE(Pixel(map, 0, 3)[0], 250);
    MyBmpFree(map);
}

TEST(ZrRasterGradation, PeriodWithoutFitRepeats)
{
    MyBmp *map = MyBmpAlloc(80, 2, 32, FOURCC_RSTC, 0);
    GradationStyle g = TwoStops(0, RGB(0, 0, 0), RGB(200, 100, 50));
    // The period counts only when no fit is asked for, so the 1 set by TwoStops has to go.
    g.fitCount = 0;
    g.period = 10; // one stop every 10 pixels: the cycle is 20
    g.directionX = 1;
    SetGradationColor(map, &g, 1);
    for (int x = 0; x + 20 < 80; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(Pixel(map, x, 0)[c], Pixel(map, x + 20, 0)[c], 1) << x;
    // Pixels 0 and 10 are half a cycle apart; their difference proves that the map is not simply
    // flat.
    EXPECT_NE(Bgr(map, 0, 0), Bgr(map, 10, 0));
    MyBmpFree(map);
}

TEST(ZrRasterGradation, RadialAndMirroredAreSymmetricAboutTheCentre)
{
    // One sample per pixel, so that the centre is a pixel's own sample.
    MyBmp *map = MyBmpAlloc(41, 41, 32, FOURCC_RSTC, 0);
    GradationStyle g = TwoStops(1, RGB(255, 255, 255), RGB(0, 0, 0));
    g.centreX = 20;
    g.centreY = 20;
    SetGradationColor(map, &g, 0);
    EXPECT_EQ(Pixel(map, 20, 20)[0], 255);
    EXPECT_LT(Pixel(map, 0, 20)[0], Pixel(map, 10, 20)[0]);
    for (int i = 0; i <= 20; ++i) {
        EXPECT_EQ(Pixel(map, 20 - i, 20)[0], Pixel(map, 20 + i, 20)[0]) << i;
        // A point above the centre must match one equally far to its left, which rules out a
        // gradation along one axis.
        EXPECT_EQ(Pixel(map, 20, 20 - i)[0], Pixel(map, 20 - i, 20)[0]) << i;
        // Rows 3 and 37 are both 17 from the centre, so these pairs are mirrored through it.
        EXPECT_EQ(Pixel(map, 20 - i, 3)[0], Pixel(map, 20 + i, 37)[0]) << i;
    }

    g.typeOrColour = 2;
    g.directionX = 1;
    SetGradationColor(map, &g, 0);
    // Rows 5 and 30 are not mirror images, but with a horizontal direction only the distance in x
    // may count.
    for (int i = 0; i <= 20; ++i)
        EXPECT_EQ(Pixel(map, 20 - i, 5)[0], Pixel(map, 20 + i, 30)[0]) << i;
    EXPECT_GT(Pixel(map, 20, 7)[0], Pixel(map, 30, 7)[0]);
    MyBmpFree(map);
}

TEST(ZrRasterGradation, AngularGoesRoundTheCentre)
{
    MyBmp *map = MyBmpAlloc(40, 40, 32, FOURCC_RSTC, 0);
    GradationStyle g = TwoStops(3, RGB(0, 0, 0), RGB(240, 240, 240));
    g.centreX = 20;
    g.centreY = 20;
    g.directionX = 1;
    SetGradationColor(map, &g, 1);
    // One cycle round the centre, starting and ending on the left: the
    // second stop lies along the direction, halfway up and down between.
    EXPECT_GE(Pixel(map, 35, 20)[0], 200);
    EXPECT_LE(Pixel(map, 3, 20)[0], 40);
    // Half a turn covers 240 levels, about 1.33 a degree, so a tolerance of 20 forgives some 15
    // degrees.
    EXPECT_NEAR(Pixel(map, 20, 35)[0], 120, 20);
    EXPECT_NEAR(Pixel(map, 20, 4)[0], 120, 20);
    MyBmpFree(map);
}

TEST(ZrRasterGradation, WavesBendTheBands)
{
    MyBmp *plain = MyBmpAlloc(60, 60, 32, FOURCC_RSTC, 0);
    MyBmp *wavy = MyBmpAlloc(60, 60, 32, FOURCC_RSTC, 0);
    GradationStyle g = TwoStops(0, RGB(0, 0, 0), RGB(255, 255, 255));
    g.directionX = 1;
    SetGradationColor(plain, &g, 1);
    // Both wave kinds reuse the settings of the plain map, so any difference comes from the wave
    // fields alone. Each pass repaints the whole map.
    for (int wave : {1, 2}) {
        g.wave = wave;
        g.wavePeriod = 20;
        g.waveAmplitude = 5;
        SetGradationColor(wavy, &g, 1);
        EXPECT_NE(Bytes(wavy), Bytes(plain));
        // The bands move along x as y goes, repeating every period.
        EXPECT_NE(Bgr(wavy, 30, 0), Bgr(wavy, 30, 10));
        EXPECT_NEAR(Pixel(wavy, 30, 5)[0], Pixel(wavy, 30, 25)[0], 1);
    }
    MyBmpFree(plain);
    MyBmpFree(wavy);
}

// The text is printed with the pixel position when a check fails, to identify the style.
struct DegenerateFill {
    const char *what;
    GradationStyle style;
};

class ZrRasterGradationDegenerate : public ::testing::TestWithParam<DegenerateFill> {};

// Inputs that leave the measure or the period without meaning fill the map
// with the first stop.
TEST_P(ZrRasterGradationDegenerate, FillsWithTheFirstStop)
{
    MyBmp *map = MyBmpAlloc(16, 16, 32, FOURCC_RSTC, 0);
    SetGradationColor(map, &GetParam().style, 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(Bgr(map, x, y), GetParam().style.stops[0]) << GetParam().what << " " << x << "," << y;
    MyBmpFree(map);
}

namespace {

// The first stop has three different non-zero channels, so a black pixel or swapped bytes cannot
// pass for it. The centre (8, 8) is the middle of the 16 x 16 map.
GradationStyle Degenerate(int type, int fit, int period, int stops, int dx, int dy, int wave = 0)
{
    GradationStyle g = TwoStops(type, RGB(10, 200, 30), RGB(250, 0, 90));
    g.fitCount = fit;
    g.period = period;
    g.stopCount = stops;
    g.directionX = dx;
    g.directionY = dy;
    g.wave = wave;
    g.centreX = 8;
    g.centreY = 8;
    return g;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Styles, ZrRasterGradationDegenerate,
    ::testing::Values(DegenerateFill{"linear without direction", Degenerate(0, 1, 0, 2, 0, 0)},
                      DegenerateFill{"mirrored without direction", Degenerate(2, 1, 0, 2, 0, 0)},
                      DegenerateFill{"linear without direction or fit", Degenerate(0, 0, 5, 2, 0, 0)},
                      DegenerateFill{"period 0", Degenerate(0, 0, 0, 2, 1, 0)},
                      DegenerateFill{"radial period 0", Degenerate(1, 0, 0, 2, 1, 0)},
                      DegenerateFill{"one stop fitted once", Degenerate(0, 1, 0, 1, 1, 1)},
                      DegenerateFill{"no stops", Degenerate(0, 1, 0, 0, 1, 1)},
                      DegenerateFill{"angular without fit", Degenerate(3, 0, 0, 2, 1, 0)},
                      DegenerateFill{"unknown type", Degenerate(7, 1, 0, 2, 1, 0)}));

TEST(ZrRasterGradation, WaveWithoutPeriodIsNoWave)
{
    MyBmp *plain = MyBmpAlloc(20, 20, 32, FOURCC_RSTC, 0);
    MyBmp *wavy = MyBmpAlloc(20, 20, 32, FOURCC_RSTC, 0);
    GradationStyle g = TwoStops(0, RGB(0, 0, 0), RGB(255, 255, 255));
    g.directionX = 1;
    SetGradationColor(plain, &g, 1);
    g.wave = 1;
    // The wave kind and amplitude are set but wavePeriod stays 0, and the result must equal the
    // plain fill exactly.
    g.waveAmplitude = 4;
    SetGradationColor(wavy, &g, 1);
    EXPECT_EQ(Bytes(wavy), Bytes(plain));
    MyBmpFree(plain);
    MyBmpFree(wavy);
}

TEST(ZrRasterGradation, SolidFlagFillsTheSolidColour)
{
    MyBmp *map = MyBmpAlloc(4, 4, 32, FOURCC_RSTC, 0);
    // Gradation 0 selects the solid fill, so typeOrColour is taken as a colour and not as a type.
    GradationStyle g{};
    g.typeOrColour = 0x00336699;
    SetGradationColor(map, &g, 1);
    EXPECT_EQ(Bgr(map, 3, 3), 0x336699u);
    MyBmpFree(map);
}

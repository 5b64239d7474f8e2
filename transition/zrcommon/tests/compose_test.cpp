// Compose and borders on "RGBQ" and "YUY2", plain and vector loops.
#include <gtest/gtest.h>

#include <thread>

#include "testutil.h"

using namespace zrtest;

namespace {

// The values are the library's own level numbers, so a parameter can be cast to int and handed to
// LoopChoice or compared with its Level().
enum class Loops { Plain = zrcommon::kPlainLoops, Vector = zrcommon::kVectorLoops, Wide = zrcommon::kWideVectorLoops };

std::string LoopName(const testing::TestParamInfo<Loops> &info)
{
    return info.param == Loops::Plain ? "Plain" : info.param == Loops::Vector ? "Vector" : "Wide";
}

// Odd widths so that every vector loop also finishes a line on its tail.
constexpr int kWidth = 37, kHeight = 6;

// The maps are 3 columns wider and 2 lines taller than the pictures, so a map offset up to (3, 2)
// still reads inside them. The three pictures get different seeds; otherwise a destination left
// untouched could pass for a result.
struct Images {
    BmpPtr first, second, dst, power, outer;

    Images(DWORD fourcc, int width = kWidth, int height = kHeight)
    {
        const int bits = fourcc == FOURCC_YUY2 ? 16 : 32;
        first = Alloc(width, height, bits, fourcc);
        second = Alloc(width, height, bits, fourcc);
        dst = Alloc(width, height, bits, fourcc);
        power = Power(width + 3, height + 2);
        outer = Power(width + 3, height + 2);
        FillRandom(first.get(), 11);
        FillRandom(second.get(), 22);
        FillRandom(dst.get(), 33);
    }
};

// Compares the colour bytes of the pixels every loop covers (whole YUY2 pairs;
// not the fourth byte of a 32-bit pixel).
void ExpectColourBytes(const MyBmp *got, const MyBmp *want)
{
    const bool yuy2 = got->fourcc == FOURCC_YUY2;
    // A width of 37 gives 18 whole YUY2 pairs, or 72 bytes, and leaves the odd last pixel out; at
    // 32 bits all 148 bytes of the line are visited.
    const int bytes = yuy2 ? got->width / 2 * 4 : got->width * 4;
    for (int y = 0; y < got->height; ++y)
        for (int i = 0; i < bytes; ++i) {
            if (!yuy2 && i % 4 == 3)
                continue;
            // A failed ASSERT leaves only this helper; the calling test carries on with its next
            // statement.
            ASSERT_EQ(Px(got, 0, y)[i], Px(want, 0, y)[i]) << "line " << y << " byte " << i;
        }
}

class ComposeTest : public testing::TestWithParam<Loops> {
protected:
    void SetUp() override
    {
        // The level in force differs from the requested one when the processor lacks it. Skipping
        // here keeps the test body from running, so other loops are never tested under this name.
        if (choice.Level() != static_cast<int>(GetParam()))
            GTEST_SKIP() << "the processor does not run these loops";
    }

    // Expected values depend on this: the plain loops divide once after adding, the vector loops
    // cut each term, and the two treat the fourth byte of a pixel differently.
    bool Plain() const { return GetParam() == Loops::Plain; }

    // As a member it is built before SetUp runs and lives as long as the test object. The compose
    // calls take no level argument, so the choice has to be in force around them.
    LoopChoice choice{static_cast<int>(GetParam())};
};

INSTANTIATE_TEST_SUITE_P(Compose, ComposeTest, testing::Values(Loops::Plain, Loops::Vector, Loops::Wide), LoopName);

TEST_P(ComposeTest, EmptyMapGivesFirstAndFullMapGivesSecond)
{
    for (DWORD fourcc : {FOURCC_RGBQ, FOURCC_YUY2}) {
        Images im(fourcc);
        // The last two arguments are line step and first line: 1 and 0 visit every line. The map
        // is still all zero, so each pixel takes its full weight from the first picture.
        MyBmpCompose(im.first.get(), im.second.get(), im.dst.get(), im.power.get(), 0, 0, 1, 0);
        ExpectColourBytes(im.dst.get(), im.first.get());
        // The destination now holds the first picture, so the second check can only pass if the
        // full map really replaces it.
        PowerFillBox(im.power.get(), 0, 0, im.power->width, im.power->height, 4096);
        MyBmpCompose(im.first.get(), im.second.get(), im.dst.get(), im.power.get(), 0, 0, 1, 0);
        ExpectColourBytes(im.dst.get(), im.second.get());
    }
}

// A uniform 2048 map: the plain loop gives (a + b) / 2, the vector loop weights
// each term by itself, a / 2 + b / 2 (chroma alike: the pair's sum is 4096 of 8192).
TEST_P(ComposeTest, HalfMapIsExactPerPixel)
{
    for (DWORD fourcc : {FOURCC_RGBQ, FOURCC_YUY2}) {
        Images im(fourcc);
        PowerFillBox(im.power.get(), 0, 0, im.power->width, im.power->height, 2048);
        MyBmpCompose(im.first.get(), im.second.get(), im.dst.get(), im.power.get(), 0, 0, 1, 0);
        const bool yuy2 = fourcc == FOURCC_YUY2;
        // For YUY2 this counts 36 pixels of 2 bytes, as the odd last pixel has no partner to share
        // chroma with.
        const int bytes = (yuy2 ? kWidth - 1 : kWidth) * (yuy2 ? 2 : 4);
        for (int y = 0; y < kHeight; ++y)
            for (int i = 0; i < bytes; ++i) {
                const int a = Px(im.first.get(), 0, y)[i], b = Px(im.second.get(), 0, y)[i];
                // With a = 3 and b = 5 the plain loop gives 8 / 2 = 4, while the vector loop gives
                // 1 + 2 = 3.
                int expect = Plain() ? (a + b) / 2 : a / 2 + b / 2;
                // The plain loop clears the fourth byte; the vector loops blend it like a colour.
                if (!yuy2 && i % 4 == 3 && Plain())
                    expect = 0;
                ASSERT_EQ(Px(im.dst.get(), 0, y)[i], expect) << "format " << yuy2 << " line " << y << " byte " << i;
            }
    }
}

TEST_P(ComposeTest, FieldLinesOnlyAndPowerOffset)
{
    // With the offset (3, 2) below, the last pixel (15, 479) reads the weight at (18, 481), the
    // very corner of the map.
    Images im(FOURCC_YUY2, 16, 480);
    BmpPtr before = Clone(im.dst.get());
    FillWeights(im.power.get(), 5);
    MyBmpCompose(im.first.get(), im.second.get(), im.dst.get(), im.power.get(), 3, 2, 2, 1);
    int changedLines = 0;
    for (int y = 0; y < 480; ++y) {
        // 16 pixels of 2 bytes make 32 bytes a line.
        const bool changed = std::memcmp(Px(im.dst.get(), 0, y), Px(before.get(), 0, y), 32) != 0;
        if (y % 2 == 0) {
            ASSERT_FALSE(changed) << y;
        }
        changedLines += changed;
    }
    // Every odd line has to change, not just some of them: half of 480.
    EXPECT_EQ(changedLines, 240);
    // Pixel (0, 1) takes the weight at (3, 3).
    const int p0 = Pw(im.power.get(), 3, 3);
    // Byte 0 is the luma of a single pixel, so one weight decides it; chroma would mix the weights
    // of two.
    const int a = Px(im.first.get(), 0, 1)[0], b = Px(im.second.get(), 0, 1)[0];
    const int plain = (a * (4096 - p0) + b * p0) / 4096;
    const int got = Px(im.dst.get(), 0, 1)[0];
    // The vector loops cut each of the two terms separately and may lose one.
    EXPECT_TRUE(got == plain || (!Plain() && got == plain - 1)) << got << " " << plain;
}

TEST_P(ComposeTest, OtherFormatsAreLeftAlone)
{
    for (DWORD fourcc : {FOURCC_RGBT, FOURCC_PWRW, FOURCC_RSTC}) {
        Images im(FOURCC_RGBQ);
        // Only the destination's tag changes. Both sources stay "RGBQ" and the buffer keeps its 32
        // bits a pixel, so the tag alone has to stop all three calls.
        im.dst->fourcc = fourcc;
        BmpPtr before = Clone(im.dst.get());
        FillWeights(im.power.get(), 3);
        FillWeights(im.outer.get(), 4);
        MyBmpCompose(im.first.get(), im.second.get(), im.dst.get(), im.power.get(), 0, 0, 1, 0);
        MyBmpComposeBorder(im.first.get(), im.second.get(), im.dst.get(), im.power.get(), im.power.get(), 0, 0,
                           0x123456, 1, 0);
        MyBmpAddBorder(im.dst.get(), im.power.get(), 0x123456, 1, 0);
        EXPECT_TRUE(SamePixels(im.dst.get(), before.get()));
    }
}

TEST_P(ComposeTest, AddBorderKeepsFullWeights)
{
    for (DWORD fourcc : {FOURCC_RGBQ, FOURCC_YUY2}) {
        Images im(fourcc);
        PowerFillBox(im.power.get(), 0, 0, im.power->width, im.power->height, 4096);
        // A weight above 4096 must count as full too. In YUY2, columns 6 and 7 form one pair: 3192
        // by itself is below full, yet nothing may be painted, so the pair's sum has to decide.
        Pw(im.power.get(), 6, 1) = 5000;
        if (fourcc == FOURCC_YUY2)
            Pw(im.power.get(), 7, 1) = 3192; // the pair still sums to 8192
        BmpPtr before = Clone(im.dst.get());
        MyBmpAddBorder(im.dst.get(), im.power.get(), RGB(10, 20, 30), 1, 0);
        EXPECT_TRUE(SamePixels(im.dst.get(), before.get()));
    }
}

TEST_P(ComposeTest, AddBorderPaintsWhereTheMapIsEmpty)
{
    Images rgbq(FOURCC_RGBQ);
    // The colour value holds red in its lowest byte, whereas a pixel starts with blue, so the two
    // orders are reversed: 0x1E = 30 ends up in byte 2.
    MyBmpAddBorder(rgbq.dst.get(), rgbq.power.get(), 0x7F0A141E, 1, 0); // R 30, G 20, B 10
    const std::uint8_t *p = Px(rgbq.dst.get(), 5, 2);
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 30);
    // The plain loop carries the colour's top byte into the pixel; the vector loops write 0 there.
    EXPECT_EQ(p[3], Plain() ? 0x7F : 0);

    Images yuy2(FOURCC_YUY2);
    MyBmpAddBorder(yuy2.dst.get(), yuy2.power.get(), RGB(255, 255, 255), 1, 0);
    // Column 4 is even and so begins a pair: bytes 0 and 2 are luma, 1 and 3 the shared chroma.
    // White has luma 235 and neutral chroma 128.
    const std::uint8_t *q = Px(yuy2.dst.get(), 4, 3);
    EXPECT_EQ(q[0], 235);
    EXPECT_EQ(q[2], 235);
    EXPECT_EQ(q[1], 128);
    EXPECT_EQ(q[3], 128);
}

TEST_P(ComposeTest, BorderRimTakesTheColour)
{
    // Inner 0, outer 4096: all colour. RGB(200, 100, 50) in B, G, R order.
    Images im(FOURCC_RGBQ);
    // The inner map keeps its zeros, so the colour, weighted by outer less inner, gets the full
    // 4096 and neither picture shows.
    PowerFillBox(im.outer.get(), 0, 0, im.outer->width, im.outer->height, 4096);
    MyBmpComposeBorder(im.first.get(), im.second.get(), im.dst.get(), im.power.get(), im.outer.get(), 0, 0,
                       RGB(200, 100, 50), 1, 0);
    // The last pixel of an odd-width line is written by the tail of a vector loop, not by its main
    // steps.
    const std::uint8_t *p = Px(im.dst.get(), kWidth - 1, kHeight - 1);
    EXPECT_EQ(p[0], 50);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[2], 200);
}

TEST(Compose, BorderWithEqualMapsMatchesComposeOnPlainLoops)
{
    // Equality holds for the plain loops only: the vector border rounds in YUY2, whereas the
    // vector compose cuts.
    LoopChoice plain(zrcommon::kPlainLoops);
    for (DWORD fourcc : {FOURCC_RGBQ, FOURCC_YUY2}) {
        Images a(fourcc), b(fourcc);
        FillWeights(a.power.get(), 8);
        MyBmpCompose(a.first.get(), a.second.get(), a.dst.get(), a.power.get(), 1, 1, 1, 0);
        // The same map serves as inner and outer, which leaves the colour a weight of 0; any trace
        // of the white would show up as a difference. Both sets of pictures come from the same
        // seeds, so they start out equal.
        MyBmpComposeBorder(b.first.get(), b.second.get(), b.dst.get(), a.power.get(), a.power.get(), 1, 1, 0xFFFFFF,
                           1, 0);
        ExpectColourBytes(a.dst.get(), b.dst.get());
    }
}

TEST(Compose, YuyvPairChromaAveragesAtOppositeWeights)
{
    LoopChoice plain(zrcommon::kPlainLoops);
    Images im(FOURCC_YUY2, 2, 1);
    // One pair with weights 4096 and 0: the first pixel's luma comes wholly from the second
    // picture and the other's from the first. The chroma they share gets 4096 of 8192 from each,
    // so bytes 101 and 50 give 151 / 2 = 75.
    Pw(im.power.get(), 0, 0) = 4096;
    MyBmpCompose(im.first.get(), im.second.get(), im.dst.get(), im.power.get(), 0, 0, 1, 0);
    const std::uint8_t *a = im.first->pixels, *b = im.second->pixels, *d = im.dst->pixels;
    EXPECT_EQ(d[0], b[0]);
    EXPECT_EQ(d[2], a[2]);
    EXPECT_EQ(d[1], (a[1] * 4096 + b[1] * 4096) / 4096 / 2);
    EXPECT_EQ(d[3], (a[3] * 4096 + b[3] * 4096) / 4096 / 2);
}

// The vector loops may come out below the plain ones by the truncation of each
// weighted term: one for two terms, two for three; the rounded YUY2 border one
// either way.
TEST(Compose, VectorLoopsStayWithinTheirBound)
{
    // The limits apply to vector result minus plain result. Three terms of 10.9, 20.9 and 30.2 add
    // up to 62, but cut one by one they give 60, hence 2 below for the "RGBQ" border.
    struct Case {
        const char *name;
        DWORD fourcc;
        int op; // 0 compose, 1 border, 2 add border
        int below, above;
    } cases[] = {{"composeRgbq", FOURCC_RGBQ, 0, 1, 0}, {"composeYuy2", FOURCC_YUY2, 0, 1, 0},
                 {"borderRgbq", FOURCC_RGBQ, 1, 2, 0},  {"borderYuy2", FOURCC_YUY2, 1, 1, 1},
                 {"addBorderRgbq", FOURCC_RGBQ, 2, 1, 0}};
    for (const Case &c : cases) {
        BmpPtr out[2];
        // The width is odd, and only 100 of the 101 pixels are compared below, so a YUY2 pixel
        // without a partner stays out of the bounds.
        Images base(c.fourcc, 101, 9);
        FillWeights(base.power.get(), 9);
        // Outer = inner + a band, never below it.
        for (int y = 0; y < base.outer->height; ++y)
            for (int x = 0; x < base.outer->width; ++x)
                Pw(base.outer.get(), x, y) =
                    static_cast<WORD>(std::min(4096, Pw(base.power.get(), x, y) + (x * 97 + y * 31) % 1500));
        for (int v = 0; v < 2; ++v) {
            // The choice lasts for one pass of the loop. Both passes draw on a fresh copy of the
            // same destination, so the loops are the only difference between the outputs.
            LoopChoice choice(v == 1 ? zrcommon::kVectorLoops : zrcommon::kPlainLoops);
            out[v] = Clone(base.dst.get());
            if (c.op == 0)
                MyBmpCompose(base.first.get(), base.second.get(), out[v].get(), base.power.get(), 0, 0, 1, 0);
            else if (c.op == 1)
                MyBmpComposeBorder(base.first.get(), base.second.get(), out[v].get(), base.power.get(),
                                   base.outer.get(), 0, 0, RGB(250, 5, 128), 1, 0);
            else
                MyBmpAddBorder(out[v].get(), base.power.get(), RGB(250, 5, 128), 1, 0);
        }
        // Starting both at 0 means that outputs without any difference meet every bound.
        int lowest = 0, highest = 0;
        const int bytesPerPixel = c.fourcc == FOURCC_YUY2 ? 2 : 4;
        for (int y = 0; y < 9; ++y)
            for (int i = 0; i < 100 * bytesPerPixel; ++i) {
                if (bytesPerPixel == 4 && i % 4 == 3)
                    continue;
                const int diff = Px(out[1].get(), 0, y)[i] - Px(out[0].get(), 0, y)[i];
                lowest = std::min(lowest, diff);
                highest = std::max(highest, diff);
            }
        EXPECT_GE(lowest, -c.below) << c.name;
        EXPECT_LE(highest, c.above) << c.name;
    }
}

// The vector arithmetic is the same 16 or 32 bytes a step and on a line's
// tail, whatever the weights (even beyond 4096).
TEST(Compose, WideLoopsGiveTheVectorBytes)
{
    for (DWORD fourcc : {FOURCC_RGBQ, FOURCC_YUY2}) {
        // 117 pixels leave a tail at either step size: 468 bytes of "RGBQ" are 29 steps of 16 and
        // 4 bytes over, or 14 steps of 32 and 20 over. The YUY2 line of 234 bytes leaves 10 over
        // in both.
        Images base(fourcc, 117, 5);
        FillWeights(base.power.get(), 12, 65535);
        FillWeights(base.outer.get(), 13, 65535);
        BmpPtr out[2];
        for (int v = 0; v < 2; ++v) {
            LoopChoice choice(v ? zrcommon::kWideVectorLoops : zrcommon::kVectorLoops);
            // Only the second pass needs the wide level, so the check waits for it; the skip then
            // ends the whole test.
            if (v && choice.Level() != zrcommon::kWideVectorLoops)
                GTEST_SKIP() << "the processor does not run the wide loops";
            out[v] = Clone(base.dst.get());
            MyBmpCompose(base.first.get(), base.second.get(), out[v].get(), base.power.get(), 1, 0, 1, 0);
            // Each call works on the result of the one before, with the border reading and writing
            // the same bitmap. All three functions are thus covered by the single comparison at
            // the end.
            MyBmpComposeBorder(out[v].get(), base.second.get(), out[v].get(), base.power.get(), base.outer.get(), 0, 1,
                               RGB(3, 200, 99), 1, 0);
            MyBmpAddBorder(out[v].get(), base.outer.get(), RGB(250, 1, 60), 1, 0);
        }
        EXPECT_TRUE(SamePixels(out[0].get(), out[1].get()));
    }
}

TEST(Compose, ExportedRgbqLoopsTakeByteSkips)
{
    // Two lines of 3 pixels inside 5-pixel lines: skip = 2 pixels.
    Images im(FOURCC_RGBQ, 5, 2);
    // Map lines have a skip of their own: 3 weights take 6 bytes of an 8-byte stride, which leaves
    // 2. For the pictures, 2 pixels of 4 bytes give the skip of 8.
    BmpPtr inner = Power(3, 2), outer = Power(3, 2);
    PowerFillBox(outer.get(), 0, 0, 3, 2, 4096);
    for (int v = 0; v < 2; ++v) {
        BmpPtr dst = Clone(im.dst.get());
        (v ? mmxComposeBorderRGBQ : cpuComposeBorderRGBQ)(im.first->pixels, im.second->pixels, dst->pixels, 8,
                                                          reinterpret_cast<WORD *>(inner->pixels), 2,
                                                          reinterpret_cast<WORD *>(outer->pixels), 2, 3, 2,
                                                          RGB(1, 2, 3));
        // Pixel (2, 1) is the last one on the second line, so a wrong skip after the first line
        // would put the colour elsewhere. Blue 3 comes first and red 1 third.
        EXPECT_EQ(Px(dst.get(), 2, 1)[0], 3);
        EXPECT_EQ(Px(dst.get(), 2, 1)[2], 1);
        // The 8 bytes of pixels 3 and 4 lie in the skipped part and must stay as they were.
        EXPECT_EQ(std::memcmp(Px(dst.get(), 3, 1), Px(im.dst.get(), 3, 1), 8), 0);
        (v ? mmxAddBorderRGBQ : cpuAddBorderRGBQ)(dst->pixels, 8, reinterpret_cast<WORD *>(inner->pixels), 2, 3, 2,
                                                  RGB(9, 8, 7));
        // The inner map is all zero, so the new colour replaces the earlier one completely; its
        // blue part is 7.
        EXPECT_EQ(Px(dst.get(), 0, 1)[0], 7);
        EXPECT_EQ(std::memcmp(Px(dst.get(), 3, 0), Px(im.dst.get(), 3, 0), 8), 0);
    }
}

// Even and odd lines on two threads give the bytes of one thread.
TEST_P(ComposeTest, TwoFieldsOnTwoThreadsMatchOneThread)
{
    for (DWORD fourcc : {FOURCC_RGBQ, FOURCC_YUY2}) {
        Images im(fourcc, 720, 480);
        FillWeights(im.power.get(), 77);
        FillWeights(im.outer.get(), 78);
        BmpPtr single = Clone(im.dst.get()), split = Clone(im.dst.get());
        auto draw = [&](MyBmp *dst, int first, int step) {
            MyBmpCompose(im.first.get(), im.second.get(), dst, im.power.get(), 2, 1, step, first);
            MyBmpComposeBorder(dst, im.second.get(), dst, im.power.get(), im.power.get(), 0, 0, 0x336699, step, first);
            MyBmpAddBorder(dst, im.outer.get(), 0x996633, step, first);
        };
        draw(single.get(), 0, 1);
        // The threads share the source pictures and maps for reading only and write to different
        // lines of the split bitmap, so they need no lock. A loop that wrote beyond its own line
        // would break this.
        std::thread odd([&] { draw(split.get(), 1, 2); });
        draw(split.get(), 0, 2);
        // The comparison has to wait for this join, or it could read odd lines that are still
        // being drawn.
        odd.join();
        EXPECT_TRUE(SamePixels(single.get(), split.get()));
    }
}

} // namespace

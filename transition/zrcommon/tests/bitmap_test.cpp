// Bitmaps, copies, block tiling, arithmetic and debug output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colorconv.h"
#include "testutil.h"
#include "zrclip.h"

using namespace zrtest;

namespace {

// A 16-bit bitmap whose every word holds its own position (y * 100 + x).
BmpPtr Numbered(int width, int height)
{
    BmpPtr bmp = Power(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            Pw(bmp.get(), x, y) = static_cast<WORD>(y * 100 + x);
    return bmp;
}

TEST(Bitmap, AllocFillsHeaderAndZeroedPixelsAfterIt)
{
    BmpPtr bmp = Alloc(3, 2, 16, FOURCC_PWRW);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->width, 3);
    EXPECT_EQ(bmp->height, 2);
    // Three 16-bit pixels take 6 bytes, which round up to 8.
    EXPECT_EQ(bmp->stride, 8);
    EXPECT_EQ(bmp->bitsPerPixel, 16);
    // Header and pixels share one block: the pixel data begins exactly sizeof(MyBmp) bytes after
    // the header's own address.
    EXPECT_EQ(bmp->pixels, reinterpret_cast<std::uint8_t *>(bmp.get()) + sizeof(MyBmp));
    EXPECT_EQ(bmp->extra, nullptr);
    EXPECT_EQ(bmp->fourcc, FOURCC_PWRW);
    // Two lines of stride 8 make 16 bytes, so the 2 padding bytes at the end of each line must be
    // zero as well.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bmp->pixels[i], 0) << i;
}

TEST(Bitmap, StrideRoundsLinesToFourBytes)
{
    // The expected stride is width times bits in bytes, rounded up to a multiple of 4: 5 pixels of
    // 24 bits take 15 bytes and give 16, while 720 of 16 bits take 1440 and stay as they are.
    struct Case {
        int width, bits, stride;
    } cases[] = {{1, 8, 4}, {5, 8, 8}, {3, 24, 12}, {5, 24, 16}, {7, 32, 28}, {720, 16, 1440}, {1, 16, 4}};
    for (const Case &c : cases)
        EXPECT_EQ(Alloc(c.width, 1, c.bits, FOURCC_RGB8)->stride, c.stride) << c.width << "x" << c.bits;
}

TEST(Bitmap, FourccIsLittleEndianCharacters)
{
    // The first character sits in the lowest byte: Y is 0x59, U 0x55, Y 0x59 and 2 is 0x32, which
    // reads 0x32595559 as a number.
    EXPECT_EQ(FOURCC_YUY2, 0x32595559u);
    EXPECT_EQ(FOURCC_PWRW, 0x57525750u);
}

TEST(Bitmap, FreeReleasesExtraAndIgnoresNull)
{
    MyBmp *bmp = MyBmpAlloc(4, 4, 32, FOURCC_RGBQ, 0);
    bmp->extra = MemoryAlloc(64);
    MyBmpFree(bmp); // the leak checker sees a leak if extra stays
    // Neither null call has an expectation; they fail only by crashing.
    MyBmpFree(nullptr);
    MemoryFree(nullptr);
}

TEST(Bitmap, MemoryAllocIsZeroFilled)
{
    auto *p = static_cast<std::uint8_t *>(MemoryAlloc(1000));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(p[i], 0);
    MemoryFree(p);
}

TEST(Bitmap, PointerAddressesWithSignedBitDivision)
{
    BmpPtr bmp = Alloc(10, 4, 24, FOURCC_RGBT);
    // Column 3 at 24 bits is 72 bits, or 9 bytes. Column -1 is -24 bits and must give -3 bytes,
    // which takes a signed division: as an unsigned number, -24 would become a huge offset.
    EXPECT_EQ(MyBmpPointer(bmp.get(), 3, 2), bmp->pixels + 2 * bmp->stride + 9);
    EXPECT_EQ(MyBmpPointer(bmp.get(), -1, 1), bmp->pixels + bmp->stride - 3);
}

TEST(Bitmap, CopyCopiesStrideTimesHeight)
{
    // Equal size and depth give equal strides, so the copied block of 16 x 3 bytes fits the
    // destination exactly.
    BmpPtr src = Alloc(5, 3, 24, FOURCC_RGBT), dst = Alloc(5, 3, 24, FOURCC_RGBT);
    FillRandom(src.get(), 1);
    EXPECT_EQ(MyBmpCopy(dst.get(), src.get()), dst.get());
    EXPECT_TRUE(SamePixels(src.get(), dst.get()));
}

// One case looks at one destination pixel, so a transfer whose edge matters appears twice, once
// for a pixel inside it and once for a pixel just past it.
struct BltCase {
    const char *name;
    int dx, dy, w, h, sx, sy, fieldMode, parity;
    // Expected: destination (x, y) holds source word, or 0 where untouched.
    int checkX, checkY, expect;
};

class BltTest : public testing::TestWithParam<BltCase> {};

TEST_P(BltTest, CopiesTheClippedRectangle)
{
    const BltCase &c = GetParam();
    // The destination is smaller than the source, so a transfer can run off either picture
    // separately.
    BmpPtr src = Numbered(8, 8), dst = Power(6, 6);
    MyBmpBlt(dst.get(), c.dx, c.dy, c.w, c.h, src.get(), c.sx, c.sy, c.fieldMode, c.parity);
    EXPECT_EQ(Pw(dst.get(), c.checkX, c.checkY), c.expect);
}

// In "plain", destination (2, 2) lies one column and one line into the rectangle, so it takes
// source (3 + 1, 4 + 1), word 504. In "clippedAtSourceRight" only source columns 6 and 7 exist:
// destination column 1 gets 7 and column 2 stays 0.
INSTANTIATE_TEST_SUITE_P(
    Bitmap, BltTest,
    testing::Values(BltCase{"plain", 1, 1, 2, 2, 3, 4, 0, 0, 2, 2, 504},
                    BltCase{"plainOutside", 1, 1, 2, 2, 3, 4, 0, 0, 3, 3, 0},
                    // dx = -2 copies source columns sx + 2 onward to column 0.
                    BltCase{"negativeDx", -2, 0, 4, 1, 1, 0, 0, 0, 0, 0, 3},
                    BltCase{"negativeDxNext", -2, 0, 4, 1, 1, 0, 0, 0, 1, 0, 4},
                    BltCase{"clippedAtSourceRight", 0, 0, 6, 1, 6, 0, 0, 0, 1, 0, 7},
                    BltCase{"clippedAtSourceRightStops", 0, 0, 6, 1, 6, 0, 0, 0, 2, 0, 0},
                    BltCase{"clippedAtDestinationBottom", 0, 5, 1, 3, 2, 2, 0, 0, 0, 5, 202},
                    BltCase{"sourceBeyondWidth", 0, 0, 2, 2, 8, 0, 0, 0, 0, 0, 0},
                    BltCase{"emptyWidth", 0, 0, 0, 2, 1, 1, 0, 0, 0, 0, 0},
                    // Field 2 / parity 1 with dy = 0: source line sy + 1 to line 1.
                    BltCase{"fieldFirstLine", 0, 0, 2, 6, 0, 1, 2, 1, 0, 1, 200},
                    BltCase{"fieldSkipsLine", 0, 0, 2, 6, 0, 1, 2, 1, 0, 2, 0},
                    BltCase{"fieldEverySecond", 0, 0, 2, 6, 0, 1, 2, 1, 1, 3, 401},
                    BltCase{"fieldParityMatches", 0, 0, 2, 6, 0, 1, 2, 0, 0, 0, 100}),
    [](const auto &info) { return std::string(info.param.name); });

// The clipping both bitmap libraries' blits share: what is left of a 4 x 3
// transfer between an 8 x 8 source and a 6 x 6 destination.
TEST(Bitmap, ClipTransferKeepsWhatLiesInBothPictures)
{
    // A cut on one side moves the other side too. For "left of the source", sx = -2 drops two
    // columns: sx becomes 0, dx goes from 1 to 3 and the width from 4 to 2.
    const struct {
        const char *what;
        int dx, dy, sx, sy;
        bool any;
        int cdx, cdy, cw, ch, csx, csy; // after clipping (unused when none is left)
    } cases[] = {
        {"inside both", 1, 1, 2, 2, true, 1, 1, 4, 3, 2, 2},
        {"left of the source", 1, 0, -2, 0, true, 3, 0, 2, 3, 0, 0},
        {"past the source's bottom", 0, 0, 0, 6, true, 0, 0, 4, 2, 0, 6},
        {"left of the destination", -3, 0, 0, 0, true, 0, 0, 1, 3, 3, 0},
        {"past the destination's right", 4, 4, 0, 0, true, 4, 4, 2, 2, 0, 0},
        {"beyond the source", 0, 0, 8, 0, false, 0, 0, 0, 0, 0, 0},
        {"beyond the destination", 0, -3, 0, 0, false, 0, 0, 0, 0, 0, 0},
    };
    BmpPtr src = Power(8, 8), dst = Power(6, 6);
    for (const auto &c : cases) {
        // ClipTransfer changes these six values in place, so each case starts from fresh copies
        // and the full 4 x 3 size.
        int dx = c.dx, dy = c.dy, w = 4, h = 3, sx = c.sx, sy = c.sy;
        ASSERT_EQ(zrcommon::ClipTransfer(dst.get(), dx, dy, w, h, src.get(), sx, sy), c.any) << c.what;
        if (c.any) {
            EXPECT_EQ((std::vector<int>{dx, dy, w, h, sx, sy}),
                      (std::vector<int>{c.cdx, c.cdy, c.cw, c.ch, c.csx, c.csy}))
                << c.what;
        }
    }
}

TEST(Bitmap, FieldLinesStartOnTheFieldsParity)
{
    const struct {
        int dy, h, parity;
        int lines, startDy, startSy;
    } cases[] = {
        {0, 6, 0, 3, 0, 5}, {0, 6, 1, 3, 1, 6}, {1, 5, 1, 3, 1, 5}, {1, 5, 0, 2, 2, 6}, {0, 1, 1, 0, 1, 6},
    };
    for (const auto &c : cases) {
        int dy = c.dy, sy = 5;
        EXPECT_EQ(zrcommon::FieldLines(dy, sy, c.h, c.parity), c.lines) << c.dy << " " << c.h << " " << c.parity;
        EXPECT_EQ(dy, c.startDy);
        EXPECT_EQ(sy, c.startSy);
    }
}

TEST(Bitmap, NegativeSxMovesDestinationRight)
{
    BmpPtr src = Numbered(8, 8), dst = Power(6, 6);
    MyBmpBlt(dst.get(), 2, 0, 4, 1, src.get(), -1, 0, 0, 0);
    EXPECT_EQ(Pw(dst.get(), 2, 0), 0);
    EXPECT_EQ(Pw(dst.get(), 3, 0), 0); // source column 0 holds 0
    // This is the telling check: had sx merely been raised to 0 without moving the destination,
    // column 4 would hold 2.
    EXPECT_EQ(Pw(dst.get(), 4, 0), 1);
    EXPECT_EQ(Pw(dst.get(), 5, 0), 2);
}

TEST(Bitmap, BlockDuplicateTilesTheTopLeftBlock)
{
    // Neither 7 nor 5 is a multiple of the 3 x 2 block, so the last tiles are cut off at the right
    // and at the bottom.
    BmpPtr bmp = Power(7, 5);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            Pw(bmp.get(), x, y) = static_cast<WORD>(10 * y + x + 1);
    MyBmpBlockDuplicate(bmp.get(), 3, 2, 0, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(Pw(bmp.get(), x, y), 10 * (y % 2) + x % 3 + 1) << x << "," << y;
}

TEST(Bitmap, BlockDuplicateHonoursTheFieldSelector)
{
    BmpPtr bmp = Power(4, 6);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            Pw(bmp.get(), x, y) = static_cast<WORD>(10 * y + x + 1);
    MyBmpBlockDuplicate(bmp.get(), 2, 2, 2, 1);
    EXPECT_EQ(Pw(bmp.get(), 2, 1), 11);
    EXPECT_EQ(Pw(bmp.get(), 2, 0), 0);
    EXPECT_EQ(Pw(bmp.get(), 3, 5), 12);
    EXPECT_EQ(Pw(bmp.get(), 3, 4), 0);
}

TEST(Arithmetic, CalcuSqr)
{
    // The roots are neither cut nor rounded to nearest throughout: 15 gives 4 and 17 gives 4, yet
    // 2 gives 2. Soft rounded corners of framed rectangles take their distance from this function,
    // so other results here would shift their weights.
    struct Case {
        DWORD n, root;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {15, 4}, {16, 4}, {17, 4}, {99, 10}, {100, 10}, {0x7FFFFFFF, 46341}};
    for (const Case &c : cases)
        EXPECT_EQ(CalcuSqr(c.n), c.root) << c.n;
}

TEST(Arithmetic, MulDivUseA64BitProduct)
{
    // The product is 0x300000000, too large for 32 bits, though the quotient fits again.
    EXPECT_EQ(muldiv64(0x80000000u, 6, 4), 0xC0000000u);
    EXPECT_EQ(muldiv64(65536 * 3 + 1, 8, 65536), 24u);
    EXPECT_EQ(imuldiv64(-7, 3, 2), -10); // toward zero
    EXPECT_EQ(imuldiv64(0x40000000, -4, 8), -0x20000000);
}

TEST(ColourConversion, LumaAndChromaLimits)
{
    // Luma keeps to 16 to 235, while chroma may go as far as 254 and 1, so the two must not be
    // clamped to one range. Grey has to land exactly on 128.
    EXPECT_EQ(zrcommon::ColorToY(255, 255, 255), 235);
    EXPECT_EQ(zrcommon::ColorToY(0, 0, 0), 16);
    EXPECT_EQ(ColorToU(128, 128, 128), 128);
    EXPECT_EQ(ColorToV(128, 128, 128), 128);
    EXPECT_EQ(ColorToU(0, 0, 255), 254);
    EXPECT_EQ(ColorToV(0, 255, 255), 1);
}

TEST(DebugOutput, LongTextIsCutAtTheBuffer)
{
    testing::internal::CaptureStderr();
    zrdprintf("%s|", std::string(300, 'x').c_str());
    const std::string out = testing::internal::GetCapturedStderr();
    // The closing bar lies beyond the cut and must not appear.
    EXPECT_EQ(out, std::string(99, 'x'));
}

TEST(DebugOutput, PowerDumpWritesEveryWeight)
{
    BmpPtr map = Power(3, 2);
    Pw(map.get(), 0, 0) = 4096;
    Pw(map.get(), 2, 1) = 7;
    testing::internal::CaptureStderr();
    MyBmpPowerDump(map.get());
    // Each weight is right-aligned in five columns and each map line ends with a newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), " 4096    0    0\n    0    0    7\n");
}

TEST(DebugOutput, GprintfAdvancesAndWraps)
{
    testing::internal::CaptureStderr();
    const int first = gprintf("a");
    const int second = gprintf("b");
    int wraps = 0;
    for (int i = 0; i < 100; ++i)
        wraps += gprintf("c") == 0;
    testing::internal::GetCapturedStderr();
    // The position carries over between calls, so the starting point is unknown here: the second
    // call either moves on by 20 or has just wrapped to 0. The hundred calls above are there to
    // force at least one wrap.
    EXPECT_TRUE(second == first + 20 || second == 0) << first << " " << second;
    EXPECT_GT(wraps, 0);
}

TEST(Processor, ReportsMmxAndProcessors)
{
#if defined(__x86_64__)
    // Every x86-64 processor has MMX, so the answer is certain there; other processors get no
    // expectation.
    EXPECT_EQ(IsMMX(), 1);
#endif
    EXPECT_GE(GetNumberOfCpu(), 1);
}

} // namespace

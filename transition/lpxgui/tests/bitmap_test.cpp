// ZrBmp bitmaps: creation, clearing, fills, lines, copies and transfers.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "testutil.h"

using namespace lpxtest;

namespace {

// One format's expected layout: stride is in bytes per line, padding included, and bits is the
// depth of one pixel.
struct CreateCase {
    int width, height;
    DWORD fourcc;
    int stride, bits;
};

class CreateTest : public testing::TestWithParam<CreateCase> {};

TEST_P(CreateTest, StrideAndBitsFollowTheFormat)
{
    const CreateCase c = GetParam();
    ZrPtr bmp(ZrBmpCreate(c.width, c.height, c.fourcc, 2));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->stride, c.stride);
    EXPECT_EQ(bmp->bitsPerPixel, c.bits);
    EXPECT_EQ(bmp->fieldMode, 2);
    EXPECT_EQ(bmp->extra, nullptr);
    // The pixels start directly behind the header in the same block, so the bitmap's address plus
    // sizeof(ZrBmp) must equal the stored pointer.
    EXPECT_EQ(bmp->pixels, reinterpret_cast<std::uint8_t *>(bmp.get()) + sizeof(ZrBmp));
}

// Each stride is the line's byte count rounded up to a multiple of four: 5 pixels at 24 bits take
// 15 bytes and give 16, 7 at 16 bits take 14 and give 16, while 10 at 16 bits take exactly 20.
INSTANTIATE_TEST_SUITE_P(Formats, CreateTest,
                         testing::Values(CreateCase{10, 4, FOURCC_PWRW, 20, 16}, CreateCase{3, 1, FOURCC_RGB8, 4, 8},
                                         CreateCase{5, 2, FOURCC_RGBT, 16, 24}, CreateCase{7, 3, FOURCC_YUY2, 16, 16},
                                         CreateCase{7, 3, FOURCC_SFRQ, 28, 32}, CreateCase{1, 1, FOURCC_RSTC, 4, 32}));

TEST(Create, RefusesAnUnknownFormatInsteadOfGuessingItsDepth)
{
    EXPECT_EQ(ZrBmpCreate(8, 8, MakeFourCC('X', 'Y', 'Z', 'W'), 0), nullptr);
    EXPECT_EQ(ZrBmpCreate(0, 8, FOURCC_RGBQ, 0), nullptr);
    // Here 2^20 pixels of 4 bytes on 2^12 lines would need 2^34 bytes, more than a 32-bit size can
    // hold, so creation must return null.
    EXPECT_EQ(ZrBmpCreate(1 << 20, 1 << 12, FOURCC_RGBQ, 0), nullptr);
}

TEST(Pointer, AddressesBytesOfAPixel)
{
    ZrPtr bmp = Make(10, 4, FOURCC_RGBT);
    // The address is y strides plus x pixels of three bytes: for (3, 2) that is two strides and 9
    // bytes.
    EXPECT_EQ(static_cast<std::uint8_t *>(ZrBmpPointer(bmp.get(), 3, 2)), bmp->pixels + 2 * bmp->stride + 9);
}

// The list names the lines expected to become zero; lines not in it must keep the filler.
struct ClearCase {
    int height;
    DWORD flags;
    std::vector<int> cleared;
};

class ClearTest : public testing::TestWithParam<std::tuple<ClearCase, int>> {};

TEST_P(ClearTest, ClearsTheLinesOfTheFieldAtEveryLevel)
{
    const auto &[c, level] = GetParam();
    ScopedCpuLevel cpu(level);
    ZrPtr bmp = Make(16, c.height, FOURCC_RGBQ);
    // The filler makes an untouched line differ from a cleared one. It covers whole strides, and
    // at 16 pixels of 4 bytes a line has no padding.
    std::memset(bmp->pixels, 0xAB, static_cast<std::size_t>(bmp->stride) * bmp->height);
    ZrBmpClear(bmp.get(), c.flags);
    for (int y = 0; y < c.height; ++y) {
        const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), y) != c.cleared.end();
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(Pq(bmp.get(), x, y), cleared ? 0u : 0xABABABABu) << "line " << y;
    }
}

// Flags 3 clear the odd lines, 2 the even ones and 0 the whole picture. A picture of one line has
// no odd line, so flags 3 must leave it alone. Each case runs at each of the four CPU levels, 16
// runs in all.
INSTANTIATE_TEST_SUITE_P(Fields, ClearTest,
                         testing::Combine(testing::Values(ClearCase{5, 3, {1, 3}}, ClearCase{5, 2, {0, 2, 4}},
                                                          ClearCase{1, 3, {}}, ClearCase{3, 0, {0, 1, 2}}),
                                          testing::Values(0, 1, 2, 3)));

TEST(Rect, ClipsAndFillsByFormatAndOperation)
{
    ZrPtr rgb = Make(6, 2, FOURCC_RGBQ);
    // Starting at -3 with a width of 5 covers columns -3 to 1, so after clipping columns 0 and 1
    // remain.
    ZrBmpRect(rgb.get(), -3, 0, 5, 1, 0x123456, ZRBMP_SET);
    EXPECT_EQ(Pq(rgb.get(), 0, 0), 0x123456u);
    EXPECT_EQ(Pq(rgb.get(), 1, 0), 0x123456u);
    EXPECT_EQ(Pq(rgb.get(), 2, 0), 0u);
    EXPECT_EQ(Pq(rgb.get(), 0, 1), 0u);

    ZrBmpRect(rgb.get(), 0, 0, 6, 2, 0xFF, ZRBMP_OR);
    EXPECT_EQ(Pq(rgb.get(), 4, 1), 0u) << "OR is for palette bitmaps only";

    ZrPtr map = Make(4, 4, FOURCC_PWRW);
    ZrBmpRect(map.get(), 2, 2, 10, 10, 0x11000, ZRBMP_SET);
    EXPECT_EQ(Pw(map.get(), 3, 3), 0x1000);
    EXPECT_EQ(Pw(map.get(), 1, 3), 0);

    ZrPtr pal = Make(4, 1, FOURCC_RGB8);
    ZrBmpRect(pal.get(), 0, 0, 4, 1, 7, ZRBMP_SET);
    EXPECT_EQ(*Px(pal.get(), 0, 0), 0) << "op 0 on a palette bitmap does nothing";
    // The bitmap is still zero here, because the SET before it did nothing, so OR yields exactly
    // 0x0C. The AND that follows covers columns 1 and 2 and gives 0x0C & 0x04 = 0x04.
    ZrBmpRect(pal.get(), 0, 0, 4, 1, 0x0C, ZRBMP_OR);
    ZrBmpRect(pal.get(), 1, 0, 2, 1, 0x04, ZRBMP_AND);
    EXPECT_EQ(*Px(pal.get(), 0, 0), 0x0C);
    EXPECT_EQ(*Px(pal.get(), 1, 0), 0x04);
    // A width of 0 must draw nothing, so column 3 keeps 0x0C from the OR.
    ZrBmpRect(pal.get(), 3, 0, 0, 1, 0xFF, ZRBMP_OR);
    EXPECT_EQ(*Px(pal.get(), 3, 0), 0x0C);
}

// The end points and the pixels expected between them. The end point itself is left out, which
// lets joined lines share a corner without drawing it twice.
struct LineCase {
    int x0, y0, x1, y1;
    std::vector<std::pair<int, int>> drawn;
};

class LineTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineTest, DrawsEveryPixelButTheEnd)
{
    const LineCase c = GetParam();
    ZrPtr pal = Make(8, 8, FOURCC_RGB8);
    // A line does write to a palette bitmap with ZRBMP_SET, unlike ZrBmpRect, where the same
    // operation leaves such a bitmap unchanged.
    ZrBmpLine(pal.get(), c.x0, c.y0, c.x1, c.y1, 1, ZRBMP_SET);
    // The whole picture is scanned, so a stray pixel fails as surely as a missing one.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool expected = std::find(c.drawn.begin(), c.drawn.end(), std::pair{x, y}) != c.drawn.end();
            EXPECT_EQ(*Px(pal.get(), x, y), expected ? 1 : 0) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineTest,
    testing::Values(LineCase{0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}}, LineCase{0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
                    LineCase{5, 5, 5, 2, {{5, 5}, {5, 4}, {5, 3}}}, LineCase{2, 2, 2, 2, {}},
                    LineCase{4, 0, 0, 4, {{4, 0}, {3, 1}, {2, 2}, {1, 3}}}));

TEST(Line, CombinesWithTheModeAndIgnoresOtherFormats)
{
    ZrPtr pal = Make(4, 1, FOURCC_RGB8);
    ZrBmpRect(pal.get(), 0, 0, 4, 1, 0x0F, ZRBMP_OR);
    // With its end left out, each of these lines touches one pixel. From 0x0F, OR 0x30 gives 0x3F,
    // AND 0x03 gives 0x03 and XOR 0x05 gives 0x0A; column 3 stays 0x0F.
    ZrBmpLine(pal.get(), 0, 0, 1, 0, 0x30, ZRBMP_OR);
    ZrBmpLine(pal.get(), 1, 0, 2, 0, 0x03, ZRBMP_AND);
    ZrBmpLine(pal.get(), 2, 0, 3, 0, 0x05, ZRBMP_XOR);
    EXPECT_EQ(*Px(pal.get(), 0, 0), 0x3F);
    EXPECT_EQ(*Px(pal.get(), 1, 0), 0x03);
    EXPECT_EQ(*Px(pal.get(), 2, 0), 0x0A);
    EXPECT_EQ(*Px(pal.get(), 3, 0), 0x0F);

    ZrPtr rgb = Make(4, 1, FOURCC_RGBQ);
    ZrBmpLine(rgb.get(), 0, 0, 3, 0, 0xFF, ZRBMP_SET);
    EXPECT_EQ(Pq(rgb.get(), 0, 0), 0u);
}

TEST(Copy, CopiesAllOrOneField)
{
    ZrPtr src = Make(5, 5, FOURCC_YUY2);
    FillRandom(src.get(), 1);
    ZrPtr all = Make(5, 5, FOURCC_YUY2);
    ZrBmpCopy(all.get(), src.get(), 0);
    EXPECT_TRUE(SameBytes(all.get(), src.get()));

    ZrPtr odd = Make(5, 5, FOURCC_YUY2);
    ZrBmpCopy(odd.get(), src.get(), ZRBMP_FIELD | ZRBMP_ODD);
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(odd->stride), 0);
    for (int y = 0; y < 5; ++y) {
        // Even lines are not part of the odd field, so they must still hold the zeros the bitmap
        // started with.
        const std::uint8_t *expected = y % 2 ? Px(src.get(), 0, y) : zeros.data();
        EXPECT_EQ(std::memcmp(Px(odd.get(), 0, y), expected, static_cast<std::size_t>(odd->stride)), 0) << y;
    }
}

TEST(Blt, ClipsToBothPictures)
{
    ZrPtr src = Make(8, 4, FOURCC_RGBQ);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            Pq(src.get(), x, y) = static_cast<std::uint32_t>(y * 16 + x);
    ZrPtr dst = Make(4, 4, FOURCC_RGBQ);
    ZrBmpBlt(dst.get(), -2, 0, 4, 2, src.get(), 1, 1, 0);
    EXPECT_EQ(Pq(dst.get(), 0, 0), 16u + 3) << "source column sx + 2 lands in column 0";
    EXPECT_EQ(Pq(dst.get(), 1, 1), 32u + 4);
    EXPECT_EQ(Pq(dst.get(), 2, 0), 0u);

    ZrPtr clipped = Make(4, 4, FOURCC_RGBQ);
    ZrBmpBlt(clipped.get(), 2, 2, 8, 8, src.get(), -1, 0, 0);
    EXPECT_EQ(Pq(clipped.get(), 3, 2), 0u) << "a negative sx moves dx right";
    EXPECT_EQ(Pq(clipped.get(), 3, 3), 16u);
    ZrPtr none = Make(4, 4, FOURCC_RGBQ);
    // An sx equal to the source width, or one as far left as the copy is wide, leaves no overlap,
    // so nothing may be written.
    ZrBmpBlt(none.get(), 0, 0, 4, 4, src.get(), 8, 0, 0);
    ZrBmpBlt(none.get(), 0, 0, 4, 4, src.get(), -4, 0, 0);
    EXPECT_TRUE(SameBytes(none.get(), Make(4, 4, FOURCC_RGBQ).get()));
}

TEST(Blt, FieldModeCopiesTheLinesOfTheParity)
{
    ZrPtr src = Make(2, 6, FOURCC_RGBQ);
    for (int y = 0; y < 6; ++y)
        Pq(src.get(), 0, y) = static_cast<std::uint32_t>(y + 1);
    ZrPtr dst = Make(2, 6, FOURCC_RGBQ);
    ZrBmpBlt(dst.get(), 0, 0, 1, 6, src.get(), 0, 0, ZRBMP_FIELD | ZRBMP_ODD);
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(Pq(dst.get(), 0, y), y % 2 ? static_cast<std::uint32_t>(y + 1) : 0u);
}

TEST(Blt, WeightOperationsNeedAPowerMap)
{
    ZrPtr a = Make(3, 1, FOURCC_PWRW), b = Make(3, 1, FOURCC_PWRW);
    Pw(a.get(), 0, 0) = 100;
    Pw(a.get(), 1, 0) = 3000;
    Pw(a.get(), 2, 0) = 65000;
    Pw(b.get(), 0, 0) = 200;
    Pw(b.get(), 1, 0) = 1000;
    Pw(b.get(), 2, 0) = 1000;
    // Each operation starts from its own clone of a, so the results do not build on one another.
    ZrPtr max = Clone(a.get());
    ZrBmpBlt(max.get(), 0, 0, 3, 1, b.get(), 0, 0, ZRBMP_MAX);
    EXPECT_EQ(Pw(max.get(), 0, 0), 200);
    EXPECT_EQ(Pw(max.get(), 1, 0), 3000);
    ZrPtr add = Clone(a.get());
    ZrBmpBlt(add.get(), 0, 0, 3, 1, b.get(), 0, 0, ZRBMP_ADD);
    // Sums and differences wrap at 16 bits instead of saturating: 65000 + 1000 is stored as 66000
    // - 65536 = 464, and 100 - 200 as 65436.
    EXPECT_EQ(Pw(add.get(), 2, 0), static_cast<WORD>(66000));
    ZrPtr sub = Clone(a.get());
    ZrBmpBlt(sub.get(), 0, 0, 3, 1, b.get(), 0, 0, ZRBMP_SUB);
    EXPECT_EQ(Pw(sub.get(), 0, 0), static_cast<WORD>(100 - 200));

    ZrPtr rgb = Make(3, 1, FOURCC_RGBQ), other = Make(3, 1, FOURCC_RGBQ);
    Pq(other.get(), 0, 0) = 0x777777;
    ZrBmpBlt(rgb.get(), 0, 0, 3, 1, other.get(), 0, 0, ZRBMP_MAX);
    // A weight operation and the operation number 112 must both leave a 32-bit destination at
    // zero.
    ZrBmpBlt(rgb.get(), 0, 0, 3, 1, other.get(), 0, 0, 112);
    EXPECT_EQ(Pq(rgb.get(), 0, 0), 0u);
}

TEST(Colour, TranslatesAColorrefIntoThePixelForm)
{
    EXPECT_EQ(ZrBmpTranslateColor(nullptr, 0x000000FF), 0x00FF0000u);
    // Red and blue change places while green stays: 0x12, 0x34, 0x56 becomes 0x56, 0x34, 0x12.
    EXPECT_EQ(ZrBmpTranslateColor(nullptr, 0x00123456), 0x00563412u);
}

TEST(Display, ShowsThePaletteColoursAndBlackWhereNoneWasSet)
{
    ZrPtr pal = Make(4, 2, FOURCC_RGB8);
    *Px(pal.get(), 1, 0) = 5;
    *Px(pal.get(), 2, 1) = 9;
    ZrBmpSetPalette(pal.get(), 5, 0x00FF8000);
    // An 8-bit pixel cannot hold index 300, so no pixel can ever show this colour.
    ZrBmpSetPalette(pal.get(), 300, 0xFFFFFF);
    ASSERT_NE(pal->extra, nullptr);
    QImage screen(6, 4, QImage::Format_RGB32);
    // A white ground lets the black of an unset palette entry be told from a pixel that was not
    // drawn.
    screen.fill(Qt::white);
    {
        // The inner scope ends this painter before the image is read and before a second painter
        // opens on it; a QImage takes one active painter at a time.
        QPainter painter(&screen);
        EXPECT_EQ(ZrBmpDisplay(&painter, 1, 1, 4, 2, pal.get(), 0, 0), 2);
    }
    // The picture is drawn at (1, 1), so its pixel (1, 0) appears at (2, 1) and its pixel (2, 1)
    // at (3, 2).
    EXPECT_EQ(screen.pixel(2, 1) & 0xFFFFFF, 0xFF8000u);
    EXPECT_EQ(screen.pixel(3, 2) & 0xFFFFFF, 0u) << "an unset entry is black";
    EXPECT_EQ(screen.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);

    ZrPtr power = Make(2, 2, FOURCC_PWRW);
    QPainter painter(&screen);
    EXPECT_EQ(ZrBmpDisplay(&painter, 0, 0, 2, 2, power.get(), 0, 0), 0);
}

TEST(Cpu, TestsCanForceEveryLevel)
{
    for (int level = 0; level <= 3; ++level) {
        ScopedCpuLevel cpu(level);
        EXPECT_EQ(LpxGetCpuType(), cpu.active());
    }
}

} // namespace

// ZrBmpCompose and ZrBmpComposeColor: the exact plain mixes, the vector loops
// within one of them, lines and fields, and formats left alone.
#include <gtest/gtest.h>

#include <cstdlib>

#include "testutil.h"

using namespace lpxtest;

namespace {

constexpr DWORD kFormats[] = {FOURCC_RGBQ, FOURCC_YUY2};

// The plain mixes of one channel, as the formulas give them.
int Mix(int first, int second, int p, int full)
{
    // Integer division truncates, and p is the weight of second out of full: Mix(255, 0, 2048,
    // 4096) is 127.5 cut to 127.
    return (first * (full - p) + second * p) / full;
}

// One set of equally sized pictures. A weight of 0 shows first and 4096 shows second; inner and
// outer are the power maps bounding the colour band. The order of the members matters, because
// RandomPictures fills them by position.
struct Pictures {
    ZrPtr first, second, inner, outer, dst;
};

Pictures RandomPictures(DWORD fourcc, int w, int h, unsigned seed)
{
    Pictures p{Make(w, h, fourcc), Make(w, h, fourcc), Make(w, h, FOURCC_PWRW), Make(w, h, FOURCC_PWRW),
               Make(w, h, fourcc)};
    // Each picture gets a seed of its own, and dst is filled too, so bytes that a mix leaves alone
    // can be recognised afterwards.
    FillRandom(p.first.get(), seed);
    FillRandom(p.second.get(), seed + 1);
    FillRandom(p.dst.get(), seed + 2);
    FillRandomPower(p.inner.get(), seed + 3);
    FillRandomPower(p.outer.get(), seed + 4);
    // pin <= pout, as callers keep it.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (Pw(p.inner.get(), x, y) > Pw(p.outer.get(), x, y))
                std::swap(Pw(p.inner.get(), x, y), Pw(p.outer.get(), x, y));
    return p;
}

// Channels that may differ by one between levels; the fourth byte of a 32-bit
// pixel is left out (the plain loops keep it, the vector loops write it).
void ExpectWithinOne(const MyBmp *a, const MyBmp *b)
{
    // A format other than YUY2 is taken to have four bytes per pixel. Both pictures must share
    // size and format, since the limits come from a alone.
    const bool rgb = a->fourcc != FOURCC_YUY2;
    for (int y = 0; y < a->height; ++y)
        for (int i = 0; i < a->width * a->bitsPerPixel / 8; ++i) {
            if (rgb && i % 4 == 3)
                continue;
            // Only the bytes of the pixels are compared, not the padding of the stride. A failed
            // ASSERT returns from this helper, not from the calling test.
            ASSERT_LE(std::abs(Px(a, 0, y)[i] - Px(b, 0, y)[i]), 1) << "line " << y << " byte " << i;
        }
}

TEST(Compose, PlainMixOfEveryChannel)
{
    ScopedCpuLevel cpu(0);
    Pictures p = RandomPictures(FOURCC_RGBQ, 9, 3, 10);
    ZrPtr before = Clone(p.dst.get());
    // The arguments run destination, second picture, map, first picture, flags; swapping the two
    // pictures would invert the mix.
    ZrBmpCompose(p.dst.get(), p.second.get(), p.inner.get(), p.first.get(), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x) {
            const int w = Pw(p.inner.get(), x, y);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(Px(p.dst.get(), x, y)[c], Mix(Px(p.first.get(), x, y)[c], Px(p.second.get(), x, y)[c], w, 4096));
            ASSERT_EQ(Px(p.dst.get(), x, y)[3], Px(before.get(), x, y)[3]) << "byte 3 is left as it was";
        }
}

TEST(Compose, HalfWeightOfWhiteAndBlackIsTruncated)
{
    ScopedCpuLevel cpu(0);
    ZrPtr first = Make(1, 1, FOURCC_RGBQ), second = Make(1, 1, FOURCC_RGBQ), map = Make(1, 1, FOURCC_PWRW);
    Pq(first.get(), 0, 0) = 0xFFFFFF;
    Pw(map.get(), 0, 0) = 2048;
    // The destination is also the first picture, so this covers mixing in place as well. The
    // second picture is still black, and 255 * 2048 / 4096 = 127.5 must give 127.
    ZrBmpCompose(first.get(), second.get(), map.get(), first.get(), 0);
    EXPECT_EQ(Px(first.get(), 0, 0)[0], 127);
}

TEST(Compose, Yuy2PairTakesLumaByPixelAndChromaByPair)
{
    ScopedCpuLevel cpu(0);
    ZrPtr first = Make(2, 1, FOURCC_YUY2), second = Make(2, 1, FOURCC_YUY2), map = Make(2, 1, FOURCC_PWRW);
    const std::uint8_t a[4] = {10, 20, 30, 40}, b[4] = {200, 120, 100, 80};
    std::memcpy(Px(first.get(), 0, 0), a, 4);
    std::memcpy(Px(second.get(), 0, 0), b, 4);
    // Pixel 0 takes the second picture and pixel 1, whose weight stays 0, the first, so the lumas
    // are 200 and 30. The pair shares its chroma, mixed by both weights together: (20 + 120) / 2 =
    // 70 and (40 + 80) / 2 = 60.
    Pw(map.get(), 0, 0) = 4096;
    ZrPtr dst = Make(2, 1, FOURCC_YUY2);
    ZrBmpCompose(dst.get(), second.get(), map.get(), first.get(), 0);
    const std::uint8_t *d = Px(dst.get(), 0, 0);
    EXPECT_EQ(d[0], 200);
    EXPECT_EQ(d[2], 30);
    EXPECT_EQ(d[1], 70);
    EXPECT_EQ(d[3], 60);
}

// The parameters are the picture format and the CPU level to force.
class ComposeLevels : public testing::TestWithParam<std::tuple<DWORD, int>> {};

TEST_P(ComposeLevels, ExtremeMapsCopyOnePicture)
{
    const auto [fourcc, level] = GetParam();
    ScopedCpuLevel cpu(level);
    for (WORD weight : {WORD{0}, WORD{4096}}) {
        Pictures p = RandomPictures(fourcc, 16, 2, 20);
        // The random inner map is overwritten with one weight over the whole picture, so the
        // result must be one of the two sources.
        ZrBmpRect(p.inner.get(), 0, 0, 16, 2, weight, ZRBMP_SET);
        ZrBmpCompose(p.dst.get(), p.second.get(), p.inner.get(), p.first.get(), 0);
        const MyBmp *expected = weight ? p.second.get() : p.first.get();
        for (int y = 0; y < 2; ++y)
            for (int i = 0; i < 32; ++i)
                if (fourcc == FOURCC_YUY2 || i % 4 != 3) {
                    // Weights 0 and 4096 must copy exactly at each level, with no tolerance. The
                    // 32 bytes are a whole YUY2 line of 16 pixels, or the first 8 pixels of a
                    // 32-bit one.
                    ASSERT_EQ(Px(p.dst.get(), 0, y)[i], Px(expected, 0, y)[i]) << "weight " << weight;
                }
    }
}

TEST_P(ComposeLevels, EveryLevelMatchesThePlainLoopsWithinOne)
{
    const auto [fourcc, level] = GetParam();
    // Widths that leave every kind of tail.
    for (int width : {1, 3, 4, 7, 8, 13, 16, 33}) {
        Pictures p = RandomPictures(fourcc, width, 3, 100 + width);
        // Both results start from the same destination, so bytes that neither loop writes still
        // agree.
        ZrPtr plain = Clone(p.dst.get()), other = Clone(p.dst.get());
        {
            // The braces end the level 0 guard before the next one is made, so the two do not
            // overlap.
            ScopedCpuLevel cpu(0);
            ZrBmpCompose(plain.get(), p.second.get(), p.inner.get(), p.first.get(), 0);
        }
        ScopedCpuLevel cpu(level);
        ZrBmpCompose(other.get(), p.second.get(), p.inner.get(), p.first.get(), 0);
        if (fourcc == FOURCC_YUY2 && level > 0) {
            // The vector loop leaves the 1 to 3 pixels past the last group of four.
            const int covered = width / 4 * 4;
            // The original pixels are put back over the tail in both results, which takes it out
            // of the comparison. It works in whole pairs: at width 7 pixels 4 and 5 are restored,
            // while the single pixel 6 is still compared.
            for (int y = 0; y < 3; ++y)
                for (int x = covered & ~1; x + 1 < width; x += 2)
                    std::memcpy(Px(other.get(), x, y), Px(p.dst.get(), x, y), 4);
            for (int y = 0; y < 3; ++y)
                for (int x = covered & ~1; x + 1 < width; x += 2)
                    std::memcpy(Px(plain.get(), x, y), Px(p.dst.get(), x, y), 4);
        }
        ExpectWithinOne(plain.get(), other.get());
    }
}

TEST_P(ComposeLevels, ColorComposeMatchesThePlainLoopsWithinOne)
{
    const auto [fourcc, level] = GetParam();
    // The band is tried with an outer map and without one, where a null pointer is passed.
    for (bool outer : {true, false})
        for (int width : {2, 4, 6, 8, 12, 16, 34}) {
            Pictures p = RandomPictures(fourcc, width, 2, 300 + width);
            const DWORD colour = fourcc == FOURCC_YUY2 ? 0x00A05030 : 0x00336699;
            ZrPtr plain = Clone(p.dst.get()), other = Clone(p.dst.get());
            {
                ScopedCpuLevel cpu(0);
                ZrBmpComposeColor(plain.get(), p.second.get(), p.inner.get(), outer ? p.outer.get() : nullptr, colour,
                                  p.first.get(), 0);
            }
            ScopedCpuLevel cpu(level);
            ZrBmpComposeColor(other.get(), p.second.get(), p.inner.get(), outer ? p.outer.get() : nullptr, colour,
                              p.first.get(), 0);
            // The pixels past the last group of four are again taken out of the comparison in both
            // results: at width 6 these are pixels 4 and 5, at width 34 pixels 32 and 33.
            if (fourcc == FOURCC_YUY2 && level > 0)
                for (int y = 0; y < 2; ++y)
                    for (int x = width / 4 * 4; x + 1 < width; x += 2) {
                        std::memcpy(Px(other.get(), x, y), Px(p.dst.get(), x, y), 4);
                        std::memcpy(Px(plain.get(), x, y), Px(p.dst.get(), x, y), 4);
                    }
            ExpectWithinOne(plain.get(), other.get());
        }
}

// Two formats at four levels give eight runs of each test. At level 0 the plain loops are compared
// with themselves.
INSTANTIATE_TEST_SUITE_P(Levels, ComposeLevels, testing::Combine(testing::ValuesIn(kFormats), testing::Values(0, 1, 2, 3)));

TEST(ComposeColor, PlainBandFormula)
{
    ScopedCpuLevel cpu(0);
    Pictures p = RandomPictures(FOURCC_RGBQ, 7, 2, 40);
    const DWORD colour = 0x00C08040;
    ZrBmpComposeColor(p.dst.get(), p.second.get(), p.inner.get(), p.outer.get(), colour, p.first.get(), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 7; ++x) {
            const int pin = Pw(p.inner.get(), x, y), pout = Pw(p.outer.get(), x, y);
            for (int c = 0; c < 3; ++c) {
                const int ck = (colour >> (8 * c)) & 0xFF;
                // The three weights add up to 4096: pin for the second picture, 4096 - pout for
                // the first and pout - pin for the colour. With pin 1024 and pout 3072 they are a
                // quarter, a quarter and a half. Adding 2048 before the shift rounds to the
                // nearest value.
                const int expected = (Px(p.second.get(), x, y)[c] * pin + Px(p.first.get(), x, y)[c] * (4096 - pout) +
                                      ck * (pout - pin) + 2048) >>
                                     12;
                ASSERT_EQ(Px(p.dst.get(), x, y)[c], expected);
            }
        }
}

TEST(ComposeColor, FullBandIsTheColourAndAnEmptyBandIsACompose)
{
    for (int level : {0, 1, 3}) {
        ScopedCpuLevel cpu(level);
        Pictures p = RandomPictures(FOURCC_RGBQ, 4, 1, 50);
        // An inner weight of 0 with an outer one of 4096 gives the colour the full weight, so
        // neither picture may show through.
        ZrBmpRect(p.inner.get(), 0, 0, 4, 1, 0, ZRBMP_SET);
        ZrBmpRect(p.outer.get(), 0, 0, 4, 1, 4096, ZRBMP_SET);
        ZrBmpComposeColor(p.dst.get(), p.second.get(), p.inner.get(), p.outer.get(), 0x000000FF, p.first.get(), 0);
        EXPECT_EQ(Px(p.dst.get(), 2, 0)[0], 255);
        EXPECT_EQ(Px(p.dst.get(), 2, 0)[1], 0);
        EXPECT_EQ(Px(p.dst.get(), 2, 0)[2], 0);

        // Rounded there, truncated here: the plain loops agree within one.
        if (level != 0)
            continue;
        Pictures q = RandomPictures(FOURCC_RGBQ, 8, 2, 60);
        // With equal maps the band has no width, so the colour 0x123456 must leave no trace.
        ZrBmpCopy(q.outer.get(), q.inner.get(), 0);
        ZrPtr band = Clone(q.dst.get());
        ZrBmpComposeColor(band.get(), q.second.get(), q.inner.get(), q.outer.get(), 0x123456, q.first.get(), 0);
        ZrBmpCompose(q.dst.get(), q.second.get(), q.inner.get(), q.first.get(), 0);
        ExpectWithinOne(band.get(), q.dst.get());
    }
}

TEST(ComposeColor, ColourOnlyInPlacePaintsWhereTheMapIsEmpty)
{
    for (DWORD fourcc : kFormats)
        for (int level : {0, 1, 2}) {
            ScopedCpuLevel cpu(level);
            ZrPtr picture = Make(8, 1, fourcc), map = Make(8, 1, FOURCC_PWRW);
            FillRandom(picture.get(), 70);
            ZrPtr before = Clone(picture.get());
            // The left four pixels keep weight 0 and the right four get 4096, so one call shows
            // both extremes.
            ZrBmpRect(map.get(), 4, 0, 4, 1, 4096, ZRBMP_SET);
            const DWORD colour = fourcc == FOURCC_YUY2 ? 0x00EB8080 : 0x00FFFFFF;
            // The picture is source and destination at once, and there is neither an outer map nor
            // a first picture. The colour then takes the weight that the map leaves over.
            ZrBmpComposeColor(picture.get(), picture.get(), map.get(), nullptr, colour, nullptr, 0);
            for (int i = 0; i < 4 * picture->bitsPerPixel / 8; ++i) {
                if (fourcc == FOURCC_RGBQ && i % 4 == 3)
                    continue;
                // In YUY2 the even bytes are luma and the odd ones chroma, so 0x00EB8080 must
                // appear as 0xEB and 0x80 in turn.
                const int want = fourcc == FOURCC_YUY2 ? (i % 2 ? 0x80 : 0xEB) : 0xFF;
                EXPECT_NEAR(Px(picture.get(), 0, 0)[i], want, 1) << "level " << level;
            }
            // At full weight the pixels must come back unchanged, here including the fourth byte
            // of a 32-bit pixel.
            EXPECT_EQ(std::memcmp(Px(picture.get(), 4, 0), Px(before.get(), 4, 0), 4 * picture->bitsPerPixel / 8), 0);
        }
}

TEST(Lines, ComposeStartsAtBitZeroAndColorComposeOnlyInFields)
{
    for (int level : {0, 1}) {
        ScopedCpuLevel cpu(level);
        Pictures p = RandomPictures(FOURCC_RGBQ, 4, 4, 80);
        ZrPtr before = Clone(p.dst.get());
        ZrBmpCompose(p.dst.get(), p.second.get(), p.inner.get(), p.first.get(), 1);
        EXPECT_EQ(std::memcmp(Px(p.dst.get(), 0, 0), Px(before.get(), 0, 0), 16), 0) << "line 0 is skipped";
        EXPECT_NE(std::memcmp(Px(p.dst.get(), 0, 2), Px(before.get(), 0, 2), 16), 0) << "lines 1 to 3 are mixed";

        Pictures q = RandomPictures(FOURCC_RGBQ, 4, 4, 90);
        ZrBmpRect(q.outer.get(), 0, 0, 4, 4, 4096, ZRBMP_SET);
        ZrPtr qBefore = Clone(q.dst.get());
        ZrBmpComposeColor(q.dst.get(), q.second.get(), q.inner.get(), q.outer.get(), 0, q.first.get(), 1);
        EXPECT_NE(std::memcmp(Px(q.dst.get(), 0, 0), Px(qBefore.get(), 0, 0), 16), 0) << "flags 1 mixes every line";
        ZrPtr field = Clone(qBefore.get());
        ZrBmpComposeColor(field.get(), q.second.get(), q.inner.get(), q.outer.get(), 0, q.first.get(), 3);
        EXPECT_EQ(std::memcmp(Px(field.get(), 0, 0), Px(qBefore.get(), 0, 0), 16), 0);
        EXPECT_EQ(std::memcmp(Px(field.get(), 0, 1), Px(q.dst.get(), 0, 1), 16), 0);
    }
}

TEST(Formats, OtherDestinationsAreLeftAlone)
{
    for (DWORD fourcc : {FOURCC_PWRW, FOURCC_RGB8}) {
        ZrPtr dst = Make(4, 2, fourcc), a = Make(4, 2, fourcc), b = Make(4, 2, fourcc), map = Make(4, 2, FOURCC_PWRW);
        FillRandom(dst.get(), 1);
        FillRandom(a.get(), 2);
        // At half weight both sources would show, so a mix of these formats by mistake would alter
        // the random destination.
        ZrBmpRect(map.get(), 0, 0, 4, 2, 2048, ZRBMP_SET);
        ZrPtr before = Clone(dst.get());
        ZrBmpCompose(dst.get(), b.get(), map.get(), a.get(), 0);
        ZrBmpComposeColor(dst.get(), b.get(), map.get(), map.get(), 0xFF, a.get(), 0);
        ZrBmpComposeColor(dst.get(), b.get(), map.get(), nullptr, 0xFF, a.get(), 0);
        EXPECT_TRUE(SameBytes(dst.get(), before.get()));
    }
}

} // namespace

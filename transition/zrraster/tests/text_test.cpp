// Text on the 1-bit drawing surface: fonts by face name, Japanese through the
// fallback, measuring, clipping and bad input.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "testutil.h"

namespace {

// Draws text and rectangles onto 1-bit surfaces and judges the result by counting, comparing or
// locating set bits, since exact glyph shapes depend on the installed fonts. A Font owns its
// RasterFont through this deleter, and a Surface owns the pixel buffer that its RasterDC points
// into. Text goes from a font through RasterTextOut into the surface's bits, while
// RasterTextExtent supplies the measures to compare with.
struct FontDeleter {
    void operator()(RasterFont *f) const { RasterFontDestroy(f); }
};
using Font = std::unique_ptr<RasterFont, FontDeleter>;

struct Surface {
    // Must stay declared before dc, whose initialiser takes this buffer's address. Lines are
    // padded to 32 bits: a width of 200 gives 28 bytes.
    std::vector<std::uint8_t> bits;
    RasterDC dc;
    Surface(int width, int height)
        : bits(static_cast<std::size_t>((width + 31) / 32 * 4) * height),
          dc{bits.data(), (width + 31) / 32 * 4, width, height}
    {
    }
    // Padding bits are counted too, so ink written past the right border shows up in the total.
    int Count() const
    {
        int n = 0;
        for (std::uint8_t b : bits)
            n += std::popcount(static_cast<unsigned>(b));
        return n;
    }
    // The leftmost pixel is the top bit of its byte.
    bool At(int x, int y) const { return (bits[y * dc.rowBytes + x / 8] >> (7 - x % 8)) & 1; }
    // Columns that hold any set bit.
    std::vector<bool> Columns() const
    {
        std::vector<bool> cols(dc.width);
        for (int y = 0; y < dc.height; ++y)
            for (int x = 0; x < dc.width; ++x)
                if (At(x, y))
                    cols[x] = true;
        return cols;
    }
};

std::vector<std::uint8_t> Draw(RasterFont *font, const char *text, int width = 400, int height = 100)
{
    Surface s(width, height);
    RasterTextOut(&s.dc, font, 2, 2, text);
    return s.bits;
}

} // namespace

TEST(ZrRasterText, LatinTextDrawsAndMeasures)
{
    Font font(RasterFontCreate("DejaVu Sans", -40, 0, 0));
    ASSERT_TRUE(font);
    int width = 0, height = 0;
    ASSERT_EQ(RasterTextExtent(font.get(), "ABC", &width, &height), 1);
    EXPECT_GT(width, 60);
    EXPECT_LT(width, 110);
    EXPECT_GE(height, 40);
    EXPECT_LE(height, 52);

    Surface s(200, 60);
    RasterTextOut(&s.dc, font.get(), 0, 0, "ABC");
    EXPECT_GT(s.Count(), 500);
    // Three letters: three runs of inked columns, all inside the measured width.
    const std::vector<bool> cols = s.Columns();
    int runs = 0;
    for (int x = 0; x < 200; ++x) {
        // A run begins at an inked column whose left neighbour is blank; testing x == 0 first
        // avoids reading column -1.
        if (cols[x] && (x == 0 || !cols[x - 1]))
            ++runs;
        if (x >= width) {
            EXPECT_FALSE(cols[x]) << x;
        }
    }
    EXPECT_EQ(runs, 3);
}

TEST(ZrRasterText, PositiveHeightIsTheCellHeight)
{
    Font font(RasterFontCreate("DejaVu Sans", 60, 0, 0));
    ASSERT_TRUE(font);
    int height = 0;
    // Either output may be null when only the other is wanted.
    RasterTextExtent(font.get(), "A", nullptr, &height);
    EXPECT_NEAR(height, 60, 2);
}

TEST(ZrRasterText, ZeroHeightOrNoFaceIsRefused)
{
    EXPECT_EQ(RasterFontCreate("DejaVu Sans", 0, 0, 0), nullptr);
    EXPECT_EQ(RasterFontCreate(nullptr, -20, 0, 0), nullptr);
}

// A Latin face has no kana; they come from a font that has them, not as the
// face's missing-glyph boxes.
TEST(ZrRasterText, JapaneseFallsBackToAFontThatHasIt)
{
    Font latin(RasterFontCreate("DejaVu Sans", -40, 0, 0));
    ASSERT_TRUE(latin);
    const std::vector<std::uint8_t> missing = Draw(latin.get(), "\xF3\xBF\xBF\xBD\xF3\xBF\xBF\xBD"); // U+FFFFD twice
    const std::vector<std::uint8_t> kana = Draw(latin.get(), "\xE3\x81\x82\xE3\x81\x84");             // あい
    EXPECT_NE(kana, missing);
    // Differing from the missing-glyph picture is not enough, as a blank surface would differ as
    // well.
    EXPECT_NE(kana, std::vector<std::uint8_t>(kana.size(), 0));
    // Two different characters draw differently.
    const std::vector<std::uint8_t> other = Draw(latin.get(), "\xE3\x81\x84\xE3\x81\x82"); // いあ
    EXPECT_NE(kana, other);
}

TEST(ZrRasterText, JapaneseFaceNamesFindAFontAndDrawLatinToo)
{
    for (const char *face : {"IPAGothic", "IPAMincho", "No Such Face Anywhere", "@IPAGothic"}) {
        Font font(RasterFontCreate(face, -30, 0, 0));
        ASSERT_TRUE(font) << face;
        Surface s(300, 60);
        RasterTextOut(&s.dc, font.get(), 0, 0, "Ab\xE6\x97\xA5\xE6\x9C\xAC"); // Ab日本
        EXPECT_GT(s.Count(), 300) << face;
    }
}

TEST(ZrRasterText, BoldInksMoreThanRegular)
{
    Font regular(RasterFontCreate("DejaVu Sans", -40, 400, 0));
    Font bold(RasterFontCreate("DejaVu Sans", -40, 700, 0));
    Surface a(300, 60), b(300, 60);
    RasterTextOut(&a.dc, regular.get(), 0, 0, "Title");
    RasterTextOut(&b.dc, bold.get(), 0, 0, "Title");
    // In integers, bold must set over a tenth more bits than regular.
    EXPECT_GT(b.Count(), a.Count() * 11 / 10);
}

TEST(ZrRasterText, MalformedUtf8DrawsReplacementsAndGoesOn)
{
    Font font(RasterFontCreate("DejaVu Sans", -20, 0, 0));
    // The literals are split because "A" is a hex digit and would otherwise be absorbed into the
    // escape. The bytes are, in turn, one that UTF-8 never uses, a cut-off sequence, an overlong
    // form, a surrogate and a value above U+10FFFF.
    for (const char *text : {"\xFF" "A", "\xE3\x81" "A", "\xC0\xAF" "A", "\xED\xA0\x80" "A", "\xF4\x90\x80\x80" "A"}) {
        int width = 0;
        RasterTextExtent(font.get(), text, &width, nullptr);
        int plain = 0;
        RasterTextExtent(font.get(), "A", &plain, nullptr);
        // Being wider than "A" alone shows that the bad bytes take up room.
        EXPECT_GT(width, plain);
        Surface s(200, 40);
        RasterTextOut(&s.dc, font.get(), 0, 0, text);
        EXPECT_GT(s.Count(), 0);
    }
}

TEST(ZrRasterText, DrawingIsClippedToTheSurface)
{
    Font font(RasterFontCreate("DejaVu Sans", -40, 0, 0));
    Surface whole(120, 50);
    RasterTextOut(&whole.dc, font.get(), 0, 0, "W");
    // Part of the letter lies left of and above the surface.
    Surface cut(120, 50);
    RasterTextOut(&cut.dc, font.get(), -10, -10, "W");
    EXPECT_GT(cut.Count(), 0);
    EXPECT_LT(cut.Count(), whole.Count());
    // The limits keep x + 10 and y + 10 within the 120 x 50 surface.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(cut.At(x, y), whole.At(x + 10, y + 10));
    // Far outside: nothing.
    Surface none(120, 50);
    RasterTextOut(&none.dc, font.get(), 500, 500, "W");
    RasterTextOut(&none.dc, font.get(), -500, 0, "W");
    EXPECT_EQ(none.Count(), 0);
}

TEST(ZrRasterText, FillRectIsClipped)
{
    Surface s(20, 10);
    RasterFillRect(&s.dc, -5, -5, 3, 2);
    RasterFillRect(&s.dc, 18, 8, 40, 40);
    // The first rectangle keeps columns 0 to 2 and rows 0 to 1, the second columns 18 to 19 and
    // rows 8 to 9: 6 + 4 = 10 bits. Each line has 12 padding bits, so clipping at the buffer's
    // edge instead of the width would exceed that.
    EXPECT_EQ(s.Count(), 3 * 2 + 2 * 2);
    EXPECT_TRUE(s.At(0, 0));
    EXPECT_TRUE(s.At(2, 1));
    EXPECT_FALSE(s.At(3, 1));
    EXPECT_TRUE(s.At(19, 9));
}

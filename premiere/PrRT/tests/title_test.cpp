// A title's conversion without a board: each key mode's colours and alpha,
// the line flip, and the rectangle of the visible pixels.
#include "rttitle.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Pixel = std::array<BYTE, 4>; // B, G, R, A

// A 4 x 4 entry whose RGB picture holds `pixel` everywhere, converted.
TitleCacheEntry Convert(const TitleKey& key, Pixel pixel)
{
    TitleCacheEntry e;
    e.key = key;
    e.width = e.height = 4;
    e.transparent = FALSE;
    for (int i = 0; i < 16; ++i)
        e.rgb.insert(e.rgb.end(), pixel.begin(), pixel.end());
    e.picture.assign(32, 0);
    e.alpha.assign(16, 0);
    ConvertTitleHalf(e, 0);
    ConvertTitleHalf(e, 1);
    return e;
}

TEST(Title, EachKeyModeConvertsColoursAndAlpha)
{
    struct Case {
        LONG keyMode, reverse, layerFlag;
        Pixel pixel;
        std::array<BYTE, 4> yuy2;
        WORD alpha;
        BOOL transparent;
    } const cases[] = {
        {0, 0, 0, {255, 255, 255, 0}, {255, 128, 255, 128}, 4096, FALSE}, // opaque whatever its alpha
        {4, 0, 0, {255, 255, 255, 128}, {255, 128, 255, 128}, 2056, TRUE},
        {4, 0, 0, {255, 255, 255, 255}, {255, 128, 255, 128}, 4096, FALSE},
        {4, 1, 0, {255, 255, 255, 0}, {255, 128, 255, 128}, 4096, FALSE},  // reversed
        {4, 0, 1, {255, 255, 255, 10}, {255, 128, 255, 128}, 4096, FALSE}, // the layer flag: opaque
        {5, 0, 0, {64, 64, 64, 128}, {127, 128, 127, 128}, 2056, TRUE},    // 127 un-premultiplied
        {5, 0, 0, {64, 64, 64, 0}, {16, 128, 16, 128}, 0, TRUE},           // nothing visible
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.keyMode << " alpha " << int(c.pixel[3]));
        TitleKey key;
        key.keyMode = c.keyMode;
        key.reverse = c.reverse;
        key.layerFlag = c.layerFlag;
        const TitleCacheEntry e = Convert(key, c.pixel);
        EXPECT_EQ((std::array<BYTE, 4>{e.picture[8], e.picture[9], e.picture[10], e.picture[11]}), c.yuy2);
        EXPECT_EQ(e.alpha[5], c.alpha);
        EXPECT_EQ(e.transparent, c.transparent);
    }
}

TEST(Title, RgbLinesAreFlippedIntoThePicture)
{
    TitleCacheEntry e;
    e.key.keyMode = 4;
    e.width = e.height = 4;
    e.rgb.assign(64, 0);
    e.rgb[3] = 255; // RGB line 0, pixel 0: the picture's last line
    e.picture.assign(32, 0);
    e.alpha.assign(16, 0);
    ConvertTitleHalf(e, 0);
    ConvertTitleHalf(e, 1);
    EXPECT_EQ(e.alpha[12], 4096);
    EXPECT_EQ(e.alpha[0], 0);
}

TEST(Title, TheBoundingBoxCoversTheVisiblePixelsOnPairsOfLinesAndQuadsOfPixels)
{
    std::vector<WORD> alpha(32 * 32, 0);
    const RtRect none = TitleBoundingBox(alpha, 32, 32);
    EXPECT_EQ((std::array{none.left, none.top, none.right, none.bottom}), (std::array<LONG, 4>{0, 0, 4, 2}));
    for (LONG y = 10; y <= 20; ++y)
        alpha[std::size_t(y) * 32 + 5] = 1;
    const RtRect r = TitleBoundingBox(alpha, 32, 32);
    EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}), (std::array<LONG, 4>{4, 10, 8, 22}));
}

} // namespace

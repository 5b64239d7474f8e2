// The filter's pixel routines on small fixtures: the title's box, the
// background taken out of a ".ptl" title, the key and colour titles and the
// key written back as alpha.
#include "pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int W = 720, H = 480;

// Four bytes a pixel, blue, green, red and alpha, all zero at first, so a new map is fully
// transparent.
struct Map {
    std::vector<BYTE> bytes = std::vector<BYTE>(std::size_t(W) * H * 4);
    BYTE* At(int x, int y) { return &bytes[(std::size_t(y) * W + x) * 4]; }
};

} // namespace

TEST(TitlePixels, TheBoxIsAlignedAroundTheVisiblePixels)
{
    // Left rounds down to a multiple of 4 and top to an even row. Right is the last column rounded
    // down to a multiple of 4, plus 8, and bottom the last row rounded down to even, plus 4, both
    // held to the frame: 207 gives 204 + 8 = 212, 61 gives 60 + 4 = 64. A map with nothing visible
    // gives the whole frame.
    const struct {
        std::vector<std::pair<int, int>> opaque;
        TitleBox box;
    } cases[] = {
        {{}, {0, 0, W, H}},
        {{{5, 7}}, {4, 6, 12, 10}},
        {{{0, 0}, {3, 1}}, {0, 0, 8, 4}},
        {{{719, 479}}, {716, 478, 720, 480}},
        {{{100, 50}, {207, 61}}, {100, 50, 212, 64}},
    };
    for (const auto& c : cases) {
        Map map;
        for (auto [x, y] : c.opaque)
            map.At(x, y)[3] = 1;
        EXPECT_EQ(TitleBoundingBox(map.bytes.data(), W, H), c.box) << c.opaque.size();
    }
}

TEST(TitlePixels, UnblendingTakesTheBackgroundOut)
{
    Map map;
    BYTE* p = map.At(0, 0);
    // Each colour becomes (value * 255 - background * (255 - alpha)) / alpha, held to 255. Green
    // gives (15300 - 6350) / 128 = 69.
    p[0] = 10, p[1] = 60, p[2] = 200, p[3] = 128; // over red 100, green 50, blue 0
    BYTE* clear = map.At(1, 0);
    clear[0] = clear[1] = clear[2] = 77;
    BYTE* opaque = map.At(2, 0);
    opaque[0] = 1, opaque[1] = 2, opaque[2] = 3, opaque[3] = 255;
    UnblendBackground(map.bytes.data(), W, H, {100, 50, 0});
    EXPECT_EQ(p[2], 255); // (51000 - 12700) / 128 = 299
    EXPECT_EQ(p[1], (60 * 255 - 50 * 127) / 128);
    EXPECT_EQ(p[0], 10 * 255 / 128);
    EXPECT_EQ(p[3], 128);
    // Alpha 0 can't be divided by; such a pixel is cleared instead.
    EXPECT_EQ(clear[0] + clear[1] + clear[2], 0);
    EXPECT_EQ(opaque[0], 1);
    EXPECT_EQ(opaque[2], 3);
}

TEST(TitlePixels, KeyAndColourTitlesFillTheBoxPlanes)
{
    Map map;
    const TitleBox box{4, 6, 12, 10};
    for (int x = 4; x < 12; ++x)
        for (int y = 6; y < 10; ++y) {
            BYTE* p = map.At(x, y);
            p[0] = 16, p[1] = 16, p[2] = 16 + 219, p[3] = static_cast<BYTE>(x == 5 ? 255 : 51);
        }
    const int w = 8, h = 4;
    std::vector<BYTE> colour(std::size_t(w) * h * 2);
    std::vector<WORD> weights(std::size_t(w) * h);
    TitleKeyToYuy2(map.bytes.data(), W, H, colour.data(), weights.data(), box);
    // The planes start at the box's corner, so index 1 is x = 5, the opaque column. Full weight is
    // 4096, and alpha 51 gives 819.
    EXPECT_EQ(weights[1], 4096);
    EXPECT_EQ(weights[0], 51 * 4096 / 255);
    EXPECT_EQ(colour[0], 235);
    EXPECT_EQ(colour[1], 128);

    // This pass overwrites both planes. Alpha no longer counts: pixel 0, with alpha 51, now has
    // full weight.
    TitleColourToYuy2(map.bytes.data(), W, H, colour.data(), weights.data(), box);
    // Pure studio red: Y = 9798 * 219 / 32768 + 16, V above and U below grey.
    EXPECT_EQ(colour[0], ((9798 * 219 + 16384) >> 15) + 16);
    EXPECT_EQ(colour[1], ((-5669 * 219 + 16384) >> 15) + 128);
    EXPECT_EQ(colour[3], std::min(255, ((16744 * 219 + 16384) >> 15) + 128));
    EXPECT_EQ(weights[0], 4096);
}

TEST(TitlePixels, TheKeyBecomesTheAlphaOfTheUpsideDownMap)
{
    std::vector<BYTE> key(std::size_t(W) * H * 2);
    FillYuy2(key.data(), W, H, 0);
    key[0] = 235;
    key[2] = 117;
    Map map;
    KeyToAlpha(key.data(), map.bytes.data(), W, H);
    // Luma 235 stands for full alpha, and the key's top row lands in the map's last row. Luma 117
    // gives 126.
    EXPECT_EQ(map.At(0, H - 1)[3], 255);
    EXPECT_EQ(map.At(1, H - 1)[3], 117 * 255 / 235);
    EXPECT_EQ(map.At(0, 0)[3], 0);

    Map rows;
    rows.At(0, 0)[0] = 1;
    rows.At(0, H - 1)[0] = 2;
    FlipRows(rows.bytes.data(), W, H);
    EXPECT_EQ(rows.At(0, 0)[0], 2);
    EXPECT_EQ(rows.At(0, H - 1)[0], 1);
}

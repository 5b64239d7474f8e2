/*
 * Sends studio-range colours through RGB and back, checking row order and the alpha byte on the
 * way, then doubles a small map to check which source pixel is picked.
 */
#include "tonix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

TEST(Tonix, StudioColoursComeBackThroughRgb)
{
    const int w = 8, h = 2;
    const BYTE pairs[][4] = {{16, 128, 16, 128}, {235, 128, 235, 128}, {81, 90, 81, 240},    {145, 54, 145, 34},
                             {41, 240, 41, 110}, {126, 128, 180, 128}, {100, 100, 100, 150}, {200, 140, 200, 120}};
    std::vector<BYTE> yuy2(std::size_t(w) * h * 2);
    // Eight groups of four bytes, two pixels each, fill the 8 x 2 frame exactly.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            yuy2[i * 4 + k] = pairs[i][k];
    std::vector<BYTE> rgb(std::size_t(w) * h * 4, 0x77), back(yuy2.size());
    Tonix_YUV2RGB(rgb.data(), yuy2.data(), w, h);
    EXPECT_EQ(rgb[std::size_t(w) * 4 + 3], 0x77);    // alpha left alone
    // Group 1 is white and starts at pixel 2, hence 8 bytes into the row; the 1 selects green.
    EXPECT_EQ(rgb[std::size_t(w) * 4 + 8 + 1], 235); // line 0 is the last row: white
    Tonix_RGB2YUV(back.data(), rgb.data(), w, h);
    // Rounding in both directions costs a little, so each byte may differ by 2.
    for (std::size_t i = 0; i < yuy2.size(); ++i)
        EXPECT_LE(std::abs(back[i] - yuy2[i]), 2) << i;
}

TEST(Tonix, StretchingTakesTheNearestPixel)
{
    std::vector<DWORD> from{1, 2, 3, 4}, to(16);
    // Two pixels of four bytes make rows of 8 bytes.
    HostPixelMap source{{0, 0, 2, 2}, 8, 32, reinterpret_cast<BYTE*>(from.data())};
    HostPixelMap destination{{0, 0, 4, 4}, 16, 32, reinterpret_cast<BYTE*>(to.data())};
    ASSERT_EQ(Tonix_StretchPixHand(nullptr, 1, &destination, &source, 1), 1);
    EXPECT_EQ(to, (std::vector<DWORD>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    EXPECT_EQ(Tonix_StretchPixHand(nullptr, 1, nullptr, &source, 0), 0);
}

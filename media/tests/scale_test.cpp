/*
 * Checks the pixel scalers against averages and blends computed independently. Box shrinking
 * weighs source pixels by the area they share with a destination pixel; bilinear stretching blends
 * neighbours inside the source rectangle. Most destinations start with a marker value, so a byte
 * that should stay untouched shows if it was written.
 */
#include "media/scale.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Scale, BoxShrinkAveragesExactAreas)
{
    // A 720 × 240 field to 180 × 120: blocks of 4 × 2 pixels.
    const LONG sw = 720, sh = 240, dw = 180, dh = 120;
    std::vector<BYTE> src(sw * sh * 4);
    for (LONG y = 0; y < sh; ++y)
        for (LONG x = 0; x < sw; ++x)
            for (int c = 0; c < 4; ++c)
                src[(y * sw + x) * 4 + c] = static_cast<BYTE>((x * 3 + y * 5 + c * 40) & 0xFF);
    std::vector<BYTE> dst(dw * dh * 4, 0xAB);
    BoxShrink(src.data(), sw * 4, sw, sh, dst.data(), dw * 4, dw, dh);
    for (LONG y = 0; y < dh; ++y)
        for (LONG x = 0; x < dw; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int yy = 0; yy < 2; ++yy)
                    for (int xx = 0; xx < 4; ++xx)
                        sum += src[((2 * y + yy) * sw + 4 * x + xx) * 4 + c];
                // The integer division pins rounding down, not to nearest.
                ASSERT_EQ(dst[(y * dw + x) * 4 + c], sum / 8) << x << "," << y;
            }
            ASSERT_EQ(dst[(y * dw + x) * 4 + 3], 0xAB) << "byte 3 is left";
        }
}

TEST(Scale, BoxShrinkOfUnevenSizesAndEqualWidths)
{
    // Three pixels into two: the middle one is shared half and half.
    const std::vector<BYTE> src = {30, 0, 0, 0, 90, 0, 0, 0, 150, 0, 0, 0};
    std::vector<BYTE> dst(8);
    BoxShrink(src.data(), 12, 3, 1, dst.data(), 8, 2, 1);
    // Each result spans 1.5 source pixels, hence weights 2 and 1 over 3: 50 here, 130 next.
    EXPECT_EQ(dst[0], (30 * 2 + 90 * 1) / 3);
    EXPECT_EQ(dst[4], (90 * 1 + 150 * 2) / 3);
    // Equal widths: rows only.
    const std::vector<BYTE> two = {10, 20, 30, 0, 50, 60, 71, 0};
    std::vector<BYTE> one(4, 9);
    BoxShrink(two.data(), 4, 1, 2, one.data(), 4, 1, 1);
    // (30 + 71) / 2 is cut to 50, and byte 3 keeps its 9.
    EXPECT_EQ(one, (std::vector<BYTE>{30, 40, 50, 9}));
}

TEST(Scale, StretchBilinear)
{
    // Doubling 0 and 200 across.
    const std::vector<BYTE> src = {0, 200, 0, 0};
    std::vector<BYTE> dst(4, 7);
    EXPECT_EQ(StretchBilinear(dst.data(), src.data(), {0, 0, 4, 1}, {0, 0, 2, 1}, 4, 1), 1);
    // Source positions are 0, 0.5, 1 and 1.5; the last stays 200 because the 0 beyond the
    // rectangle must not blend in.
    EXPECT_EQ(dst, (std::vector<BYTE>{0, 100, 200, 200}));

    // Equal rectangles copy.
    std::vector<BYTE> image(3 * 4 * 5);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<BYTE>(i * 13);
    std::vector<BYTE> copy(image.size());
    StretchBilinear(copy.data(), image.data(), {0, 0, 4, 5}, {0, 0, 4, 5}, 12, 3);
    EXPECT_EQ(copy, image);

    // Into a place inside a larger destination; vertical blend.
    const std::vector<BYTE> column = {0, 0, 0, 0, 100, 0, 0, 0};
    std::vector<BYTE> big(4 * 8, 1);
    // Right and bottom are exclusive: column 1, rows 2 to 5. One pitch serves both buffers.
    StretchBilinear(big.data(), column.data(), {1, 2, 2, 6}, {0, 0, 1, 2}, 4, 1);
    EXPECT_EQ(big[2 * 4 + 1], 0);
    EXPECT_EQ(big[3 * 4 + 1], 50);
    EXPECT_EQ(big[4 * 4 + 1], 100);
    EXPECT_EQ(big[5 * 4 + 1], 100);
    EXPECT_EQ(big[0], 1);

    std::vector<BYTE> untouched(16, 3);
    // Five bytes per pixel writes nothing, yet still returns 1.
    EXPECT_EQ(StretchBilinear(untouched.data(), image.data(), {0, 0, 2, 2}, {0, 0, 2, 2}, 8, 5), 1);
    EXPECT_EQ(untouched, std::vector<BYTE>(16, 3));
    // 16384 is a quarter of 65536, giving a quarter of 200.
    EXPECT_EQ(BilinearSample(src.data(), 0, 16384, 0, 1), 50);
}

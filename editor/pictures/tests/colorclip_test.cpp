/*
 * Checks colour clip names in both directions and the pixels of a filled bitmap. Names are
 * formatted, parsed back and compared field by field, and malformed ones must be refused without
 * touching the settings. The fill test reads the bitmap's memory directly, so it depends on the
 * byte order of a 32-bit pixel.
 */
#include "koedit/colorclip.h"

#include "zrcommon.h"
#include "zrraster.h"

#include <gtest/gtest.h>

using namespace koedit;

TEST(ColorClipName, FormatsAndParsesBack)
{
    struct Case {
        ColorClipSettings settings;
        const char* name;
    };
    // The first case shows the defaults: one white colour, direction 0. In the next two, colours
    // beyond the count are given but must be written as zeros.
    const Case cases[] = {
        {{}, "01000FFFFFF000000000000000000000000.clr"},
        {{2, {0x0000FF, 0xFF0000, 0x123456, 0x654321}, 4}, "024000000FF00FF00000000000000000000.clr"},
        {{3, {0x010203, 0x040506, 0x070809, 0xFFFFFF}, 7}, "03700010203000405060007080900000000.clr"},
        {{4, {1, 2, 3, 4}, 1}, "04100000001000000020000000300000004.clr"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatColorClipName(c.settings), c.name);
        ColorClipSettings back;
        ASSERT_TRUE(ParseColorClipName(c.name, back)) << c.name;
        EXPECT_EQ(back.count, c.settings.count);
        EXPECT_EQ(back.direction, c.settings.direction);
        // The parser fills all four slots, so those beyond the count come back as 0 and not as the
        // colours first given.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(back.colors[i], i < c.settings.count ? c.settings.colors[i] : 0u) << c.name << i;
    }
}

TEST(ColorClipName, LowerCaseDigitsReadAsUpperCase)
{
    ColorClipSettings upper, lower;
    ASSERT_TRUE(ParseColorClipName("024000000FF00FF00000000000000000000.clr", upper));
    ASSERT_TRUE(ParseColorClipName("024000000ff00ff00000000000000000000.clr", lower));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(upper.colors[i], lower.colors[i]);
    EXPECT_EQ(lower.colors[1], 0xFF0000u);
}

TEST(ColorClipName, RefusesNamesThatWouldIndexPastTheSlots)
{
    const char* bad[] = {
        "00000FFFFFF000000000000000000000000.clr", // no colour
        "05000FFFFFF000000000000000000000000.clr", // five colours
        "99000FFFFFF000000000000000000000000.clr",
        "01800FFFFFF000000000000000000000000.clr", // direction 8
        "01000FFFFFF.clr",                         // too short
        "x1000FFFFFF000000000000000000000000.clr",
    };
    for (const char* name : bad) {
        ColorClipSettings s;
        // None of the bad names has a count of 3, so a store made before the checks would show.
        // The default of 1 would hide it for the names that begin with "01".
        s.count = 3;
        EXPECT_FALSE(ParseColorClipName(name, s)) << name;
        EXPECT_EQ(s.count, 3) << name;
    }
}

TEST(ColorClipFill, SolidFillsFlatAndGradationRunsAlongItsDirection)
{
    MyBmp* map = MyBmpAlloc(64, 48, 32, MakeFourCC('R', 'G', 'B', 'Q'), 0);
    ASSERT_NE(map, nullptr);
    auto pixel = [map](int x, int y) {
        // Puts red in the low byte as COLORREF has it: the bytes 20 40 C0 give 0x2040C0.
        const BYTE* p = static_cast<const BYTE*>(MyBmpPointer(map, x, y));
        return COLORREF(p[2] | p[1] << 8 | p[0] << 16); // B, G, R in memory
    };
    // The direction is set although a single colour ignores it; opposite corners must still match.
    ColorClipSettings solid{1, {0x2040C0}, 3};
    FillColorClip(map, solid);
    EXPECT_EQ(pixel(0, 0), 0x2040C0u);
    EXPECT_EQ(pixel(63, 47), 0x2040C0u);

    // Direction 2 runs left to right: red on the left, blue on the right,
    // every column alike from top to bottom.
    ColorClipSettings ramp{2, {0x0000FF, 0xFF0000}, 2};
    FillColorClip(map, ramp);
    // Checked one pixel in from the edges and against wide limits, since the exact steps of the
    // ramp are not fixed here.
    EXPECT_GT(pixel(1, 20) & 0xFF, 0xC0u);
    EXPECT_LT(pixel(1, 20) >> 16 & 0xFF, 0x40u);
    EXPECT_GT(pixel(62, 20) >> 16 & 0xFF, 0xC0u);
    EXPECT_EQ(pixel(30, 0), pixel(30, 47));
    MyBmpFree(map);
}

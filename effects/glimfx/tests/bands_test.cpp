// The soft bands and the weight loops of glimfx, and what its settings
// dialogs decide, without a display.
#include "bordersettings.h"
#include "glimfx.h"

#include <gtest/gtest.h>

#include <cstring>

namespace glimfx {
namespace {

TEST(Bands, IntegerBandsStartHalfAStepIn)
{
    // SoftWipe Right, in phase, first frame, N 10, W 48, a 200-pixel map:
    // field 2's border lies at 12 - 48 = -36 and covers columns 0 to 11.
    std::vector<std::int32_t> levels(200);
    FillBand(levels, {-36, 48, false});
    // h is the level step per column, 1365. The first column of a band is half a step in and
    // column 0 is 36 columns further, so its level is 65535 - 682 - 49140 = 15713; column 11 comes
    // to 698.
    const std::int32_t h = 65535 / 48;
    EXPECT_EQ(levels[0], 65535 - (h >> 1) - h * 36);
    EXPECT_EQ(levels[11], 65535 - (h >> 1) - h * 47);
    EXPECT_EQ(levels[12], kHidden);
    EXPECT_EQ(levels[199], kHidden);

    // With width 1, h is 65535 and its half 32767, so the only border column is 65535 - 32767 =
    // 32768 falling and 32767 rising.
    const struct {
        bool rising;
        std::int32_t before, level, after;
    } single[] = {{false, kFull, 32768, kHidden}, {true, kHidden, 32767, kFull}};
    for (const auto& c : single) {
        std::vector<std::int32_t> one(5);
        FillBand(one, {2, 1, c.rising});
        EXPECT_EQ(one[1], c.before);
        EXPECT_EQ(one[2], c.level) << "a border of width 1";
        EXPECT_EQ(one[3], c.after);
    }
}

TEST(Bands, FieldBandsStepTwiceAsFastOnTheirOwnLines)
{
    std::vector<std::int32_t> levels(20, 7);
    // Lines 0, 2, 4 ... are field 1 here; the band starts at line 5.
    FillBandField(levels, {5, 8, true}, kEffFieldEven, kEffFieldEven, 5);
    const std::int32_t h = 65535 / 8;
    EXPECT_EQ(levels[4], kHidden);
    EXPECT_EQ(levels[6], h >> 1) << "the field's first line in the band takes the start level";
    EXPECT_EQ(levels[8], (h >> 1) + 2 * h);
    EXPECT_EQ(levels[14], kFull);
    EXPECT_EQ(levels[5], 7) << "the other field's lines are left alone";
}

TEST(Bands, SubLineBandsFollowTheExactStart)
{
    std::vector<std::int32_t> levels(16);
    FillBandSubLine(levels, 10 * 65536 + 32768, 4, true);
    EXPECT_EQ(levels[9], kHidden);
    EXPECT_EQ(levels[10], 8192);
    EXPECT_EQ(levels[11], 24576);
    EXPECT_EQ(levels[13], 57344);
    EXPECT_EQ(levels[14], kFull);
    FillBandSubLine(levels, 10 * 65536 + 32768, 4, false);
    EXPECT_EQ(levels[9], kFull);
    EXPECT_EQ(levels[10], 65536 - 8192);
    EXPECT_EQ(levels[13], 8192);
    EXPECT_EQ(levels[14], kHidden);
}

TEST(Bands, VectorWeightsRoundOneLowerOnlyForOddWeightsAtHighLevels)
{
    // 4095 at 40000 is 2499 in the plain form and 2498 in the vector form. An odd weight at a high
    // level does not have to differ: 3 at 65535 is 2 in both.
    const struct {
        WORD weight;
        std::int32_t level;
        int lower; // how much lower the vector form comes out
    } cases[] = {{4095, 40000, 1}, {4095, 20000, 0}, {4096, 40000, 0}, {3, 65535, 0}, {4095, 32768, 0}};
    for (const auto& c : cases) {
        std::vector<WORD> src(11, c.weight), plain(11), vector(11);
        WriteLine(plain.data(), src.data(), 11, c.level, false);
        WriteLine(vector.data(), src.data(), 11, c.level, true);
        EXPECT_EQ(plain[0], (std::uint32_t{c.weight} * c.level) >> 16);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(plain[i] - vector[i], c.lower) << c.weight << " at " << c.level << ", weight " << i;
    }
    std::vector<WORD> src{5, 6, 7}, out(3);
    WriteLine(out.data(), src.data(), 3, kFull, true);
    EXPECT_EQ(out, src);
    WriteLine(out.data(), src.data(), 3, kHidden, true);
    EXPECT_EQ(out, (std::vector<WORD>{0, 0, 0}));
}

TEST(Bands, ThroughSlideWidthsFitTheTitle)
{
    // E 1 takes the longest path: 48 and 48 scale to 0 and 0, raising the in width makes 1 and -1,
    // raising the out width makes -1 and 1, and the final max gives 1 and 1.
    const struct {
        std::int64_t E;
        std::int32_t Wi, Wo, fittedIn, fittedOut;
    } cases[] = {{100, 80, 80, 50, 50}, {10, 1, 256, 1, 8}, {300, 48, 48, 48, 48}, {1, 48, 48, 1, 1}};
    for (const auto& c : cases) {
        std::int32_t wi = c.Wi, wo = c.Wo;
        ThroughWidths(c.E, wi, wo);
        EXPECT_EQ(wi, c.fittedIn) << c.E;
        EXPECT_EQ(wo, c.fittedOut) << c.E;
    }
}

TEST(BorderSettings, DecidesWhatTheDialogWrites)
{
    // The low 16 bits of 0x10030 are 0x30, which is 48, and those of -65535 are 1. In the third
    // case 300 and 0 are refused one after the other, so 77 stays.
    struct Case {
        const char* what;
        std::int32_t stored;
        std::vector<const char*> typed;
        std::int32_t position;
    } const cases[] = {
        {"the low 16 bits of the stored width", 0x10030, {}, 48},
        {"a number typed", 48, {"120"}, 120},
        {"out of range keeps the last", 48, {"77", "300", "0"}, 77},
        {"a sign and the low 16 bits", 48, {"-65535"}, 1},
        {"the first line only", 48, {"7\r\n99"}, 7},
    };
    for (const Case& c : cases) {
        BorderSettings settings(c.stored, 3);
        settings.EditChanged("200"); // before the dialog is open: ignored
        settings.Opened();
        for (const char* text : c.typed)
            settings.EditChanged(text);
        EXPECT_EQ(settings.position(), c.position) << c.what;
        EXPECT_TRUE(settings.inside());
    }
    BorderSettings settings(0, 0);
    WipeParams wipe{12, 0, 0};
    EXPECT_EQ(settings.Accept(wipe), 0) << "a width of 0 is not stored";
    EXPECT_EQ(wipe.borderWidth, 0);
    // The width is still 0, so the block keeps its 5, yet Accept stores the cleared inside flag
    // and returns 1.
    SlideParams slide{16, 5, 1, 0};
    settings.SetInside(false);
    EXPECT_EQ(settings.Accept(slide), 1);
    EXPECT_EQ(slide.borderWidth, 5);
    EXPECT_EQ(slide.insideBorder, 0u);
    settings.Opened();
    settings.EditChanged("64");
    settings.SetInside(true);
    EXPECT_EQ(settings.Accept(wipe), 1);
    EXPECT_EQ(wipe.borderWidth, 64);
    EXPECT_EQ(settings.Accept(slide), 1);
    EXPECT_EQ(slide.insideBorder, 1u);
}

} // namespace
} // namespace glimfx

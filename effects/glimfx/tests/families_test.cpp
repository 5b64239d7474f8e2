// What each SFX family shows on a frame, through the effects' own callbacks:
// a soft wipe covers exactly up to its border, a soft slide shows its band
// where the travel puts it, the laser repeats the revealed edge to the
// border, the blur spreads no further than its margin, and a through-slide
// never rests at its place.
#include "fxtest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fxtest::Frame;
using Block = std::vector<std::uint32_t>;

enum : unsigned { kLaserRight = 1, kSoftWipeRight = 5, kSoftSlideRight = 9, kBlurDissolve = 12 };

EffectCallback Sfx(unsigned index)
{
    static const EffectsEntry entry = fxtest::PluginEntry("glimfx.dll");
    return entry ? entry(index) : nullptr;
}

struct Scene {
    fxtest::Title title{100, 40};
    Frame frame;
    Block inBlock, outBlock;
    EffectContext c;

    Scene(bool yuva, int left, int top, int length, int in, int out, Block block)
        : inBlock(block), outBlock(block)
    {
        c = fxtest::Context(frame, title, yuva, left, top);
        c.titleLength = length;
        c.inDuration = in;
        c.outDuration = out;
        c.inParams = inBlock.empty() ? nullptr : inBlock.data();
        c.outParams = outBlock.empty() ? nullptr : outBlock.data();
    }

    // Frame f of the in phase: begin, the drawing selectors, end.
    void DrawIn(unsigned effect, int f)
    {
        c.currentFrame = f;
        const EffectCallback callback = Sfx(effect);
        callback(kEffInBegin, &c);
        if (c.titleKind == kEffTitleYuva) {
            callback(kEffInOdd, &c);
            callback(kEffInEven, &c);
        } else {
            callback(kEffInFrame, &c);
        }
        callback(kEffInEnd, &c);
    }
};

// Columns of line y whose luma differs between two frames.
std::vector<int> Changed(const Frame& a, const Frame& b, int y)
{
    std::vector<int> columns;
    for (int x = 0; x < fxtest::kWidth; ++x)
        if (a.Luma(x, y) != b.Luma(x, y))
            columns.push_back(x);
    return columns;
}

TEST(Families, SoftWipeCoversUpToItsBorder)
{
    // N 10, W 48, E 100: D 148; frame 5 puts field 2's edge at 81 and
    // field 1's at 88, full weight 48 columns behind it.
    const Frame background;
    for (bool yuva : {false, true}) {
        SCOPED_TRACE(yuva ? "field-wise" : "whole frame");
        Scene s(yuva, 300, 100, 30, 10, 10, {12, 48, 0});
        s.DrawIn(kSoftWipeRight, 5);
        const Frame plain = fxtest::PlainTitle(s.title, yuva, 300, 100);
        for (const auto& [field, edge] : {std::pair{kEffFieldOdd, 81}, std::pair{kEffFieldEven, 88}}) {
            EXPECT_TRUE(fxtest::SameLines(s.frame, plain, field, 300, 100, 300 + edge - 48, 140));
            EXPECT_TRUE(fxtest::SameLines(s.frame, background, field, 300 + edge, 0, 720, 480));
            EXPECT_FALSE(fxtest::SameLines(s.frame, plain, field, 300 + edge - 48, 100, 300 + edge, 140));
        }
    }
}

TEST(Families, SoftSlideShowsItsBandWhereTheTravelPutsIt)
{
    // N 5, W 48, E 100, k 0: field 2 travels 14.8 of 148; the band is the
    // map's columns 86 to 99, the title at titleLeft - 148 + 14.8 without the
    // inside flag and at titleLeft - 100 + 14.8 with it.
    const Frame background;
    for (const auto& [inside, first, last] : {std::tuple{0u, 352, 367}, std::tuple{1u, 400, 415}}) {
        SCOPED_TRACE(inside ? "inside" : "outside");
        Scene s(false, 400, 100, 20, 5, 5, {16, 48, inside, 0});
        s.DrawIn(kSoftSlideRight, 0);
        const std::vector<int> changed = Changed(s.frame, background, 101);
        ASSERT_FALSE(changed.empty());
        EXPECT_GE(changed.front(), first);
        EXPECT_LE(changed.back(), last);
    }
}

TEST(Families, LaserRepeatsTheRevealedEdgeToTheBorder)
{
    // N 4, a 100-pixel title 200 pixels from the right border: field 2
    // reveals 12 columns, field 1 25 (whole frame) or 26 (field-wise, even).
    for (bool yuva : {false, true}) {
        SCOPED_TRACE(yuva ? "field-wise" : "whole frame");
        Scene s(yuva, 520, 100, 20, 4, 4, {});
        s.DrawIn(kLaserRight, 0);
        const Frame plain = fxtest::PlainTitle(s.title, yuva, 520, 100);
        for (const auto& [line, revealed] : {std::pair{101, 12}, std::pair{102, yuva ? 26 : 25}}) {
            for (int x = 520; x < 520 + revealed; ++x)
                EXPECT_EQ(s.frame.Luma(x, line), plain.Luma(x, line)) << x << "," << line;
            for (int x = 520 + revealed; x < 720; ++x)
                EXPECT_EQ(s.frame.Luma(x, line), plain.Luma(520 + revealed - 1, line)) << x << "," << line;
        }
    }
}

TEST(Families, BlurSpreadsNoFurtherThanItsMargin)
{
    // N 8: field 2 of frame 0 is blurred with radius 35 and margin 36.
    const Frame background;
    Scene s(true, 300, 100, 30, 8, 8, {16, 40, 0, 0});
    s.DrawIn(kBlurDissolve, 0);
    bool outside = false;
    for (int y = 1; y < 480; y += 2) {
        for (int x : Changed(s.frame, background, y)) {
            EXPECT_TRUE(x >= 300 - 36 && x < 400 + 36 && y >= 100 - 36 && y < 140 + 36) << x << "," << y;
            outside = outside || x < 300 || x >= 400 || y < 100 || y >= 140;
        }
    }
    EXPECT_TRUE(outside) << "the blur reaches beyond the title";
}

TEST(Families, ThroughSlideNeverRestsAtItsPlace)
{
    const Frame background;
    const struct {
        const char* what;
        Block in, out;
        bool rests;
    } cases[] = {{"both bands inside", {16, 30, 1, 0}, {16, 20, 1, 0}, false},
                 {"the out band outside", {16, 30, 1, 0}, {16, 20, 0, 0}, true}};
    for (const auto& c : cases) {
        for (bool yuva : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (yuva ? ", field-wise" : ", whole frame"));
            Scene s(yuva, 300, 100, 16, 8, 8, {});
            s.inBlock = c.in;
            s.outBlock = c.out;
            s.c.inParams = s.inBlock.data();
            s.c.outParams = s.outBlock.data();
            s.c.inEffectId = s.c.outEffectId = 7;
            s.DrawIn(kSoftSlideRight, 7);
            const Frame plain = fxtest::PlainTitle(s.title, yuva, 300, 100);
            EXPECT_EQ(fxtest::SameLines(s.frame, plain, kEffFieldEven), c.rests);
        }
    }
}

} // namespace

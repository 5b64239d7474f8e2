#include "fxhost.h"

#include "zrraster.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kWidth = 720;
constexpr int kLines = 480;

struct Fixture {
    Fixture()
    {
        for (int i = 0; i < kWidth * kLines; ++i) {
            frame[2 * i] = 16;
            frame[2 * i + 1] = 128;
        }
        element = ElementFullAlloc(4, 2);
        MyBmpSetPower(element->power, 0, 0, 4, 2, 4096, 0, 0);
        SetSolidColor(element->colour, RGB(255, 255, 255));
        element->x = 1;
        element->y = 2;
        context.titleLength = 10;
        context.frameWidth = kWidth;
        context.frameHeight = kLines;
        context.frameStride = 2 * kWidth;
        context.framePixels = frame.data();
        context.titleLeft = 100;
        context.titleTop = 50;
        context.title = element;
    }
    ~Fixture() { ElementFree(element); }

    int Luma(int x, int y) const { return frame[y * 2 * kWidth + 2 * x]; }
    int LitPixels() const
    {
        int n = 0;
        for (int i = 0; i < kWidth * kLines; ++i)
            n += frame[2 * i] != 16;
        return n;
    }

    std::vector<BYTE> frame = std::vector<BYTE>(2 * kWidth * kLines);
    RasterElement* element;
    EffectContext context;
};

} // namespace

TEST(FxHost, KnowsNoEffectYet)
{
    for (const char* name : {"Laser Left", "SoftSlide Up", "Dissolve", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(EffGetParamSize(name), 0u) << (name ? name : "(null)");
}

TEST(FxHost, DrawsTheElementAtTheTitleOriginOnEveryFrame)
{
    Fixture f;
    ASSERT_TRUE(EffCalculateBegin(&f.context));
    for (int frame : {0, 5, 9}) {
        f.context.currentFrame = frame;
        EXPECT_TRUE(EffCalculate(&f.context));
    }
    EXPECT_TRUE(EffCalculateEnd(&f.context));
    EXPECT_EQ(f.LitPixels(), 8);
    for (int y = 52; y < 54; ++y)
        for (int x = 101; x < 105; ++x)
            EXPECT_EQ(f.Luma(x, y), 235) << x << "," << y;
}

TEST(FxHost, RefusesRecordsItCannotDraw)
{
    struct Case {
        const char* what;
        void (*spoil)(EffectContext&);
    } const cases[] = {
        {"size", [](EffectContext& c) { c.size = 100; }},
        {"format", [](EffectContext& c) { c.frameFormat = 0x51424752; }},
        {"kind", [](EffectContext& c) { c.titleKind = kEffTitleYuva; }},
        {"no title", [](EffectContext& c) { c.title = nullptr; }},
        {"no frame", [](EffectContext& c) { c.framePixels = nullptr; }},
        {"short stride", [](EffectContext& c) { c.frameStride = kWidth; }},
        {"frame past the title", [](EffectContext& c) { c.currentFrame = 10; }},
        {"negative frame", [](EffectContext& c) { c.currentFrame = -1; }},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.spoil(f.context);
        EXPECT_FALSE(EffCalculate(&f.context)) << c.what;
        EXPECT_EQ(f.LitPixels(), 0) << c.what;
    }
    EXPECT_FALSE(EffCalculateBegin(nullptr));
}

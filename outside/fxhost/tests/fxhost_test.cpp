// The manager's drawing services and its checks of a context, without the
// effect plug-ins: where a title is drawn, on which lines, and what part of it.
#include "fxhost.h"

#include "zrraster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Draws a small white title into a dark frame and checks which pixels changed. Frame and Title
// supply the two sides, and Frame::Lit reduces a drawing to a pixel count and a bounding box. The
// tests cover the drawing services one by one, then a whole begin, draw and end run, and last the
// contexts that must be refused without touching the frame.
constexpr int kWidth = 720;
constexpr int kLines = 480;

struct Frame {
    Frame() : pixels(2 * kWidth * kLines)
    {
        // Luma 16 with neutral chroma is black, and Lit counts whatever differs from that luma.
        for (int i = 0; i < kWidth * kLines; ++i) {
            pixels[2 * i] = 16;
            pixels[2 * i + 1] = 128;
        }
    }
    int Luma(int x, int y) const { return pixels[(y * kWidth + x) * 2]; }
    // The lit pixels' box and count.
    int Lit(int* left = nullptr, int* top = nullptr, int* right = nullptr, int* bottom = nullptr) const
    {
        // Right and bottom are exclusive. With nothing lit the box stays inverted, left at 720 and
        // right at 0.
        int n = 0, l = kWidth, t = kLines, r = 0, b = 0;
        for (int y = 0; y < kLines; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (Luma(x, y) != 16) {
                    ++n;
                    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
                }
        // The four pointers go together: passing left means passing the other three as well.
        if (left)
            *left = l, *top = t, *right = r, *bottom = b;
        return n;
    }
    MyBmp Header(std::int32_t field) { return {kWidth, kLines, 2 * kWidth, 16, pixels.data(), nullptr, FOURCC_YUY2, field}; }
    std::vector<BYTE> pixels;
};

// A white 8 x 4 title, as an element at (1, 2) of its origin and as an image.
struct Title {
    Title()
    {
        element = ElementFullAlloc(8, 4);
        MyBmpSetPower(element->power, 0, 0, 8, 4, 4096, 0, 0);
        SetSolidColor(element->colour, RGB(255, 255, 255));
        element->x = 1;
        element->y = 2;
        image = EffCreateMyYUVA(8, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                // Luma 235 with chroma 128 is video white, so the element and the image should
                // give the same picture.
                image->colour[y * image->stride + 2 * x] = 235;
                image->colour[y * image->stride + 2 * x + 1] = 128;
                // The stride is in bytes and the weights are two bytes each, hence the halving.
                image->alpha[y * image->stride / 2 + x] = 4096;
            }
        image->x = 1;
        image->y = 2;
    }
    ~Title()
    {
        // The title owns both forms, and each goes back through its own free function.
        ElementFree(element);
        EffFreeMyYUVA(image);
    }
    RasterElement* element;
    YuvaImage* image;
};

// The expected result of a drawing, with right and bottom exclusive as in Lit.
struct Box {
    int count, left, top, right, bottom;
};

TEST(FxHost, DrawingServicesPlaceTheTitleAndKeepToTheirField)
{
    Title t;
    struct Case {
        const char* what;
        void (*draw)(Frame&, const Title&);
        Box lit;
    } const cases[] = {
        {"element, whole frame",
         [](Frame& f, const Title& t) {
             // The title's own (1, 2) is added to the position: 100 + 1 = 101 and 50 + 2 = 52, and
             // 8 x 4 gives 32 pixels.
             EffTextCalculate(t.element, f.pixels.data(), 2 * kWidth, kWidth, kLines, 100, 1, 50, 1, 4096, 0);
         },
         {32, 101, 52, 109, 56}},
        {"element, odd lines",
         [](Frame& f, const Title& t) {
             EffTextCalculate(t.element, f.pixels.data(), 2 * kWidth, kWidth, kLines, 100, 1, 50, 1, 4096, kEffFieldOdd);
         },
         {16, 101, 53, 109, 56}},
        {"element, slid by whole pixels",
         [](Frame& f, const Title& t) {
             MyBmp h = f.Header(0);
             EffSlideCalculate(&h, t.element, 200 << 16, 10 << 16, 4096);
         },
         {32, 201, 12, 209, 16}},
        {"element, half a pixel on",
         [](Frame& f, const Title& t) {
             MyBmp h = f.Header(0);
             // Half a pixel spreads the 8 columns over 9, and 9 x 4 gives 36 pixels.
             EffSlideCalculate(&h, t.element, (200 << 16) + 32768, 10 << 16, 4096);
         },
         {36, 201, 12, 210, 16}},
        {"element, its right half",
         [](Frame& f, const Title& t) {
             MyBmp h = f.Header(kEffFieldEven);
             EffWipeCalculate(&h, t.element, 0, 0, 4 << 16, 0, 8 << 16, 4 << 16, 4096);
         },
         {8, 5, 2, 9, 5}},
        {"image, even lines",
         [](Frame& f, const Title& t) {
             EffTextCalculateField(t.image, f.pixels.data(), 2 * kWidth, kWidth, kLines, 100, 1, 50, 1, 4096,
                                   kEffFieldEven);
         },
         {16, 101, 52, 109, 55}},
        {"image, slid off the left edge",
         [](Frame& f, const Title& t) {
             MyBmp h = f.Header(0);
             // The image starts at column -5 + 1 = -4, so only its last four columns reach the
             // frame.
             EffSlideCalculateField(&h, t.image, -5 << 16, 0, 4096);
         },
         {16, 0, 2, 4, 6}},
        {"image, clipped to a rectangle",
         [](Frame& f, const Title& t) {
             MyBmp h = f.Header(0);
             EffSlideCalculateClipField(&h, t.image, 100 << 16, 50 << 16, 4096, 103, 0, 105, 54);
         },
         {4, 103, 52, 105, 54}},
        {"image, a wiped part",
         [](Frame& f, const Title& t) {
             MyBmp h = f.Header(kEffFieldOdd);
             EffWipeCalculateField(&h, t.image, 100, 50, 0, 0, 104, 480, 4096);
         },
         {6, 101, 53, 104, 56}},
        {"image column repeated",
         [](Frame& f, const Title& t) {
             MyBmp h = f.Header(0);
             // Column 7 is the image's last, repeated 10 times over 3 lines. The box starts at
             // exactly (300, 20) because the image's own position is not used.
             EffLinesCopyFieldH(&h, t.image, 10, 3, 300, 20, 7, 0, 4096);
         },
         {30, 300, 20, 310, 23}},
        {"image row pair repeated",
         [](Frame& f, const Title& t) {
             MyBmp h = f.Header(kEffFieldOdd);
             EffLinesCopyFieldV(&h, t.image, 4, 6, 300, 20, 0, 2, 4096);
         },
         {12, 300, 21, 304, 26}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh frame, while the title is shared and must come through a drawing
        // unchanged.
        Frame f;
        c.draw(f, t);
        Box box{};
        box.count = f.Lit(&box.left, &box.top, &box.right, &box.bottom);
        EXPECT_EQ(box.count, c.lit.count) << c.what;
        EXPECT_EQ(box.left, c.lit.left) << c.what;
        EXPECT_EQ(box.top, c.lit.top) << c.what;
        EXPECT_EQ(box.right, c.lit.right) << c.what;
        EXPECT_EQ(box.bottom, c.lit.bottom) << c.what;
    }
}

TEST(FxHost, TitlesWithoutEffectsAreDrawnStillOnEveryFrame)
{
    Title t;
    for (bool yuva : {false, true}) {
        Frame f;
        EffectContext c;
        c.titleLength = 10;
        c.inDuration = 3;
        c.outDuration = 3;
        c.frameWidth = kWidth;
        c.frameHeight = kLines;
        c.frameStride = 2 * kWidth;
        c.framePixels = f.pixels.data();
        c.titleLeft = 100;
        c.titleTop = 50;
        c.titleKind = yuva ? kEffTitleYuva : kEffTitleElement;
        c.title = yuva ? static_cast<void*>(t.image) : static_cast<void*>(t.element);
        ASSERT_TRUE(EffCalculateBegin(&c));
        // With a length of 10 and durations of 3, these frames fall in the in phase, between the
        // phases, and in the out phase, which starts at 10 - 3 = 7.
        for (int frame : {0, 5, 9}) {
            c.currentFrame = frame;
            if (yuva) {
                // The two fields fill alternate lines, and only together do they make the 32
                // pixels expected below.
                EXPECT_TRUE(EffCalculateOdd(&c));
                EXPECT_TRUE(EffCalculateEven(&c));
                EXPECT_FALSE(EffCalculate(&c)) << "a whole frame needs an element";
            } else {
                EXPECT_TRUE(EffCalculate(&c));
                EXPECT_FALSE(EffCalculateOdd(&c)) << "fields need an image";
            }
        }
        EXPECT_TRUE(EffCalculateEnd(&c));
        // The frame is not cleared between the three drawings. An opaque title replaces the luma,
        // so drawing it again changes nothing.
        EXPECT_EQ(f.Lit(), 32);
        for (int y = 52; y < 56; ++y)
            for (int x = 101; x < 109; ++x)
                EXPECT_EQ(f.Luma(x, y), 235) << x << "," << y;
    }
}

TEST(FxHost, RefusesRecordsItCannotDraw)
{
    Title t;
    struct Case {
        const char* what;
        void (*spoil)(EffectContext&);
    } const cases[] = {
        {"size", [](EffectContext& c) { c.size = 100; }},
        {"format", [](EffectContext& c) { c.frameFormat = 0x51424752; }},
        {"kind", [](EffectContext& c) { c.titleKind = 0x12345678; }},
        {"no title", [](EffectContext& c) { c.title = nullptr; }},
        {"no frame", [](EffectContext& c) { c.framePixels = nullptr; }},
        {"short stride", [](EffectContext& c) { c.frameStride = kWidth; }},
        {"frame past the title", [](EffectContext& c) { c.currentFrame = 10; }},
        {"negative frame", [](EffectContext& c) { c.currentFrame = -1; }},
    };
    // Each case spoils one field of a newly filled context, so a refusal points to that field's
    // check. With a length of 10, frame 10 is the first one past the end.
    for (const Case& c : cases) {
        Frame f;
        EffectContext context;
        context.titleLength = 10;
        context.frameWidth = kWidth;
        context.frameHeight = kLines;
        context.frameStride = 2 * kWidth;
        context.framePixels = f.pixels.data();
        context.title = t.element;
        c.spoil(context);
        EXPECT_FALSE(EffCalculate(&context)) << c.what;
        // A refusal has to come before any pixel is written.
        EXPECT_EQ(f.Lit(), 0) << c.what;
    }
    EXPECT_FALSE(EffCalculateBegin(nullptr));
    EXPECT_EQ(EffCreateMyYUVA(0, 5), nullptr);
}

} // namespace

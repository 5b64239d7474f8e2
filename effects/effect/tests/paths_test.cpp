// The basic effects' arithmetic, through their own callbacks: muldiv16, the
// dissolve's opacities, the slides' paths in 16.16, the wipes' visible spans
// with their soft edge pixels, and the slides' duration rule.
#include "fxkit.h"
#include "fxtest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fxtest::Frame;

// The left edge is 100 and the width 100, so a slide that starts beyond the left frame edge
// travels 200 pixels; from above it travels 120 + 40 = 160.
constexpr int kLeft = 100, kTop = 120, kWt = 100, kHt = 40;

// The plug-in's entry is looked up once, on the first call, and kept for every later test; a
// failed lookup gives null for each index.
EffectCallback Effect(unsigned index)
{
    static const EffectsEntry entry = fxtest::PluginEntry("effect.dll");
    return entry ? entry(index) : nullptr;
}

// The row 100 * 1 / 6 tells the scale apart: 16 remainder 4, and 4 * 65537 / 6 truncates to 43691,
// where a scale of 65536 would give 43690. The last row pins the zero divisor to 0 instead of a
// division fault.
TEST(Paths, Muldiv16KeepsTheRemainderScaledBy65537)
{
    const struct {
        std::int64_t a, b, n, result;
    } cases[] = {{620, 1, 60, 10 * 65536 + 21845},
                 {620, 60, 60, 620 * 65536},
                 {100, 1, 6, 16 * 65536 + 43691},
                 {70000, 1, 1, std::int64_t{70000} * 65536}, // no longer wraps at 65536
                 {5, 1, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(fxkit::muldiv16(c.a, c.b, c.n), c.result) << c.a << " " << c.b << " " << c.n;
}

// One field drawn by the effect over the background.
struct FieldCase {
    const char* what;
    unsigned index;
    unsigned selector;
    // Title length, in and out durations and current frame, all in frames; the frame counts from
    // the title's start, so with length 20 and out 5 the out phase begins at frame 15.
    int length, in, out, frame;
    // The expected picture: the title drawn with a reference service.
    void (*expect)(MyBmp& frame, const YuvaImage* title);
};

// Draws one field twice, through the effect's callback into one frame and through the case's
// reference call into another, then compares all the pixels. Anything painted outside the expected
// area therefore fails as well, and an empty expect function means that the background must stay
// untouched.
void Check(const FieldCase& c)
{
    SCOPED_TRACE(c.what);
    fxtest::Title title(kWt, kHt);
    Frame drawn, expected;
    EffectContext context = fxtest::Context(drawn, title, true, kLeft, kTop);
    context.titleLength = c.length;
    context.inDuration = c.in;
    context.outDuration = c.out;
    context.currentFrame = c.frame;
    ASSERT_EQ(Effect(c.index)(c.selector, &context), 1);
    // The reference must paint the same field as the selector, or the two pictures would differ in
    // every line drawn.
    const std::int32_t field = c.selector == kEffInOdd || c.selector == kEffOutOdd ? kEffFieldOdd : kEffFieldEven;
    MyBmp header{fxtest::kWidth, fxtest::kLines, 2 * fxtest::kWidth, 16, expected.pixels.data(), nullptr,
                 FOURCC_YUY2, field};
    c.expect(header, title.image);
    EXPECT_TRUE(drawn.pixels == expected.pixels);
}

void At(MyBmp& f, const YuvaImage* t, int x, int y, int opacity)
{
    EffTextCalculateField(t, f.pixels, f.stride, f.width, f.height, x, 1, y, 1, opacity, f.fieldMode);
}

// The title stays at kLeft, kTop and only the visible rectangle changes, which is what sets a wipe
// apart from a slide.
void Span(MyBmp& f, const YuvaImage* t, int left, int top, int right, int bottom, int opacity = 4096)
{
    EffWipeCalculateField(&f, t, kLeft, kTop, left, top, right, bottom, opacity);
}

// The expected opacities out are 4096 less the truncated share already gone. Frame 7 of 10 with 3
// out frames is k = 0, so field 2 is step 1 of 6: 4096 - 682 = 3414. Step 2 gives 4096 - 1365 =
// 2731 and step 5 gives 4096 - 3413 = 683.
TEST(Paths, CutAndDissolveDrawTheTitleWithTheirOpacity)
{
    const FieldCase cases[] = {
        {"Cut", 0, kEffInOdd, 10, 4, 4, 2, [](MyBmp& f, const YuvaImage* t) { At(f, t, kLeft, kTop, 4096); }},
        {"Cut after its phase", 0, kEffInOdd, 10, 4, 4, 4, [](MyBmp&, const YuvaImage*) {}},
        {"Dissolve, one frame, field 2", 1, kEffInOdd, 10, 1, 1, 0,
         [](MyBmp& f, const YuvaImage* t) { At(f, t, kLeft, kTop, 2048); }},
        {"Dissolve, one frame, field 1", 1, kEffInEven, 10, 1, 1, 0,
         [](MyBmp& f, const YuvaImage* t) { At(f, t, kLeft, kTop, 4096); }},
        {"Dissolve out, frame 7, field 2", 1, kEffOutOdd, 10, 3, 3, 7,
         [](MyBmp& f, const YuvaImage* t) { At(f, t, kLeft, kTop, 3414); }},
        {"Dissolve out, frame 7, field 1", 1, kEffOutEven, 10, 3, 3, 7,
         [](MyBmp& f, const YuvaImage* t) { At(f, t, kLeft, kTop, 2731); }},
        {"Dissolve out, frame 9, field 2", 1, kEffOutOdd, 10, 3, 3, 9,
         [](MyBmp& f, const YuvaImage* t) { At(f, t, kLeft, kTop, 683); }},
        {"Dissolve out, last field", 1, kEffOutEven, 10, 3, 3, 9, [](MyBmp&, const YuvaImage*) {}},
    };
    for (const FieldCase& c : cases)
        Check(c);
}

// In, the title starts a full travel away and gains one step per field: 100 - 200 + 20 = -80, then
// -60. Out, it leaves from its place: frame 16 of 20 is step 3, so 100 - 60 = 40. The vertical
// cases cover 160 pixels in 8 steps, again 20 a step.
TEST(Paths, SlidesMoveTheTitleByTheTravel)
{
    // D = 200 pixels over 10 field steps: 20 pixels a step.
    const FieldCase cases[] = {
        {"Slide Right A, in, step 1", 3, kEffInOdd, 20, 5, 5, 0,
         [](MyBmp& f, const YuvaImage* t) { At(f, t, -80, kTop, 4096); }},
        {"Slide Right A, in, step 2", 3, kEffInEven, 20, 5, 5, 0,
         [](MyBmp& f, const YuvaImage* t) { At(f, t, -60, kTop, 4096); }},
        {"Slide Left A, out, step 3", 2, kEffOutOdd, 20, 5, 5, 16,
         [](MyBmp& f, const YuvaImage* t) { At(f, t, 40, kTop, 4096); }},
        {"Slide Down A, in, step 1 of 8", 5, kEffInOdd, 20, 4, 4, 0,
         [](MyBmp& f, const YuvaImage* t) { At(f, t, kLeft, -20, 4096); }},
        {"Slide Up A, out, step 4 of 8", 4, kEffOutEven, 20, 4, 4, 17,
         [](MyBmp& f, const YuvaImage* t) { At(f, t, kLeft, 40, 4096); }},
        {"Dissolve Slide Right A, in, step 2", 11, kEffInEven, 20, 5, 5, 0,
         [](MyBmp& f, const YuvaImage* t) { At(f, t, -60, kTop, 819); }},
        {"Slide Right B, in, step 1", 7, kEffInOdd, 20, 5, 5, 0,
         [](MyBmp& f, const YuvaImage* t) {
             // The B slides travel only the title's own size and are clipped to its rectangle: 100
             // pixels in 10 steps puts step 1 at 100 - 100 + 10, which is kLeft - 90. The position
             // is 16.16, the clip whole pixels.
             EffSlideCalculateClipField(&f, t, (kLeft - 90) * 65536, kTop * 65536, 4096, kLeft, kTop, kLeft + kWt,
                                        kTop + kHt);
         }},
        {"Slide Up B, out, step 4", 8, kEffOutEven, 20, 4, 4, 17,
         [](MyBmp& f, const YuvaImage* t) {
             // Half of the 40 lines are gone at step 4 of 8, hence 20 up.
             EffSlideCalculateClipField(&f, t, kLeft * 65536, (kTop - 20) * 65536, 4096, kLeft, kTop, kLeft + kWt,
                                        kTop + kHt);
         }},
    };
    for (const FieldCase& c : cases)
        Check(c);
}

TEST(Paths, WipesShowWholePixelsAndOneSoftEdge)
{
    const FieldCase cases[] = {
        {"Wipe Right, in, first field of 6", 15, kEffInOdd, 20, 3, 3, 0,
         [](MyBmp& f, const YuvaImage* t) {
             // 100 * 1 / 6 is 16 whole columns and a fraction of 43691, which gives the edge
             // column the opacity 43691 / 16 = 2730.
             Span(f, t, kLeft, kTop, kLeft + 16, kTop + kHt);
             Span(f, t, kLeft + 16, kTop, kLeft + 17, kTop + kHt, 2730);
         }},
        {"Wipe Left, in, last field", 14, kEffInEven, 20, 3, 3, 2,
         [](MyBmp& f, const YuvaImage* t) { Span(f, t, kLeft, kTop, kLeft + kWt, kTop + kHt); }},
        {"Wipe Vertical to Center, in, first field of 4", 20, kEffInOdd, 20, 2, 2, 0,
         [](MyBmp& f, const YuvaImage* t) {
             // A two-sided wipe moves each edge over half the size: 40 * 1 / 8 is exactly 5 lines,
             // so the fraction is zero and no soft line is drawn.
             Span(f, t, kLeft, kTop, kLeft + kWt, kTop + 5);
             Span(f, t, kLeft, kTop + kHt - 5, kLeft + kWt, kTop + kHt);
         }},
        {"Wipe Horizontal to Outside, out, step 3 of 12", 19, kEffOutOdd, 20, 3, 3, 18,
         [](MyBmp& f, const YuvaImage* t) {
             // b = 100 * 3 / 12 = 25: hidden from the centre 25 each way.
             Span(f, t, kLeft, kTop, kLeft + 25, kTop + kHt);
             Span(f, t, kLeft + 75, kTop, kLeft + kWt, kTop + kHt);
         }},
        {"Wipe Down, out, last field", 17, kEffOutEven, 20, 3, 3, 19, [](MyBmp&, const YuvaImage*) {}},
    };
    for (const FieldCase& c : cases)
        Check(c);
}

// The answer is 1 exactly in the rows where a duration changes. With 620 pixels, 30 frames would
// need 20.7 pixels a frame; at 24 a frame, 12 a field, the travel takes 25.8 frames, hence 26.
// Shortening the out phase from 30 to 25 also takes 5 frames off the title's length, while a
// shorter in phase leaves the length alone.
TEST(Paths, SlidesFitTheirDurationToWholeEvenSteps)
{
    const struct {
        const char* what;
        unsigned index, selector;
        int left, top, duration;
        int answer, inAfter, outAfter, lengthAfter;
    } cases[] = {
        {"Slide Left A, 620 pixels", 2, kEffInAdjust, 100, 0, 30, 1, 26, 30, 100},
        {"Slide Left A, 720 pixels fit", 2, kEffInAdjust, 0, 0, 30, 0, 30, 30, 100},
        {"Slide Left A, under 3 pixels a frame", 2, kEffInAdjust, 631, 0, 30, 0, 30, 30, 100},
        {"Slide Down A, out, 100 pixels", 5, kEffOutAdjust, 0, 380, 30, 1, 30, 25, 95},
        {"Slide Left A, one frame", 2, kEffInAdjust, 100, 0, 1, 0, 1, 30, 100},
        {"Slide Right B", 7, kEffInAdjust, 100, 0, 30, 0, 30, 30, 100},
        {"Wipe Left", 14, kEffInAdjust, 100, 0, 30, 0, 30, 30, 100},
        {"Cut", 0, kEffOutAdjust, 100, 0, 30, 0, 30, 30, 100},
    };
    fxtest::Title title(60, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Frame frame;
        EffectContext context = fxtest::Context(frame, title, false, c.left, c.top);
        context.titleLength = 100;
        // Only the phase being asked about gets the row's duration; the other holds 30, so a
        // change to the wrong phase shows up.
        context.inDuration = c.selector == kEffInAdjust ? c.duration : 30;
        context.outDuration = c.selector == kEffOutAdjust ? c.duration : 30;
        EXPECT_EQ(Effect(c.index)(c.selector, &context), c.answer);
        EXPECT_EQ(context.inDuration, c.inAfter);
        EXPECT_EQ(context.outDuration, c.outAfter);
        EXPECT_EQ(context.titleLength, c.lengthAfter);
    }
}

// Asking for the parameters still answers 1, but the caller's block must come back unchanged.
TEST(Paths, TheBasicEffectsHaveNoBlockAndNoDialog)
{
    std::vector<std::uint32_t> block{16, 1, 2, 3};
    for (unsigned i = 0; i < 22; ++i) {
        EXPECT_EQ(Effect(i)(kEffParamSize, nullptr), 0);
        EXPECT_EQ(Effect(i)(kEffHasSetup, nullptr), 0);
        EXPECT_EQ(Effect(i)(kEffGetParams, block.data()), 1);
        EXPECT_EQ(block, (std::vector<std::uint32_t>{16, 1, 2, 3}));
    }
}

} // namespace

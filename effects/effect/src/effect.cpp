// The basic effects library behind `Effects`: the table of the 22 effects and
// the selectors they answer alike. It keeps no state but the description
// buffers; begin and end do nothing, so frames may come in any order.
#include "effectlib.h"

#include "platform/module.h"

namespace effectlib {
namespace {

// What differs between the effects: the texts they answer with and the function that draws one
// field.
struct EffectInfo {
    fxkit::Texts texts;
    FieldDrawer draw;
};

// A row's position is the effect's index, and the drawing code computes with it: slides take their
// direction from (index - 2) % 4, 6 to 9 are the "B" slides, and 10 and above fade. "Slide Up B"
// is 8, which gives 2, up. A row inserted or moved would change what the others draw.
constexpr EffectInfo kEffects[] = {
    {{"Cut", "Cut/Mix", "カットイン/カットアウトします"}, DrawCutMix},
    {{"Dissolve", "Cut/Mix", "ディゾルブします"}, DrawCutMix},
    {{"Slide Left A", "Slide", "画面右外から左に向かってスライドします"}, DrawSlide},
    {{"Slide Right A", "Slide", "画面左外から右に向かってスライドします"}, DrawSlide},
    {{"Slide Up A", "Slide", "画面下外から上に向かってスライドします"}, DrawSlide},
    {{"Slide Down A", "Slide", "画面上外から下に向かってスライドします"}, DrawSlide},
    {{"Slide Left B", "Slide/Wipe", "右から左に矩形内でスライドします"}, DrawSlide},
    {{"Slide Right B", "Slide/Wipe", "左から右に矩形内でスライドします"}, DrawSlide},
    {{"Slide Up B", "Slide/Wipe", "下から上に矩形内でスライドします"}, DrawSlide},
    {{"Slide Down B", "Slide/Wipe", "上から下に矩形内でスライドします"}, DrawSlide},
    {{"Dissolve Slide Left A ", "Slide", "画面右外から左に向かってディゾルブしながらスライドします"}, DrawSlide},
    {{"Dissolve Slide Right A", "Slide", "画面左外から右に向かってディゾルブしながらスライドします"}, DrawSlide},
    {{"Dissolve Slide Up A", "Slide", "画面下外から上に向かってディゾルブしながらスライドします"}, DrawSlide},
    {{"Dissolve Slide Down A", "Slide", "画面上外から下に向かってディゾルブしながらスライドします"}, DrawSlide},
    {{"Wipe Left", "Wipe", "右から左にワイプします"}, DrawWipe},
    {{"Wipe Right", "Wipe", "左から右にワイプします"}, DrawWipe},
    {{"Wipe Up", "Wipe", "下から上にワイプします"}, DrawWipe},
    {{"Wipe Down", "Wipe", "上から下にワイプします"}, DrawWipe},
    {{"Wipe Horizontal to Center", "Wipe", "左右から中央にワイプします"}, DrawWipe},
    {{"Wipe Horizontal to Outside", "Wipe", "中央から左右にワイプします"}, DrawWipe},
    {{"Wipe Vertical to Center", "Wipe", "上下から中央にワイプします"}, DrawWipe},
    {{"Wipe Vertical to Outside", "Wipe", "中央から上下にワイプします"}, DrawWipe},
};
constexpr int kCount = static_cast<int>(std::size(kEffects));
// The four "A" slides without a dissolve and "Slide Left B", both ends included.
constexpr int kFirstAdjusting = 2, kLastAdjusting = 6;

// One buffer per effect, so that one effect's description does not overwrite another's.
char descriptions[kCount][256];

// Answers 1 even when nothing is drawn.
int Draw(int index, const fxkit::Drawing& d, const EffectContext* c)
{
    fxkit::Phase p;
    // The order matters: the context is followed only once TitleFits has accepted it.
    if (!fxkit::TitleFits(c, d) || !fxkit::PhaseOf(*c, d.in, p))
        return 1;
    const Title t = TitleOf(*c);
    // Also catches an element without a power map, for which TitleOf gives the size 0 by 0.
    if (t.width <= 0 || t.height <= 0)
        return 1;
    // A drawer does one field per call, so a whole frame takes two, and each field gets its own
    // step of the movement.
    if (d.whole) {
        kEffects[index].draw(index, *c, t, p, kEffFieldOdd);
        kEffects[index].draw(index, *c, t, p, kEffFieldEven);
    } else {
        kEffects[index].draw(index, *c, t, p, d.field);
    }
    return 1;
}

int Answer(int index, unsigned selector, void* argument)
{
    // A negative result means the selector does not ask for a text and is still to be handled.
    const int text = fxkit::AnswerText(selector, argument, kEffects[index].texts, descriptions[index]);
    if (text >= 0)
        return text;
    fxkit::Drawing drawing;
    if (fxkit::DrawingOf(selector, drawing))
        return Draw(index, drawing, static_cast<const EffectContext*>(argument));
    switch (selector) {
    case kEffQuery:
        return kEffQueryAnswer;
    case kEffGetParams:
    case kEffSetParams:
    case kEffInBegin:
    case kEffInEnd:
    case kEffOutBegin:
    case kEffOutEnd:
        return 1;
    case kEffInAdjust:
    case kEffOutAdjust:
        // AdjustDuration follows the context without testing it, so null is turned away here.
        if (index < kFirstAdjusting || index > kLastAdjusting || !argument)
            return 0;
        // With a duration of 10 and a distance of 100, 5 pixels per field are rounded up to 6, and
        // the duration becomes 9.
        return AdjustDuration(index, *static_cast<EffectContext*>(argument), selector == kEffInAdjust);
    default:
        return 0;
    }
}

// One callback for each row, made at compile time and bound to its index.
constexpr auto kCallbacks = fxkit::MakeCallbacks<Answer>(std::make_index_sequence<kCount>());

} // namespace

// Sets just one of the two pointers, by which the drawers choose their routine. The title itself
// must not be null.
Title TitleOf(const EffectContext& c)
{
    if (c.titleKind == kEffTitleYuva) {
        const auto* image = static_cast<const YuvaImage*>(c.title);
        return {nullptr, image, image->width, image->height};
    }
    const auto* element = static_cast<const RasterElement*>(c.title);
    if (!element->power)
        return {element, nullptr, 0, 0};
    return {element, nullptr, element->power->width, element->power->height};
}

std::int32_t AlignedLeft(const EffectContext& c, const Title& t)
{
    // With titleLeft 10 and image x 3 the first column would fall on 13; the result 11 puts it on
    // 14. An even column stays.
    return t.image ? ((c.titleLeft + t.image->x + 1) & ~1) - t.image->x : c.titleLeft;
}

void DrawPlain(const EffectContext& c, const Title& t, std::int32_t opacity, std::int32_t field)
{
    if (t.element)
        EffTextCalculate(t.element, c.framePixels, c.frameStride, c.frameWidth, c.frameHeight, c.titleLeft, 1,
                         c.titleTop, 1, opacity, field);
    else
        EffTextCalculateField(t.image, c.framePixels, c.frameStride, c.frameWidth, c.frameHeight, c.titleLeft, 1,
                              c.titleTop, 1, opacity, field);
}

} // namespace effectlib

extern "C" __attribute__((visibility("default"))) EffectCallback Effects(unsigned index)
{
    // The index is unsigned, so a negative number passed in becomes a huge one and also gets null.
    return index < effectlib::kCallbacks.size() ? effectlib::kCallbacks[index] : nullptr;
}

// Also importable as ordinal 1.
extern "C" __attribute__((visibility("default"))) const KovaOrdinalEntry KovaOrdinalTable[] = {
    {1, reinterpret_cast<FARPROC>(&Effects)},
    {0, nullptr},
};

// The SFX library behind `Effects`: the table of its thirteen effects, the
// selectors they answer alike (texts, parameter blocks, settings) and the
// processor check that picks the vector pixel loops.
#include "glimfx.h"

#include "platform/module.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace glimfx {
namespace {

enum Family { kLaser, kWipe, kSlide, kBlur };

struct EffectInfo {
    fxkit::Texts texts;
    Family family;
    Direction direction;
};

// A row's position is the effect's public index: Effects, current and descriptions all use it, so
// moving a row changes which effect a caller gets. Index 4, for example, is SoftWipe Left. The
// direction in the blur row is not passed on.
constexpr EffectInfo kEffects[] = {
    {{"Laser Left", "SFX", "タイトルの左側にあらわれるレーザー"}, kLaser, kLeft},
    {{"Laser Right", "SFX", "タイトルの右側にあらわれるレーザー"}, kLaser, kRight},
    {{"Laser Up", "SFX", "タイトルの上側にあらわれるレーザー"}, kLaser, kUp},
    {{"Laser Down", "SFX", "タイトルの下側にあらわれるレーザー"}, kLaser, kDown},
    {{"SoftWipe Left", "SFX", "右から左方向へのソフトワイプ"}, kWipe, kLeft},
    {{"SoftWipe Right", "SFX", "左から右方向へのソフトワイプ"}, kWipe, kRight},
    {{"SoftWipe Up", "SFX", "下から上方向へのソフトワイプ"}, kWipe, kUp},
    {{"SoftWipe Down", "SFX", "上から下方向へのソフトワイプ"}, kWipe, kDown},
    {{"SoftSlide Left", "SFX", "右から左方向へのソフトスライド"}, kSlide, kLeft},
    {{"SoftSlide Right", "SFX", "左から右方向へのソフトスライド"}, kSlide, kRight},
    {{"SoftSlide Up", "SFX", "下から上方向へのソフトスライド"}, kSlide, kUp},
    {{"SoftSlide Down", "SFX", "上から下方向へのソフトスライド"}, kSlide, kDown},
    {{"Blur Dissolve", "SFX", "にじみエフェクト"}, kBlur, kLeft},
};
constexpr int kCount = static_cast<int>(std::size(kEffects));

// Indexed by Family, so the order must follow that enum; 0 marks the laser, which has no block.
constexpr std::uint32_t kBlockSize[] = {0, sizeof(WipeParams), sizeof(SlideParams), sizeof(BlurParams)};

// Each effect's current values: the defaults until selector 12 replaces them.
struct Current {
    std::int32_t value = 0; // border width, or the blur radius
    std::uint32_t insideBorder = 0;
};

Current current[kCount];
char descriptions[kCount][256];

bool DetectVector()
{
    return IsMMX() != 0;
}

std::atomic<bool> useVector{DetectVector()};

void InitCurrent()
{
    for (int i = 0; i < kCount; ++i)
        current[i].value = kEffects[i].family == kBlur ? kDefaultRadius : kDefaultBorder;
}

// Stands for the library's process attach.
__attribute__((constructor)) void Attach()
{
    // current is constant-initialized, so no later initializer overwrites the defaults set here,
    // whatever order the library's start-up code runs in.
    InitCurrent();
}

int GetParams(int index, void* block)
{
    const Family family = kEffects[index].family;
    if (family == kLaser)
        return 1;
    if (!block)
        return 0;
    // The blocks share their first two fields, size and value, so one array view serves them all;
    // insideBorder is field 2 of a slide. An untouched wipe gives 12 and 48. The scratch fields
    // are not written, and the caller's block must have room for the fields set here.
    auto* fields = static_cast<std::uint32_t*>(block);
    fields[0] = kBlockSize[family];
    fields[1] = static_cast<std::uint32_t>(current[index].value);
    if (family == kSlide)
        fields[2] = current[index].insideBorder;
    return 1;
}

int SetParams(int index, const void* block)
{
    const Family family = kEffects[index].family;
    if (family == kLaser)
        return 1;
    const auto* fields = static_cast<const std::uint32_t*>(block);
    // Null is tested before the size is read. A larger block is accepted, and a smaller one
    // changes nothing. The values are stored as given, without a range check.
    if (!block || fields[0] < kBlockSize[family])
        return 0;
    current[index].value = static_cast<std::int32_t>(fields[1]);
    if (family == kSlide)
        current[index].insideBorder = fields[2];
    return 1;
}

int Setup(int index, EffectContext* c)
{
    const Family family = kEffects[index].family;
    // The setup needs a current phase, since that decides which block is edited; the laser has
    // nothing to set.
    if (!c || (c->setupPhase != kEffPhaseIn && c->setupPhase != kEffPhaseOut) || family == kLaser)
        return 0;
    void* block = PhaseBlock(*c, c->setupPhase == kEffPhaseIn, kBlockSize[family]);
    if (!block)
        return 0;
    if (family == kWipe)
        return ShowWipeDialog(*c, *static_cast<WipeParams*>(block));
    if (family == kSlide)
        return ShowSlideDialog(*c, *static_cast<SlideParams*>(block));
    // The blur has no dialog: with a usable block it answers 1 without changing anything.
    return 1;
}

int Answer(int index, unsigned selector, void* argument)
{
    const EffectInfo& effect = kEffects[index];
    // Texts go first: a result of 0 or more is the final answer, a negative one sends the selector
    // on to the switch below.
    const int text = fxkit::AnswerText(selector, argument, effect.texts, descriptions[index]);
    if (text >= 0)
        return text;
    switch (selector) {
    case kEffQuery:
        return kEffQueryAnswer;
    case kEffParamSize:
        return static_cast<int>(kBlockSize[effect.family]);
    case kEffGetParams:
        return GetParams(index, argument);
    case kEffSetParams:
        return SetParams(index, argument);
    case kEffHasSetup:
        return effect.family == kWipe || effect.family == kSlide;
    case kEffSetup:
        return Setup(index, static_cast<EffectContext*>(argument));
    default:
        break;
    }
    if (selector < kEffInBegin || selector > kEffOutAdjust)
        return 0;
    switch (effect.family) {
    case kLaser:
        return Laser(effect.direction, selector, argument);
    case kWipe:
        return SoftWipe(effect.direction, selector, argument);
    case kSlide:
        return SoftSlide(effect.direction, selector, argument);
    default:
        return BlurDissolve(selector, argument);
    }
}

// One callback is made per row, so Effects can check its index against the size of this array.
constexpr auto kCallbacks = fxkit::MakeCallbacks<Answer>(std::make_index_sequence<kCount>());

} // namespace

bool UseVector()
{
    return useVector.load(std::memory_order_relaxed);
}

std::int32_t BorderWidth(std::int32_t stored)
{
    // The bands divide by the width, so 0 must not reach them: 0 becomes 1 and 300 becomes 256.
    return std::clamp(stored, 1, 256);
}

void* PhaseBlock(const EffectContext& c, bool in, std::uint32_t size)
{
    void* block = in ? c.inParams : c.outParams;
    return block && *static_cast<const std::uint32_t*>(block) >= size ? block : nullptr;
}

bool PlaceImage(const EffectContext& c, const YuvaImage& image, Placed& placed)
{
    if (image.width <= 0 || image.height <= 0 || image.stride < 2 * image.width)
        return false;
    // The left column is rounded up to even, 5 to 6 and -3 to -2; the sums are 64-bit so that
    // large positions cannot overflow.
    std::int64_t xs = (std::int64_t{c.titleLeft} + image.x + 1) & ~std::int64_t{1};
    std::int64_t ys = std::int64_t{c.titleTop} + image.y;
    // The far edges are taken before xs and ys are moved to 0, or the cut part would be counted as
    // visible. With xs = -10 and a width of 100, xe is 90, cut is 10, colour advances 20 bytes and
    // alpha 10.
    const std::int64_t xe = std::min<std::int64_t>(xs + image.width, c.frameWidth);
    const std::int64_t ye = std::min<std::int64_t>(ys + image.height, c.frameHeight);
    YuvaImage L = image;
    std::int64_t cut = 0;
    if (xs < 0) {
        cut = -xs;
        xs = 0;
    }
    if (ys < 0) {
        L.colour += -ys * image.stride;
        L.alpha += -ys * image.stride / 2;
        ys = 0;
    }
    if (xe <= xs || ye <= ys)
        return false;
    L.colour += cut * 2;
    L.alpha += cut;
    L.x = 0;
    L.y = 0;
    L.width = static_cast<std::int32_t>(xe - xs);
    L.height = static_cast<std::int32_t>(ye - ys);
    placed = {L, static_cast<std::int32_t>(xs), static_cast<std::int32_t>(ys),
              static_cast<std::int32_t>(image.stride - 2 * cut)};
    return true;
}

MyBmp* AllocImage(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, DWORD fourcc,
                  std::int32_t fieldMode)
{
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0)
        return nullptr;
    // Whole bytes per pixel, then each line padded to a multiple of 4: 5 pixels of 16 bits take 10
    // bytes and get 12.
    const std::int32_t stride = (((bitsPerPixel + 7) / 8) * width + 3) & ~3;
    auto* header = static_cast<MyBmp*>(std::calloc(1, sizeof(MyBmp)));
    if (!header)
        return nullptr;
    // The zeroed pixels matter: the laser leaves lines with nothing revealed untouched and counts
    // on their being 0.
    auto* pixels = static_cast<BYTE*>(std::calloc(static_cast<std::size_t>(stride), static_cast<std::size_t>(height)));
    if (!pixels) {
        std::free(header);
        return nullptr;
    }
    *header = MyBmp{width, height, stride, bitsPerPixel, pixels, nullptr, fourcc, fieldMode};
    return header;
}

int FreeImage(MyBmp* image)
{
    // Null is accepted so that a pair of maps can be released when one allocation failed.
    if (!image)
        return 0;
    std::free(image->pixels);
    std::free(image);
    return 1;
}

} // namespace glimfx

extern "C" {

__attribute__((visibility("default"))) EffectCallback Effects(unsigned index)
{
    return index < glimfx::kCallbacks.size() ? glimfx::kCallbacks[index] : nullptr;
}

// Lets tests and benchmarks run the plain loops on a processor with the
// vector unit; the vector loops only where the processor has it. Returns
// whether the vector loops are in force.
__attribute__((visibility("default"))) int glimfxSetVector(int on)
{
    glimfx::useVector.store(on && glimfx::DetectVector());
    return glimfx::UseVector();
}

} // extern "C"

// Also importable as ordinal 1.
extern "C" __attribute__((visibility("default"))) const KovaOrdinalEntry KovaOrdinalTable[] = {
    {1, reinterpret_cast<FARPROC>(&Effects)},
    {0, nullptr},
};

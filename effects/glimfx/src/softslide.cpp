// SoftSlide: the title moves into its place (in) or out of it (out), seen
// through its own rectangle with a soft band where it crosses the edge; the
// band lies outside the rectangle, or inside it with the inside flag. When a
// title's in and out effect are the same SoftSlide, both bands inside and the
// two phases the whole title, it slides through its rectangle in one move.
#include "glimfx.h"

#include <algorithm>
#include <new>

namespace glimfx {
namespace {

using fxkit::muldiv16;

constexpr std::int64_t kOne = 65536;

bool Forward(Direction d)
{
    return d == kRight || d == kDown;
}

// One field's weights along the axis and the title's position on it (16.16).
struct Plan {
    std::vector<std::int32_t> levels;
    std::int64_t position;
};

// An ordinary phase: travel D = E + W over the phase.
Plan PhasePlan(Direction d, bool in, bool inside, std::int64_t E, std::int32_t W, std::int32_t step,
               std::int32_t steps, std::int64_t base, bool subLine)
{
    // X is the travel so far in 16.16 and Xi its whole pixels. With E 100, W 48 and step 1 of 10,
    // X is 14.8 and Xi 14, so moving Right the in band starts at column 86 and only columns 86 to
    // 99 show.
    const std::int64_t X = muldiv16(E + W, step, steps), Xi = X >> 16;
    const bool forward = Forward(d);
    // A rising band hides what lies before it, a falling one what lies behind it. The in phase
    // shows the leading end of the title and the out phase the trailing end, so the slope flips
    // with the phase as well as with the direction.
    const Band band = forward ? Band{E - Xi, W, in} : Band{Xi - W, W, !in};
    Plan plan{std::vector<std::int32_t>(E), 0};
    if (subLine)
        FillBandSubLine(plan.levels, forward ? E * kOne - X : X - W * kOne, W, band.rising);
    else
        FillBand(plan.levels, band);
    // The band has to stay at the rectangle's edge while the map moves, so position and band start
    // cancel out: moving Right into place with the band inside, map column E - X lands at b - e +
    // X + e - X = b. The min and max hold the title at b for the W pixels of travel in which the
    // band crosses the resting title; without them it would overshoot.
    const std::int64_t b = base * kOne, e = E * kOne, w = W * kOne;
    if (forward && in)
        plan.position = inside ? std::min(b - e + X, b) : b - e - w + X;
    else if (forward)
        plan.position = inside ? std::max(b + X - w, b) : b + X;
    else if (in)
        plan.position = inside ? std::max(b + e - X, b) : b + e + w - X;
    else
        plan.position = inside ? std::min(b - X + w, b) : b - X;
    return plan;
}

// The through-slide: travel 2E over the whole title, a rising band of the
// in width at the map's start and a falling one of the out width at its end.
Plan ThroughPlan(Direction d, std::int64_t E, std::int32_t Wi, std::int32_t Wo, std::int32_t step,
                 std::int32_t steps, std::int64_t from, bool subLine)
{
    const std::int64_t X = muldiv16(2 * E, step, steps), Xi = X >> 16;
    const bool forward = Forward(d);
    // Ea is the map column or line under the near edge of the rectangle, Eb the one under the far
    // edge. For E 100 and X 50, Right gives 50 and 150, Left -50 and 50.
    const std::int64_t Ea = forward ? E - Xi : Xi - E, Eb = forward ? 2 * E - Xi : Xi;
    Plan plan{std::vector<std::int32_t>(E), 0};
    // Both bands can lie on the map at once, so each is filled into levels of its own before
    // Intersect joins them; filling both into one vector would lose the first.
    std::vector<std::int32_t> falling(E);
    if (subLine) {
        const std::int64_t near16 = forward ? E * kOne - X : X - E * kOne;
        const std::int64_t far16 = forward ? 2 * E * kOne - X : X;
        FillBandSubLine(plan.levels, near16, Wi, true);
        FillBandSubLine(falling, far16 - Wo * kOne, Wo, false);
    } else {
        FillBand(plan.levels, {Ea, Wi, true});
        FillBand(falling, {Eb - Wo, Wo, false});
    }
    Intersect(plan.levels, falling);
    plan.position = forward ? from * kOne + X : from * kOne - X;
    return plan;
}

struct Through {
    std::int32_t Wi, Wo;
};

bool InsideFlag(const SlideParams* block)
{
    return block && (block->insideBorder & 1);
}

bool IsThrough(const EffectContext& c, Through& through)
{
    const auto* in = static_cast<const SlideParams*>(PhaseBlock(c, true, sizeof(SlideParams)));
    const auto* out = static_cast<const SlideParams*>(PhaseBlock(c, false, sizeof(SlideParams)));
    // InsideFlag is false for a null block, so past this test both blocks can be read. The
    // durations are added in 64 bits; 8 + 8 matches a title of 16 frames, while a gap or an
    // overlap between the phases leaves two ordinary slides.
    if (c.inEffectId != c.outEffectId || !InsideFlag(in) || !InsideFlag(out) ||
        std::int64_t{c.inDuration} + c.outDuration != c.titleLength)
        return false;
    through = {BorderWidth(in->borderWidth), BorderWidth(out->borderWidth)};
    return true;
}

// The weights of one line or of all lines of a map, by their levels.
void WriteMap(BYTE* dst, const BYTE* src, std::int32_t stride, std::int32_t width, std::int32_t height,
              const std::vector<std::int32_t>& levels, bool horizontal, bool vector)
{
    for (std::int32_t j = 0; j < height; ++j) {
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(j) * stride;
        auto* out = reinterpret_cast<WORD*>(dst + offset);
        const auto* in = reinterpret_cast<const WORD*>(src + offset);
        if (horizontal)
            WriteLineLevels(out, in, levels);
        else
            WriteLine(out, in, width, levels[j], vector);
    }
}

// Whole frame: plan(field) gives each field's plan.
template <class PlanFn>
void DrawFrame(Direction d, const EffectContext& c, PlanFn plan)
{
    const auto* element = static_cast<const RasterElement*>(c.title);
    const MyBmp* M = element->power;
    if (!M || !M->pixels || M->width <= 0 || M->height <= 0)
        return;
    std::vector<BYTE> buffer;
    try {
        buffer.assign(static_cast<std::size_t>(M->height) * M->stride, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Only the copies of the two headers point at the buffer, so the title's own weights stay as
    // they are; the copies must not outlive this call.
    MyBmp map = *M;
    map.pixels = buffer.data();
    RasterElement slid = *element;
    slid.power = &map;
    const std::int32_t top = c.titleTop + element->y;
    if (Horizontal(d)) {
        // A horizontal slide leaves each map line on its frame line, so the parity of top + j
        // tells which field shows it, and one buffer can hold both fields' weights line by line.
        const Plan odd = plan(kEffFieldOdd), even = plan(kEffFieldEven);
        for (std::int32_t j = 0; j < M->height; ++j) {
            const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(j) * M->stride;
            WriteLineLevels(reinterpret_cast<WORD*>(buffer.data() + offset),
                            reinterpret_cast<const WORD*>(M->pixels + offset),
                            (FieldOfLine(top + j) == kEffFieldOdd ? odd : even).levels);
        }
        for (const auto& [field, p] : {std::pair{kEffFieldOdd, &odd}, std::pair{kEffFieldEven, &even}}) {
            MyBmp frame = fxkit::FrameHeader(c, field);
            EffSlideCalculate(&frame, &slid, fxkit::Fixed(p->position), fxkit::Fixed(c.titleTop * kOne), 4096);
        }
        return;
    }
    // Vertically the two fields have the map at different positions, so the whole map is weighted
    // anew for each; a field must be drawn before the next pass overwrites the buffer.
    for (std::int32_t field : {kEffFieldOdd, kEffFieldEven}) {
        const Plan p = plan(field);
        WriteMap(buffer.data(), M->pixels, M->stride, M->width, M->height, p.levels, false, false);
        MyBmp frame = fxkit::FrameHeader(c, field);
        EffSlideCalculate(&frame, &slid, fxkit::Fixed(c.titleLeft * kOne), fxkit::Fixed(p.position), 4096);
    }
}

// One field of a YuvaImage title, in the phase's working buffer (Up and Down:
// field 2 in its second half); xl is the title's left edge made even.
template <class PlanFn>
void DrawField(Direction d, const EffectContext& c, const SlideParams& block, std::int32_t field,
               std::int32_t xl, PlanFn plan)
{
    const auto* image = static_cast<const YuvaImage*>(c.title);
    const std::size_t map = static_cast<std::size_t>(image->height) * image->stride;
    // Horizontally the two fields share one map, each on its own lines; vertically each needs a
    // full map. The amounts must agree with Family::Begin, or ScratchGet returns null and nothing
    // is drawn.
    BYTE* scratch = ScratchGet(block.scratch, Horizontal(d) ? map : 2 * map);
    if (!scratch || image->width <= 0 || image->height <= 0)
        return;
    const Plan p = plan(field);
    YuvaImage slid = *image;
    MyBmp frame = fxkit::FrameHeader(c, field);
    const auto* alpha = reinterpret_cast<const BYTE*>(image->alpha);
    if (Horizontal(d)) {
        const std::int32_t top = c.titleTop + image->y;
        for (std::int32_t j = 0; j < image->height; ++j) {
            if (FieldOfLine(top + j) != field)
                continue;
            const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(j) * image->stride;
            WriteLineLevels(reinterpret_cast<WORD*>(scratch + offset),
                            reinterpret_cast<const WORD*>(alpha + offset), p.levels);
        }
        slid.alpha = reinterpret_cast<WORD*>(scratch);
        EffSlideCalculateField(&frame, &slid, fxkit::Fixed(p.position), fxkit::Fixed(c.titleTop * kOne), 4096);
        return;
    }
    BYTE* own = scratch + (field == kEffFieldOdd ? map : 0);
    WriteMap(own, alpha, image->stride, image->stride / 2, image->height, p.levels, false, UseVector());
    slid.alpha = reinterpret_cast<WORD*>(own);
    EffSlideCalculateField(&frame, &slid, fxkit::Fixed(xl * kOne), fxkit::Fixed(p.position), 4096);
}

void Draw(Direction d, const EffectContext& c, const fxkit::Drawing& drawing)
{
    if (!fxkit::TitleFits(&c, drawing))
        return;
    const bool horizontal = Horizontal(d);
    const auto* image = drawing.whole ? nullptr : static_cast<const YuvaImage*>(c.title);
    const auto* element = drawing.whole ? static_cast<const RasterElement*>(c.title) : nullptr;
    if (element && !element->power)
        return;
    const std::int64_t E = image ? (horizontal ? image->width : image->height)
                                 : (horizontal ? element->power->width : element->power->height);
    // E becomes the size of the level vectors, where a negative value would turn into a huge
    // count.
    if (E <= 0)
        return;
    const auto* block = static_cast<const SlideParams*>(PhaseBlock(c, drawing.in, sizeof(SlideParams)));
    // For a YuvaImage the sum of xl and image->x is rounded up to an even column: with x 0, a left
    // of 301 gives 302.
    const std::int32_t xl = image ? ((image->x + c.titleLeft + 1) & ~1) - image->x : c.titleLeft;
    Through through;
    if (IsThrough(c, through)) {
        if (c.currentFrame < 0 || c.currentFrame >= c.titleLength)
            return;
        ThroughWidths(E, through.Wi, through.Wo);
        const bool forward = Forward(d);
        const std::int64_t base = horizontal ? c.titleLeft : c.titleTop;
        std::int64_t from = forward ? base - E : base + E;
        if (image && horizontal)
            from = ((c.titleLeft + image->x + (forward ? -E : E) + 1) & ~std::int64_t{1}) - image->x;
        auto plan = [&](std::int32_t field) {
            // Each frame holds two steps, the odd field's first. In a 16-frame title, frame 7
            // gives steps 15 and 16 of 32, and the last frame ends on 32, the full travel.
            const std::int32_t step = 2 * c.currentFrame + (field == kEffFieldOdd ? 1 : 2);
            return ThroughPlan(d, E, through.Wi, through.Wo, step, 2 * c.titleLength, from, image && !horizontal);
        };
        if (element)
            DrawFrame(d, c, plan);
        else if (block)
            DrawField(d, c, *block, drawing.field, xl, plan);
        return;
    }
    fxkit::Phase p;
    // A YuvaImage needs its block because the scratch handle is in it; a RasterElement is drawn
    // without one, with kDefaultBorder and the band outside.
    if (!fxkit::PhaseOf(c, drawing.in, p) || (image && !block))
        return;
    const std::int32_t W = block ? BorderWidth(block->borderWidth) : kDefaultBorder;
    const bool inside = InsideFlag(block);
    const std::int64_t base = horizontal ? xl : c.titleTop;
    auto plan = [&](std::int32_t field) {
        return PhasePlan(d, p.in, inside, E, W, fxkit::FieldStep(p, field), 2 * p.N, base, image && !horizontal);
    };
    if (element)
        DrawFrame(d, c, plan);
    else
        DrawField(d, c, *block, drawing.field, xl, plan);
}

struct Family {
    // Up and Down keep a map for each field.
    static void Begin(Direction d, EffectContext& c, bool in)
    {
        BeginScratch(c, in, &SlideParams::scratch, Horizontal(d) ? 1 : 2);
    }
    static void End(Direction, EffectContext& c, bool in) { EndScratch(c, in, &SlideParams::scratch); }
    static void Draw(Direction d, const EffectContext& c, const fxkit::Drawing& drawing)
    {
        // The qualified name is needed: plain Draw would find this member, not the function above.
        glimfx::Draw(d, c, drawing);
    }
};

} // namespace

void ThroughWidths(std::int64_t E, std::int32_t& Wi, std::int32_t& Wo)
{
    // Widths that do not fit are scaled in proportion, rounding down. E is 64 bits wide, so the
    // products are too; sum is taken first because Wi changes before Wo is computed.
    if (Wi + Wo > E) {
        const std::int64_t sum = Wi + Wo;
        Wi = static_cast<std::int32_t>(Wi * E / sum);
        Wo = static_cast<std::int32_t>(Wo * E / sum);
    }
    // A width rounded down to 0 is raised to 1 at the cost of the other, keeping the total: E 10
    // with widths 1 and 256 scales to 0 and 9, then becomes 1 and 8.
    if (Wi <= 0) {
        Wo = Wo + Wi - 1;
        Wi = 1;
    }
    if (Wo <= 0) {
        Wi = Wi + Wo - 1;
        Wo = 1;
    }
    // A title of one or two pixels leaves no room for the rule above.
    Wi = std::max(Wi, 1);
    Wo = std::max(Wo, 1);
}

int SoftSlide(Direction d, unsigned selector, void* argument)
{
    return RunPhaseSelector<Family>(d, selector, argument);
}

} // namespace glimfx

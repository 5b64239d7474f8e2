// SoftWipe: a straight edge with a soft border of adjustable width reveals
// the title (in) or removes it (out). Right and Down sweep forward along the
// axis, Left and Up backward; only the title's weights change.
#include "glimfx.h"

#include <algorithm>
#include <new>

namespace glimfx {
namespace {

// The border for the field's position p (D = W + E, p = D * step / 2N).
Band WipeBand(Direction d, bool in, std::int64_t E, std::int32_t W, std::int64_t p)
{
    // At p = 0 the border lies just outside the edge the wipe starts from, at p = D just past the
    // opposite one. With E 100, W 48 and p 81, a Right wipe in has full weight on columns 0 to 32
    // and fades over 33 to 80.
    if (d == kRight || d == kDown)
        return {p - W, W, !in};
    return {E - p, W, in};
}

std::int64_t Position(std::int64_t D, const fxkit::Phase& p, std::int32_t field)
{
    // Multiplied before dividing, in 64 bits, and cut to a whole pixel: D 148 in frame 5 of a
    // 10-frame phase gives 148 * 11 / 20 = 81 for the odd field and 148 * 12 / 20 = 88 for the
    // even one. N must not be 0.
    return D * fxkit::FieldStep(p, field) / (2 * std::int64_t{p.N});
}

void DrawFrame(Direction d, const EffectContext& c, const fxkit::Phase& p)
{
    const auto* element = static_cast<const RasterElement*>(c.title);
    const MyBmp* M = element->power;
    if (!M || !M->pixels || M->width <= 0 || M->height <= 0)
        return;
    const auto* block = static_cast<const WipeParams*>(PhaseBlock(c, p.in, sizeof(WipeParams)));
    const std::int32_t W = block ? BorderWidth(block->borderWidth) : kDefaultBorder;
    const std::int64_t E = Horizontal(d) ? M->width : M->height;
    std::vector<BYTE> buffer;
    try {
        buffer.assign(static_cast<std::size_t>(M->height) * M->stride, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    const std::int32_t top = c.titleTop + element->y;
    // Horizontally each field has a level per column, at index field - 1. Vertically a line
    // belongs to one field only, so both fields share levels[0] and each FillBandField call fills
    // just its own lines.
    std::vector<std::int32_t> levels[2] = {std::vector<std::int32_t>(E), std::vector<std::int32_t>(E)};
    for (std::int32_t field : {kEffFieldOdd, kEffFieldEven}) {
        const Band band = WipeBand(d, p.in, E, W, Position(W + E, p, field));
        if (Horizontal(d))
            FillBand(levels[field - 1], band);
        else
            FillBandField(levels[0], band, field, FieldOfLine(top), band.start);
    }
    for (std::int32_t j = 0; j < M->height; ++j) {
        auto* dst = reinterpret_cast<WORD*>(buffer.data() + static_cast<std::ptrdiff_t>(j) * M->stride);
        const auto* src = reinterpret_cast<const WORD*>(M->pixels + static_cast<std::ptrdiff_t>(j) * M->stride);
        if (Horizontal(d))
            WriteLineLevels(dst, src, levels[FieldOfLine(top + j) - 1]);
        else
            WriteLine(dst, src, M->width, levels[0][j], false);
    }
    MyBmp map = *M;
    map.pixels = buffer.data();
    RasterElement wiped = *element;
    wiped.power = &map;
    auto draw = [&](std::int32_t field) {
        EffTextCalculate(&wiped, c.framePixels, c.frameStride, c.frameWidth, c.frameHeight, c.titleLeft, 1,
                         c.titleTop, 1, 4096, field);
    };
    // Both phases pair one End with one Begin and leave the Begin open, but the out phase does so
    // before its two draws and the in phase after them; moving the pair changes which draws share
    // one begun run.
    if (!p.in) {
        EffTextCalculateEnd();
        EffTextCalculateBegin();
    }
    draw(kEffFieldOdd);
    draw(kEffFieldEven);
    if (p.in) {
        EffTextCalculateEnd();
        EffTextCalculateBegin();
    }
}

void DrawField(Direction d, const EffectContext& c, const fxkit::Phase& p, std::int32_t field)
{
    const auto* image = static_cast<const YuvaImage*>(c.title);
    const auto* block = static_cast<const WipeParams*>(PhaseBlock(c, p.in, sizeof(WipeParams)));
    // The scratch handle is in the block, so unlike DrawFrame there is no fallback to a default
    // border.
    if (!block || image->width <= 0 || image->height <= 0)
        return;
    BYTE* scratch = ScratchGet(block->scratch, static_cast<std::size_t>(image->height) * image->stride);
    if (!scratch)
        return;
    const std::int32_t W = BorderWidth(block->borderWidth);
    const std::int64_t E = Horizontal(d) ? image->width : image->height;
    const Band band = WipeBand(d, p.in, E, W, Position(W + E, p, field));
    const std::int32_t top = c.titleTop + image->y;
    std::vector<std::int32_t> levels(E);
    // Vertically the last argument is the start of the border, rounded down to an even line when
    // the border rises: 33 becomes 32 and -3 becomes -4. DrawFrame passes the start unrounded.
    if (Horizontal(d))
        FillBand(levels, band);
    else
        FillBandField(levels, band, field, FieldOfLine(top), band.rising ? band.start & ~std::int64_t{1} : band.start);
    // One map serves both fields: this call writes only its own field's lines and must leave the
    // rest, which may hold the other field's weights.
    for (std::int32_t j = 0; j < image->height; ++j) {
        if (FieldOfLine(top + j) != field)
            continue;
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(j) * image->stride;
        auto* dst = reinterpret_cast<WORD*>(scratch + offset);
        const auto* src = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(image->alpha) + offset);
        if (Horizontal(d))
            WriteLineLevels(dst, src, levels);
        else
            WriteLine(dst, src, image->stride / 2, levels[j], UseVector());
    }
    YuvaImage wiped = *image;
    wiped.alpha = reinterpret_cast<WORD*>(scratch);
    EffTextCalculateField(&wiped, c.framePixels, c.frameStride, c.frameWidth, c.frameHeight, c.titleLeft, 1,
                          c.titleTop, 1, 4096, field);
}

struct Family {
    // One map is enough in every direction, because the title does not move and no map line is
    // shown by both fields.
    static void Begin(Direction, EffectContext& c, bool in) { BeginScratch(c, in, &WipeParams::scratch, 1); }
    static void End(Direction, EffectContext& c, bool in) { EndScratch(c, in, &WipeParams::scratch); }
    static constexpr auto Draw = DrawByPhase<DrawFrame, DrawField>;
};

} // namespace

int SoftWipe(Direction d, unsigned selector, void* argument)
{
    return RunPhaseSelector<Family>(d, selector, argument);
}

} // namespace glimfx

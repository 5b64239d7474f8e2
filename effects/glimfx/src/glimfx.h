// glimfx: the thirteen "SFX" title effects (laser, soft wipe, soft slide,
// blur dissolve). Each draws by changing the weights the manager draws the
// title with, then calling the manager's drawing services.
#pragma once

#include "fxkit.h"

#include <cstddef>
#include <vector>

namespace glimfx {

// Parameter blocks as stored with a title: 32-bit little-endian fields. The
// working-buffer fields hold handles of this library's working buffers (a
// native pointer would not fit the stored field), 0 outside a phase.
struct WipeParams {
    std::uint32_t size; // 12
    std::int32_t borderWidth;
    std::uint32_t scratch;
};
struct SlideParams {
    std::uint32_t size; // 16
    std::int32_t borderWidth;
    std::uint32_t insideBorder; // bit 0: the band lies inside the title's rectangle
    std::uint32_t scratch;
};
struct BlurParams {
    std::uint32_t size; // 16
    std::int32_t radius;
    std::uint32_t colourBuffer;
    std::uint32_t alphaBuffer;
};
static_assert(sizeof(WipeParams) == 12 && sizeof(SlideParams) == 16 && sizeof(BlurParams) == 16);

constexpr std::int32_t kDefaultBorder = 48;
constexpr std::int32_t kDefaultRadius = 40;

// A stored border width held to what the effects can draw: 1 to 256.
std::int32_t BorderWidth(std::int32_t stored);

enum Direction { kLeft, kRight, kUp, kDown };

inline bool Horizontal(Direction d)
{
    return d == kLeft || d == kRight;
}

// The phase's block when its size field covers the family's block, else null.
void* PhaseBlock(const EffectContext& c, bool in, std::uint32_t size);

// Working buffers of a phase, by handle: 0 when memory is short.
std::uint32_t ScratchAlloc(std::size_t bytes);
// Null for an unknown handle or one smaller than need.
BYTE* ScratchGet(std::uint32_t handle, std::size_t need);
void ScratchFree(std::uint32_t handle);

// A phase's working buffer of `maps` times the image's height x stride
// bytes, kept by handle in the block's field (Begin), and freed (End); only
// for a field-wise title with a block.
template <class Params>
void BeginScratch(EffectContext& c, bool in, std::uint32_t Params::*field, std::size_t maps)
{
    auto* block = static_cast<Params*>(PhaseBlock(c, in, sizeof(Params)));
    if (c.titleKind != kEffTitleYuva || !block)
        return;
    const auto* image = static_cast<const YuvaImage*>(c.title);
    block->*field = ScratchAlloc(maps * static_cast<std::size_t>(image->height > 0 ? image->height : 0) *
                                 static_cast<std::size_t>(image->stride > 0 ? image->stride : 0));
}

template <class Params>
void EndScratch(EffectContext& c, bool in, std::uint32_t Params::*field)
{
    auto* block = static_cast<Params*>(PhaseBlock(c, in, sizeof(Params)));
    if (c.titleKind != kEffTitleYuva || !block)
        return;
    ScratchFree(block->*field);
    block->*field = 0;
}

// A field-wise title placed as the laser and the blur draw it: its left
// column made even, the parts above and left of the frame cut off (the
// copy's planes advanced), its far edges held to the frame.
struct Placed {
    YuvaImage L;            // position 0, 0 and the visible size
    std::int32_t xs, ys;    // where L lies in the frame
    std::int32_t rowBytes;  // bytes of each L colour line that may be read
};

// False when nothing of the title lies in the frame.
bool PlaceImage(const EffectContext& c, const YuvaImage& image, Placed& placed);

// Whether the pixel loops take their vector form; tests force either.
bool UseVector();

// The line of a title image in the frame decides its field: odd frame lines
// are field 2.
inline std::int32_t FieldOfLine(std::int32_t frameLine)
{
    return (frameLine & 1) ? kEffFieldOdd : kEffFieldEven;
}

// Bands of soft weight along an axis: per axis coordinate a level, kHidden
// or kFull.
constexpr std::int32_t kHidden = -1;
constexpr std::int32_t kFull = 65536;

struct Band {
    std::int64_t start; // first pixel or line (may lie before 0)
    std::int32_t width; // 1 to 256
    bool rising;        // hidden before, full after; else full before, hidden after
};

// Levels of an integer band: h = 65535 / width per pixel or line.
void FillBand(std::vector<std::int32_t>& levels, const Band& band);
// Levels of a band drawn on one field's lines (step 2h per line of the
// field): only lines t with lineField(t) == field are written.
void FillBandField(std::vector<std::int32_t>& levels, const Band& band, std::int32_t field,
                   std::int32_t firstLineField, std::int64_t from);
// Levels of a band with a sub-line start (16.16).
void FillBandSubLine(std::vector<std::int32_t>& levels, std::int64_t start16, std::int32_t width, bool rising);
// levels = the lesser of both.
void Intersect(std::vector<std::int32_t>& levels, const std::vector<std::int32_t>& other);

// A line of weights: copied, scaled by one level ((a * L) >> 16; the vector
// form as a signed multiply-high) or zeroed.
void WriteLine(WORD* dst, const WORD* src, std::int32_t count, std::int32_t level, bool vector);
// A line of weights, each pixel by its own level.
void WriteLineLevels(WORD* dst, const WORD* src, const std::vector<std::int32_t>& levels);

// The phase selectors of a family: Family::Begin and Family::End (30, 40;
// 32, 42) and Family::Draw (the drawing selectors) with the context; 35 and
// 45 adjust nothing.
template <class Family>
int RunPhaseSelector(Direction d, unsigned selector, void* argument)
{
    auto* c = static_cast<EffectContext*>(argument);
    fxkit::Drawing drawing;
    if (fxkit::DrawingOf(selector, drawing)) {
        if (c)
            Family::Draw(d, *c, drawing);
        return 1;
    }
    const bool hasTitle = c && c->title;
    switch (selector) {
    case kEffInBegin:
    case kEffOutBegin:
        if (hasTitle)
            Family::Begin(d, *c, selector == kEffInBegin);
        return 1;
    case kEffInEnd:
    case kEffOutEnd:
        if (hasTitle)
            Family::End(d, *c, selector == kEffInEnd);
        return 1;
    default:
        return 0;
    }
}

// Family::Draw of a family drawn by phase: nothing unless the title fits and
// a phase is current; then the whole frame or one field.
template <void (*DrawFrame)(Direction, const EffectContext&, const fxkit::Phase&),
          void (*DrawField)(Direction, const EffectContext&, const fxkit::Phase&, std::int32_t)>
void DrawByPhase(Direction d, const EffectContext& c, const fxkit::Drawing& drawing)
{
    fxkit::Phase p;
    if (!fxkit::TitleFits(&c, drawing) || !fxkit::PhaseOf(c, drawing.in, p))
        return;
    if (drawing.whole)
        DrawFrame(d, c, p);
    else
        DrawField(d, c, p, drawing.field);
}

// The band widths of a through-slide over a title of extent E, scaled to
// fit it together; each at least 1.
void ThroughWidths(std::int64_t E, std::int32_t& Wi, std::int32_t& Wo);

// The families' callbacks (index within the family's four, or Blur Dissolve).
int SoftWipe(Direction d, unsigned selector, void* argument);
int SoftSlide(Direction d, unsigned selector, void* argument);
int Laser(Direction d, unsigned selector, void* argument);
int BlurDissolve(unsigned selector, void* argument);

// The settings dialogs (selector 21): the dialog's result.
int ShowWipeDialog(const EffectContext& c, WipeParams& block);
int ShowSlideDialog(const EffectContext& c, SlideParams& block);

// A map of the library's own: AllocImage and FreeImage of the laser.
MyBmp* AllocImage(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel, DWORD fourcc,
                  std::int32_t fieldMode);
int FreeImage(MyBmp* image);

} // namespace glimfx

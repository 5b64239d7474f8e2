// The slide plug-in: seven variants in which B moves, stretches or pushes
// into A.
#include "slideparams.h"

#include <cstdint>

namespace {

// Holds the current parameter block of the seven transitions, fills such blocks from older
// layouts, and ties each block to its page, converter and renderer in kSlideVariants.
// FunctionControl hands that table to the shared shell with every call. A converter receives only
// a block's header and recovers the full type through As. The renderers read the global blocks
// directly, so settings must be in them before a frame is drawn. Converters do not limit ranges;
// the renderers bound numeric settings as they read them.
constexpr TransitionParams Header(WORD size)
{
    // The size recorded is that of the whole block, not of the header alone.
    return { TRANSITION_PARAMS_VERSION, 0, size, PREVIEW_FLAGS_DEFAULT, {} };
}

// Dropping the high bits is what lets the converters wrap: button 1023 is 0x3FF, so its low byte
// is 255 and adding 1 gives index 0.
BYTE LowByte(const void* old, int word)
{
    return static_cast<BYTE>(OldTransitionParamsWord(old, word));
}

WORD Word16(const void* old, int word)
{
    return static_cast<WORD>(OldTransitionParamsWord(old, word));
}

// A block by its header, the first member of every block.
template <typename T>
T& As(TransitionParams* header)
{
    // Relies on the header being at offset 0. Nothing checks T, so a converter must be paired in
    // kSlideVariants with a block of its own type, or it writes to the wrong fields.
    return *reinterpret_cast<T*>(header);
}

// Older blocks stored the page's button ids; adding to their low byte turns
// them into indexes (modulo 256).
void ConvertSlide(TransitionParams* header, const void* old)
{
    auto& block = As<SlideParams>(header);
    block.tiles[0] = Word16(old, 2);
    block.tiles[1] = Word16(old, 3);
    // The sum is an int; the cast back to BYTE does the wrapping, so 1017 (249 + 7 = 256) becomes
    // 0.
    block.arrangement = static_cast<BYTE>(LowByte(old, 4) + 7);
    BYTE button = static_cast<BYTE>(LowByte(old, 5) + 1);
    // Slide numbers directions clockwise, unlike its buttons, hence the table: button 1027 gives
    // index 4, which maps to 1, top-left. The test keeps the read inside the eight entries; larger
    // values are left for RenderSlide to bound.
    block.direction = button < 8 ? kSlideButtonDirections[button] : button;
}

void ConvertBlindSlide(TransitionParams* header, const void* old)
{
    auto& block = As<BlindSlideParams>(header);
    block.tiles[0] = Word16(old, 2);
    block.tiles[1] = Word16(old, 3);
    block.stripes = Word16(old, 4);
    // Button 1025 has low byte 1 and becomes style 2: horizontal stripes with the starting side
    // swapped.
    block.style = static_cast<BYTE>(LowByte(old, 5) + 1);
}

void ConvertBlindPush(TransitionParams* header, const void* old)
{
    auto& block = As<BlindPushParams>(header);
    block.tiles[0] = Word16(old, 2);
    block.tiles[1] = Word16(old, 3);
    block.stripes = Word16(old, 4);
    // The style is a WORD in this block, so the whole id is used instead of its low byte: 1026 -
    // 1023 = 3.
    block.style = static_cast<WORD>(OldTransitionParamsWord(old, 5) - 1023);
}

void ConvertStretch(TransitionParams* header, const void* old)
{
    auto& block = As<StretchParams>(header);
    block.tiles[0] = Word16(old, 2);
    block.tiles[1] = Word16(old, 3);
    // Stretch stores directions in button order, so no table is needed; 1031 has low byte 7 and
    // becomes 8, the centre.
    block.direction = static_cast<BYTE>(LowByte(old, 4) + 1);
}

// Shared by both under-scan variants, whose blocks have the same type; the header passed in
// decides which one is filled.
void ConvertUnderScan(TransitionParams* header, const void* old)
{
    auto& block = As<UnderScanParams>(header);
    block.direction = static_cast<BYTE>(LowByte(old, 2) + 1);
    block.colour = static_cast<COLORREF>(OldTransitionParamsWord(old, 3));
    block.width = Word16(old, 4);
    // Rebuilds the flags from nothing, so a soft bit already in the block is lost. Word 7 holds
    // the round bit in place, while any nonzero word 6 means colour: 4 and 1 give 5.
    block.flags = static_cast<BYTE>((OldTransitionParamsWord(old, 7) & UNDERSCAN_ROUND)
                                    | (OldTransitionParamsWord(old, 6) != 0 ? UNDERSCAN_COLOUR : 0));
}

void ConvertPushStretch(TransitionParams* header, const void* old)
{
    auto& block = As<PushStretchParams>(header);
    // The opening buttons start at 1015, whose low byte 247 needs 9 to wrap to 0.
    block.opening = static_cast<BYTE>(LowByte(old, 2) + 9);
    block.orientation = static_cast<BYTE>(LowByte(old, 3) + 1);
    block.colour = static_cast<COLORREF>(OldTransitionParamsWord(old, 4));
    block.width = Word16(old, 5);
    // Only the colour bit is replaced, so the soft bit survives from the block's earlier contents:
    // 2 with a nonzero word 6 becomes 3.
    block.flags = static_cast<BYTE>((block.flags & ~UNDERSCAN_COLOUR)
                                    | (OldTransitionParamsWord(old, 6) != 0 ? UNDERSCAN_COLOUR : 0));
}
} // namespace

SlideParams slideBlock = { Header(sizeof(SlideParams)), { 1, 1 }, 0, 0, {}, DefaultKeyFrameCurve() };
BlindSlideParams blindSlideBlock = { Header(sizeof(BlindSlideParams)), { 1, 1 }, 10, 0, 0, DefaultKeyFrameCurve() };
BlindPushParams blindPushBlock = { Header(sizeof(BlindPushParams)), { 1, 1 }, 10, 0, DefaultKeyFrameCurve() };
StretchParams stretchBlock = { Header(sizeof(StretchParams)), { 1, 1 }, 0, {}, DefaultKeyFrameCurve() };
// Starts from the top-left with no flags, so BorderOf keeps the border off although a colour and
// width are set.
UnderScanParams slideUnderScanBlock = { Header(sizeof(UnderScanParams)), 0x00FF00FF, 5, 4, 0,
                                        DefaultKeyFrameCurve() };
// Unlike the Slide block, this one starts with UNDERSCAN_COLOUR set, so its border shows by
// default.
UnderScanParams stretchUnderScanBlock = { Header(sizeof(UnderScanParams)), 0x00FF00FF, 5, 0, 1,
                                          DefaultKeyFrameCurve() };
PushStretchParams pushStretchBlock = { Header(sizeof(PushStretchParams)), 0x00FF00FF, 5, 0, 0, 0, {},
                                       DefaultKeyFrameCurve() };

// In each row the block, its size, the converter's type and the global that the renderer reads
// must agree. Rows with LPX_RUN_WORK have renderers that build B in run.work before composing; the
// two push variants draw straight into job.output and ask for nothing. LPX_RUN_BORDER goes with
// the use of run.border in ComposeUnderScan.
extern const LpxVariant kSlideVariants[] = {
    { 3, "Slide", 100, &slideBlock.header, sizeof(SlideParams), 105, SlidePage, LPX_RUN_WORK, ConvertSlide,
      RenderSlide },
    { 2, "Slide", 100, &blindSlideBlock.header, sizeof(BlindSlideParams), 106, BlindSlidePage, LPX_RUN_WORK,
      ConvertBlindSlide, RenderBlindSlide },
    { 1, "Push", 100, &blindPushBlock.header, sizeof(BlindPushParams), 128, BlindPushPage, 0, ConvertBlindPush,
      RenderBlindPush },
    { 4, "Stretch", 100, &stretchBlock.header, sizeof(StretchParams), 129, StretchPage, LPX_RUN_WORK,
      ConvertStretch, RenderStretch },
    { 5, "Slide", 100, &slideUnderScanBlock.header, sizeof(UnderScanParams), 135, SlideUnderScanPage,
      LPX_RUN_WORK | LPX_RUN_BORDER, ConvertUnderScan, RenderSlideUnderScan },
    { 6, "Stretch", 100, &stretchUnderScanBlock.header, sizeof(UnderScanParams), 134, StretchUnderScanPage,
      LPX_RUN_WORK | LPX_RUN_BORDER, ConvertUnderScan, RenderStretchUnderScan },
    { 7, "Stretch", 100, &pushStretchBlock.header, sizeof(PushStretchParams), 133, PushStretchPage, 0,
      ConvertPushStretch, RenderPushStretch },
};

namespace {

// The count must equal the length of kSlideVariants.
const LpxPlugin kPlugin = { &slideModule, 9, kSlideVariants, 7 };

} // namespace

// C linkage and default visibility keep the exported name unmangled, so it can be looked up by
// name in the built library.
extern "C" __attribute__((visibility("default"))) std::int32_t FunctionControl(std::int32_t variant,
                                                                                std::int32_t code, void* data)
{
    return LpxFunctionControl(kPlugin, variant, code, data);
}

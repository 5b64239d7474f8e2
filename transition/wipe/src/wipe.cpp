// The wipe plug-in: four variants in which B is revealed over A through a
// power map.
#include "wipeparams.h"

#include <cstdint>

namespace {

// Holds the current parameter block of each variant with its defaults, and the table that ties a
// block to its name, page, converter and renderer. A host's call enters at FunctionControl, which
// passes it on to the shared shell together with kPlugin; the shell finds the variant's functions
// in the table. The converters fill a current block from the 32-bit words of an older one, while
// pages and renderers work on the same global blocks. TileOf gives the renderers their tile size.
constexpr TransitionParams Header(WORD size)
{
    return { TRANSITION_PARAMS_VERSION, 0, size, PREVIEW_FLAGS_DEFAULT, {} };
}

std::int32_t Word(const void* old, int index)
{
    return OldTransitionParamsWord(old, index);
}

BYTE LowByte(const void* old, int index)
{
    return static_cast<BYTE>(Word(old, index));
}

// Any word other than zero counts as set, so the result can be joined to other flags with |.
BYTE Bit(const void* old, int index, BYTE bit)
{
    return Word(old, index) != 0 ? bit : 0;
}

// Works because header is the first member of every block, at offset 0. The pointer must belong to
// a whole T, so each converter has to stand in the row of its own variant.
template <typename T>
T& As(TransitionParams* header)
{
    return *reinterpret_cast<T*>(header);
}

// Older blocks stored the page's button ids; the additions to their low
// byte turn them into indexes (modulo 256).
void ConvertBox(TransitionParams* header, const void* old)
{
    auto& block = As<BoxParams>(header);
    // Button 1036 has the low byte 12, and 12 - 10 gives style 2.
    block.style = static_cast<BYTE>(LowByte(old, 2) - 10);
    block.tiles[0] = static_cast<WORD>(Word(old, 3));
    block.tiles[1] = static_cast<WORD>(Word(old, 4));
    block.colour = static_cast<COLORREF>(Word(old, 5));
    block.width = static_cast<WORD>(Word(old, 6));
    block.flags = Bit(old, 7, WIPE_SOFT) | Bit(old, 8, WIPE_COLOUR) | Bit(old, 9, WIPE_ROUND);
}

// Stripe keeps its reverse flag itself: the curve's stays off.
void ConvertStripe(TransitionParams* header, const void* old)
{
    auto& block = As<StripeParams>(header);
    // Changes the curve in place, so the curve must already be filled in when this runs.
    block.curve.flags &= static_cast<BYTE>(~KEYFRAME_REVERSE);
    // The low byte of 1014 is 246, and 246 + 11 = 257 wraps to 1; the cast does the wrapping.
    block.style = static_cast<BYTE>(LowByte(old, 2) + 11);
    block.stripes = static_cast<WORD>(Word(old, 3));
    block.direction = static_cast<BYTE>(LowByte(old, 4) + 15);
    block.tiles[0] = static_cast<WORD>(Word(old, 5));
    block.tiles[1] = static_cast<WORD>(Word(old, 6));
    block.colour = static_cast<COLORREF>(Word(old, 7));
    block.width = static_cast<WORD>(Word(old, 8));
    block.flags = Bit(old, OLD_PARAMS_REVERSE_WORD, WIPE_REVERSE) | Bit(old, 9, WIPE_SOFT) | Bit(old, 10, WIPE_COLOUR)
                  | Bit(old, 11, WIPE_BOTH_SIDES);
}

void ConvertBlindWipe(TransitionParams* header, const void* old)
{
    auto& block = As<BlindWipeParams>(header);
    // The field is a WORD, so the whole id is used here: 1010 - 1009 = 1.
    block.direction = static_cast<WORD>(Word(old, 2) - 1009);
    block.stripes = static_cast<WORD>(Word(old, 3));
    block.tiles[0] = static_cast<WORD>(Word(old, 4));
    block.tiles[1] = static_cast<WORD>(Word(old, 5));
}

void ConvertBlock(TransitionParams* header, const void* old)
{
    auto& block = As<BlockParams>(header);
    block.pattern = static_cast<BYTE>(LowByte(old, 2) + 7);
    // The start ids cross a byte boundary, and the wrap still holds: 1023 has the low byte 255 and
    // gives 0, 1027 has 3 and gives 4.
    block.start = static_cast<BYTE>(LowByte(old, 3) + 1);
    block.mode = static_cast<BYTE>(LowByte(old, 4) - 7);
    block.tiles[0] = static_cast<WORD>(Word(old, 5));
    block.tiles[1] = static_cast<WORD>(Word(old, 6));
    block.blocks[0] = static_cast<WORD>(Word(old, 7));
    block.blocks[1] = static_cast<WORD>(Word(old, 8));
}
} // namespace

BoxParams boxBlock = { Header(sizeof(BoxParams)), { 1, 1 }, 0x00FF00FF, 5, 0, 0, DefaultKeyFrameCurve() };
StripeParams stripeBlock = { Header(sizeof(StripeParams)), { 1, 1 }, 0x0000FF00, 5, 2, 1, 0, WIPE_BOTH_SIDES, 0,
                             DefaultKeyFrameCurve() };
BlindWipeParams blindWipeBlock = { Header(sizeof(BlindWipeParams)), { 1, 1 }, 0, 16, DefaultKeyFrameCurve() };
BlockParams blockBlock = { Header(sizeof(BlockParams)), { 1, 1 }, 0, 0, 0, 0, { 8, 6 }, DefaultKeyFrameCurve() };

// A row's position is the variant number the host passes. In the Box row the first 101 is the
// constant reported to the host and the second is the page id. Stripe needs LPX_RUN_BORDER because
// its renderer writes run.border as well as run.power.
extern const LpxVariant kWipeVariants[] = {
    { 3, "Wipe", 101, &boxBlock.header, sizeof(BoxParams), 101, BoxPage, LPX_RUN_BORDER, ConvertBox, RenderBox },
    { 4, "Wipe", 100, &stripeBlock.header, sizeof(StripeParams), 102, StripePage, LPX_RUN_BORDER, ConvertStripe,
      RenderStripe },
    { 1, "Wipe", 100, &blindWipeBlock.header, sizeof(BlindWipeParams), 135, BlindWipePage, 0, ConvertBlindWipe,
      RenderBlindWipe },
    { 2, "Wipe", 105, &blockBlock.header, sizeof(BlockParams), 103, BlockPage, 0, ConvertBlock, RenderBlock },
};

namespace {

const LpxPlugin kPlugin = { &wipeModule, 5, kWipeVariants, 4 };

} // namespace

WipeTile TileOf(const LpxRun& run, const LpxJob& job, int across, int down)
{
    int width = (run.width + across - 1) / across;
    int height = (run.height + down - 1) / down;
    // A field job draws every second line. With 480 lines and 7 tiles the height is 69, and copies
    // 69 lines apart would land on the other field's lines; 70 keeps the parity.
    if (job.field & ZRBMP_FIELD)
        height += height & 1;
    return { width, height };
}

extern "C" __attribute__((visibility("default"))) std::int32_t FunctionControl(std::int32_t variant,
                                                                                std::int32_t code, void* data)
{
    return LpxFunctionControl(kPlugin, variant, code, data);
}

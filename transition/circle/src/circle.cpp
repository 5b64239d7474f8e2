// FunctionControl of the circle plug-in.
#include "circle.h"

#include <QLocale>

#include <cstdio>

// Answers a host's calls for the two variants, Circle and Clock. FunctionControl picks a kVariants
// row by index and acts on the code: it describes the variant, copies its parameter block out or
// in, opens its dialog, or renders. Rendering needs a run, so the begin code comes before the
// frames and the end code after them. The two blocks below are shared with the dialogs and the
// frame renderers.
CircleParams circleBlock = { 0, 0, 1, 1, 0x00FF00FF, 5, 1, 0, 500, 500 };
ClockParams clockBlock = { 0, 0, 1, 1, CLOCK_SWEEP, 1, 500, 500 };

namespace {

struct Variant {
    const char* name;
    const char* nameJa;
    int constant;
    void* block;
    int size;
};

// Rows stand in the order of CircleVariant, because the host's index both picks the row and is
// compared with CIRCLE.
const Variant kVariants[] = {
    { "Circle", "サークル", 100, &circleBlock, sizeof(CircleParams) },
    { "Clock", "クロック", 101, &clockBlock, sizeof(ClockParams) },
};

int BeginRun(int variant, const TransitionFrame& frame)
{
    const MyBmp* output = frame.output;
    if (!output)
        return 0;
    // Without a safe area the whole picture is the reference.
    bool safe = frame.safeWidth > 0 && frame.safeHeight > 0;
    // Height over width: a 10 by 11 aspect gives 1.1, and a missing side gives square pixels.
    float aspect = frame.aspectHeight > 0 && frame.aspectWidth > 0
                       ? static_cast<float>(frame.aspectHeight) / static_cast<float>(frame.aspectWidth)
                       : 1.0f;
    return BeginCircleRun(variant, output, safe ? frame.safeLeft : 0, safe ? frame.safeTop : 0,
                          safe ? frame.safeWidth : output->width, safe ? frame.safeHeight : output->height, aspect);
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t FunctionControl(std::int32_t index,
                                                                                std::int32_t code, void* data)
{
    if (index < 0 || index >= static_cast<int>(sizeof kVariants / sizeof kVariants[0]))
        return 0;
    const Variant& variant = kVariants[index];
    auto* frame = static_cast<TransitionFrame*>(data);
    switch (code) {
    case FC_GET_CONSTANT:
        return variant.constant;
    case FC_GET_NAME:
        if (!data)
            return 0;
        std::snprintf(static_cast<char*>(data), TRANSITION_NAME_SIZE, "%s",
                      QLocale::system().language() == QLocale::Japanese ? variant.nameJa : variant.name);
        return 1;
    case FC_GET_CATEGORY:
        // Five bytes: four letters and the terminating zero.
        return CopyForHost(data, "Wipe", 5);
    case FC_GET_PARAM_SIZE:
        return variant.size;
    case FC_GET_PARAMS:
        return CopyForHost(data, variant.block, variant.size);
    case FC_SET_PARAMS:
        // Values are stored unchecked; the renderers bound them when they draw.
        return CopyForHost(variant.block, data, variant.size);
    case FC_HAS_SETUP:
        return 1;
    case FC_RUN_SETUP:
        if (!frame)
            return 0;
        return index == CIRCLE ? RunCircleDialog(*frame) : RunClockDialog(*frame);
    case FC_BEGIN_RENDER:
        return frame ? BeginRun(index, *frame) : 0;
    case FC_RENDER_FRAME:
        if (!frame)
            return 0;
        // Returns 0 unless the current run was begun for this same variant and picture size.
        return index == CIRCLE ? RenderCircleFrame(frame->a, frame->b, frame->output, frame->current, frame->total)
                               : RenderClockFrame(frame->a, frame->b, frame->output, frame->current, frame->total);
    case FC_END_RENDER:
        EndCircleRun();
        return 1;
    default:
        return 0;
    }
}

#include "dissolve.h"

#include "media/effectengine.h"
#include "zrcommon.h"

#include <cstdio>

namespace {

constexpr const char* kVariantNames[] = {kDissolveName, kDissolveNameJapanese};
constexpr int kVariants = 2;

// The weight map of the render run; like a plug-in's, the run's state is
// process-wide and lives from code 30 to code 32. A dissolve weighs every
// pixel of a frame alike, so the map's lines are all one line (a stride of
// 0): a frame fills a line of weights, not a picture's worth.
MyBmp* runPower = nullptr;

bool Matches(const MyBmp* bmp, const MyBmp* output)
{
    return bmp && bmp->pixels && bmp->width == output->width && bmp->height == output->height
           && bmp->stride == output->stride;
}

int BeginRun(const TransitionFrame* frame)
{
    MyBmpFree(runPower);
    runPower = nullptr;
    const MyBmp* output = frame ? frame->output : nullptr;
    if (!output || output->width < 1 || output->height < 1)
        return 0;
    runPower = MyBmpAlloc(output->width, 1, 16, FOURCC_PWRW, 0);
    if (!runPower)
        return 0;
    runPower->stride = 0;
    runPower->height = output->height;
    return 1;
}

// One weight for the whole frame: frame c of T shows B at (c + 1) / (T + 1),
// so neither end of the overlap repeats a picture of A or B unmixed.
int RenderFrame(const TransitionFrame* frame)
{
    MyBmp* output = frame ? frame->output : nullptr;
    if (!runPower || !output || frame->total < 1 || output->width != runPower->width
        || output->height != runPower->height || !Matches(frame->a, output) || !Matches(frame->b, output))
        return 0;
    const int current = frame->current < 0 ? 0 : frame->current >= frame->total ? frame->total - 1 : frame->current;
    const DWORD weight =
        muldiv64(static_cast<DWORD>(current + 1), MYBMP_POWER_FULL, static_cast<DWORD>(frame->total + 1));
    MyBmpSetPower(runPower, 0, 0, output->width, 1, static_cast<WORD>(weight), 0, 0);
    MyBmpCompose(frame->a, frame->b, output, runPower, 0, 0, 1, 0);
    return 1;
}

} // namespace

std::int32_t DissolveFunctionControl(std::int32_t variant, std::int32_t code, void* data)
{
    if (variant < 0 || variant >= kVariants)
        return 0;
    switch (code) {
    case FC_GET_NAME:
        std::snprintf(static_cast<char*>(data), TRANSITION_NAME_SIZE, "%s", kVariantNames[variant]);
        return 1;
    case FC_GET_PARAMS:
    case FC_SET_PARAMS:
        return 1; // an empty block
    case FC_BEGIN_RENDER:
        return BeginRun(static_cast<const TransitionFrame*>(data));
    case FC_RENDER_FRAME:
        return RenderFrame(static_cast<const TransitionFrame*>(data));
    case FC_END_RENDER:
        MyBmpFree(runPower);
        runPower = nullptr;
        return 1;
    default:
        return 0; // block size 0, no settings dialog
    }
}

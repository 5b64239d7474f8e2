// The render template shared by every variant of the slide and wipe plug-ins.
#include "lpxshell.h"

#include "zrthread.h"

#include <algorithm>

namespace {

LpxRun run;

struct JobRecord {
    const LpxVariant* variant;
    LpxJob job;
};

JobRecord jobs[2];

// The reverse bit of a curve that is not a valid one is kept; its keys give
// way to the default curve's, so that a damaged block still renders.
double Progress(const LpxVariant& variant, int position, int total)
{
    const KeyFrameCurve* curve = LpxCurve(variant);
    if (LpxIsValidKeyFrameCurve(curve))
        return LpxGetProgressValue(curve, position, total);
    KeyFrameCurve fallback = DefaultKeyFrameCurve();
    fallback.flags = curve->flags & KEYFRAME_REVERSE;
    return LpxGetProgressValue(&fallback, position, total);
}

void RunJob(void* record)
{
    auto* r = static_cast<JobRecord*>(record);
    r->job.p = Progress(*r->variant, r->job.position, r->job.total);
    r->variant->render(run, r->job);
}

bool SameSize(const MyBmp* bmp, const LpxRun& r)
{
    return bmp && bmp->width == r.width && bmp->height == r.height;
}

} // namespace

void LpxBorderSize(const LpxRun& r, int width, float& bx, float& by)
{
    bx = static_cast<float>(width) * static_cast<float>(r.width) / static_cast<float>(r.nominalWidth);
    by = static_cast<float>(width) * static_cast<float>(r.height) / static_cast<float>(r.nominalHeight);
}

bool LpxMakeRun(const LpxVariant& variant, const TransitionFrame& frame, const MyBmp* output, LpxRun& made)
{
    made = LpxRun();
    if (!output || output->width < 1 || output->height < 1)
        return false;
    float w = static_cast<float>(output->width);
    float h = static_cast<float>(output->height);
    made.width = output->width;
    made.height = output->height;
    // A frame without a reference size (or nominal size) is taken to give
    // them in output pixels; the safe area is kept inside the picture.
    float rw = frame.referenceWidth > 0 ? static_cast<float>(frame.referenceWidth) : w;
    float rh = frame.referenceHeight > 0 ? static_cast<float>(frame.referenceHeight) : h;
    made.sx = std::clamp(static_cast<float>(frame.safeLeft) * w / rw, 0.0f, w);
    made.sy = std::clamp(static_cast<float>(frame.safeTop) * h / rh, 0.0f, h);
    made.sw = std::clamp(static_cast<float>(frame.safeWidth) * w / rw, 0.0f, w - made.sx);
    made.sh = std::clamp(static_cast<float>(frame.safeHeight) * h / rh, 0.0f, h - made.sy);
    made.sr = made.sx + made.sw;
    made.sb = made.sy + made.sh;
    made.nominalWidth = frame.nominalWidth > 0 ? frame.nominalWidth : output->width;
    made.nominalHeight = frame.nominalHeight > 0 ? frame.nominalHeight : output->height;

    made.power = ZrBmpCreate(output->width, output->height, FOURCC_PWRW, output->fieldMode);
    if (variant.runBitmaps & LPX_RUN_WORK)
        made.work = ZrBmpCreate(output->width, output->height, output->fourcc, output->fieldMode);
    if (variant.runBitmaps & LPX_RUN_BORDER)
        made.border = ZrBmpCreate(output->width, output->height, FOURCC_PWRW, output->fieldMode);
    if (!made.power || (!made.work && (variant.runBitmaps & LPX_RUN_WORK))
        || (!made.border && (variant.runBitmaps & LPX_RUN_BORDER))) {
        LpxFreeRun(made);
        return false;
    }
    return true;
}

void LpxFreeRun(LpxRun& r)
{
    ZrBmpDestroy(r.power);
    ZrBmpDestroy(r.work);
    ZrBmpDestroy(r.border);
    r = LpxRun();
}

int LpxBeginRun(const LpxVariant& variant, const TransitionFrame& frame, MyBmp* output)
{
    LpxEndRun();
    return LpxMakeRun(variant, frame, output, run) ? 1 : 0;
}

int LpxRenderFrame(const LpxVariant& variant, MyBmp* a, MyBmp* b, MyBmp* output, int current, int total)
{
    // Pictures that do not match the run would be drawn outside their pixels.
    if (!run.power || !SameSize(a, run) || !SameSize(b, run) || !SameSize(output, run) || total < 1)
        return 0;
    current = LpxBound(current, 0, total - 1);
    if (LpxCurve(variant)->flags & KEYFRAME_REVERSE)
        std::swap(a, b);
    if (output->fieldMode == 0) {
        jobs[0] = { &variant, { a, b, output, current + 1, total + 1, 0, 0.0 } };
        RunJob(&jobs[0]);
        return 1;
    }
    // Field mode 1 renders the even lines first, any other the odd lines.
    DWORD m = output->fieldMode == 1 ? 1 : 2;
    jobs[1] = { &variant, { a, b, output, 2 * current + 1, 2 * total + 1, m + 1, 0.0 } };
    jobs[0] = { &variant, { a, b, output, 2 * current + 2, 2 * total + 1, 4 - m, 0.0 } };
    if (!ThreadRun(1, RunJob, &jobs[1]))
        RunJob(&jobs[1]);
    ThreadRun(0, RunJob, &jobs[0]);
    return 1;
}

void LpxEndRun()
{
    ThreadSuspend(1);
    LpxFreeRun(run);
}

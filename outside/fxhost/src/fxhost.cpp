// The effect manager's calculation services. No effect plug-in is known yet,
// so a title has no in or out animation: every frame of a run shows the
// title element as it is, at the title's origin.
#include "fxhost.h"

#include "zrraster.h"

namespace {

bool IsElementContext(const EffectContext* context)
{
    return context && context->size == kEffectContextSize && context->frameFormat == kEffFormatYuy2 &&
           context->titleKind == kEffTitleElement && context->title;
}

} // namespace

extern "C" DWORD EffGetParamSize(const char* name)
{
    return 0;
}

extern "C" BOOL EffCalculateBegin(EffectContext* context)
{
    return IsElementContext(context);
}

extern "C" BOOL EffCalculateEnd(EffectContext* context)
{
    return IsElementContext(context);
}

extern "C" BOOL EffCalculate(EffectContext* context)
{
    if (!IsElementContext(context) || !context->framePixels || context->frameWidth <= 0 ||
        context->frameHeight <= 0 || context->frameStride < 2 * context->frameWidth ||
        context->currentFrame < 0 || context->currentFrame >= context->titleLength)
        return FALSE;

    MyBmp frame{};
    frame.width = context->frameWidth;
    frame.height = context->frameHeight;
    frame.stride = context->frameStride;
    frame.bitsPerPixel = 16;
    frame.pixels = context->framePixels;
    frame.fourcc = FOURCC_YUY2;

    // The element's position is relative to the title's origin.
    RasterElement placed = *static_cast<const RasterElement*>(context->title);
    placed.x += context->titleLeft;
    placed.y += context->titleTop;
    RasterElement* yuv = ElementTransform(&placed, 0, 0, 0);
    if (!yuv)
        return FALSE;
    ElementOverlay(&frame, yuv, 0, 0, frame.width << 16, frame.height << 16, placed.opacity, 0, 0);
    ElementFree(yuv);
    return TRUE;
}

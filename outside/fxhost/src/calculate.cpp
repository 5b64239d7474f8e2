// Drawing a title frame by frame with its in and out effects. The in effect
// draws while currentFrame < inDuration, the out effect from titleLength -
// outDuration on; between them, and in a phase whose effect is unknown, the
// title is drawn as it stands.
#include "registry.h"

namespace {

using fxhost::Effect;
using fxhost::FindEffect;

bool IsContext(const EffectContext* c)
{
    return c && c->size == kEffectContextSize && c->frameFormat == kEffFormatYuy2 && c->title &&
           (c->titleKind == kEffTitleElement || c->titleKind == kEffTitleYuva);
}

bool CanDraw(const EffectContext* c, DWORD kind)
{
    return IsContext(c) && c->titleKind == kind && c->framePixels && c->frameWidth > 0 && c->frameHeight > 0 &&
           c->frameStride >= 2 * c->frameWidth && c->currentFrame >= 0 && c->currentFrame < c->titleLength;
}

// The effect drawing the current frame and the selector it draws with.
struct Stage {
    const Effect* effect;
    unsigned selector;
};

Stage StageOf(const EffectContext* c, unsigned inSelector, unsigned outSelector)
{
    const Effect* in = FindEffect(c->inEffectName);
    const Effect* out = FindEffect(c->outEffectName);
    if (c->currentFrame < c->inDuration)
        return {in, inSelector};
    if (c->outDuration > 0 && c->currentFrame >= c->titleLength - c->outDuration)
        return {out, outSelector};
    return {nullptr, 0};
}

BOOL DrawField(EffectContext* c, unsigned inSelector, unsigned outSelector, std::int32_t field)
{
    if (!CanDraw(c, kEffTitleYuva))
        return FALSE;
    const Stage stage = StageOf(c, inSelector, outSelector);
    if (stage.effect)
        stage.effect->callback(stage.selector, c);
    else
        EffTextCalculateField(static_cast<const YuvaImage*>(c->title), c->framePixels, c->frameStride,
                              c->frameWidth, c->frameHeight, c->titleLeft, 1, c->titleTop, 1, 4096, field);
    return TRUE;
}

} // namespace

extern "C" {

BOOL EffCalculateBegin(EffectContext* context)
{
    if (!IsContext(context))
        return FALSE;
    const Effect* in = FindEffect(context->inEffectName);
    const Effect* out = FindEffect(context->outEffectName);
    context->inEffectId = in ? in->id : 0;
    context->outEffectId = out ? out->id : 0;
    EffTextCalculateBegin();
    // The slides may shorten a phase to move a whole, even number of pixels
    // per field; the phases then begin with the durations they chose.
    if (in && context->inDuration > 0) {
        in->callback(kEffInAdjust, context);
        in->callback(kEffInBegin, context);
    }
    if (out && context->outDuration > 0) {
        out->callback(kEffOutAdjust, context);
        out->callback(kEffOutBegin, context);
    }
    return TRUE;
}

BOOL EffCalculateEnd(EffectContext* context)
{
    if (!IsContext(context))
        return FALSE;
    const Effect* in = FindEffect(context->inEffectName);
    const Effect* out = FindEffect(context->outEffectName);
    if (out && context->outDuration > 0)
        out->callback(kEffOutEnd, context);
    if (in && context->inDuration > 0)
        in->callback(kEffInEnd, context);
    EffTextCalculateEnd();
    return TRUE;
}

BOOL EffCalculate(EffectContext* context)
{
    if (!CanDraw(context, kEffTitleElement))
        return FALSE;
    const Stage stage = StageOf(context, kEffInFrame, kEffOutFrame);
    if (stage.effect)
        stage.effect->callback(stage.selector, context);
    else
        EffTextCalculate(static_cast<const RasterElement*>(context->title), context->framePixels,
                         context->frameStride, context->frameWidth, context->frameHeight, context->titleLeft, 1,
                         context->titleTop, 1, 4096, 0);
    return TRUE;
}

BOOL EffCalculateOdd(EffectContext* context)
{
    return DrawField(context, kEffInOdd, kEffOutOdd, kEffFieldOdd);
}

BOOL EffCalculateEven(EffectContext* context)
{
    return DrawField(context, kEffInEven, kEffOutEven, kEffFieldEven);
}

} // extern "C"

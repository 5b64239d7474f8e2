// FunctionControl of the slide and wipe plug-ins, their parameter blocks and
// their settings dialog.
#include "lpxshell.h"

#include <cstdio>
#include <cstring>

namespace {

// The dialog that is open: its renderer has no other way to know the variant.
const LpxVariant* dialogVariant = nullptr;

int PreviewRender(void* first, ZrBmp* second, ZrBmp* dst, int pos, int total)
{
    if (!dialogVariant)
        return 0;
    if (pos < 0)
        return LpxBeginRun(*dialogVariant, *static_cast<const TransitionFrame*>(first), dst);
    if (pos >= total) {
        LpxEndRun();
        return 1;
    }
    if (!first)
        return 0;
    return LpxRenderFrame(*dialogVariant, static_cast<MyBmp*>(first), second, dst, pos, total);
}

int WriteName(const LpxPlugin& plugin, const LpxVariant& variant, char* buffer)
{
    // The name is cut where the host's buffer would cut it, after the prefix.
    constexpr char kPrefix[] = "Basic - ";
    char name[TRANSITION_NAME_SIZE - (sizeof kPrefix - 1)] = {};
    LpxLoadString(plugin.module, variant.nameId, name, sizeof name);
    std::snprintf(buffer, TRANSITION_NAME_SIZE, "%s%s", kPrefix, name);
    return 1;
}

void LoadBlock(const LpxVariant& variant, const void* data)
{
    if (!IsOldTransitionParams(data)) {
        std::memcpy(variant.block, data, variant.size);
        return;
    }
    // The older layout: fields it lacks keep their current values; version
    // and size stay those of the current block.
    TransitionParams* block = variant.block;
    block->previewFlags = OldTransitionPreviewFlags(data);
    KeyFrameCurve* curve = LpxCurve(variant);
    *curve = DefaultKeyFrameCurve();
    if (OldTransitionParamsWord(data, OLD_PARAMS_REVERSE_WORD) != 0)
        curve->flags |= KEYFRAME_REVERSE;
    variant.convert(block, data);
}

int RunSetup(const LpxPlugin& plugin, const LpxVariant& variant, TransitionFrame* frame)
{
    KeyFrameCurve* curve = LpxCurve(variant);
    TabDescriptor tabs[3] = {};
    tabs[0].module = plugin.module;
    tabs[0].templateId = variant.pageId;
    tabs[0].titleModule = plugin.module;
    tabs[0].titleId = plugin.optionsTitleId;
    tabs[0].procedure = variant.page;
    tabs[0].parameter = reinterpret_cast<LPARAM>(variant.block);
    LpxSetDefaultTab(&tabs[1], LPX_TAB_KEYFRAME, reinterpret_cast<LPARAM>(&curve));
    dialogVariant = &variant;
    int result = LpxConfigDialog(frame, plugin.module, variant.nameId, tabs, PreviewRender,
                                 &variant.block->previewFlags);
    dialogVariant = nullptr;
    return result;
}

} // namespace

KeyFrameCurve* LpxCurve(const LpxVariant& variant)
{
    // The variant's own size: a loaded block's size word is not trusted.
    return reinterpret_cast<KeyFrameCurve*>(reinterpret_cast<BYTE*>(variant.block) + variant.size
                                            - TRANSITION_CURVE_SIZE);
}

int LpxFunctionControl(const LpxPlugin& plugin, int index, int code, void* data)
{
    if (index < 0 || index >= plugin.count)
        return 0;
    const LpxVariant& variant = plugin.variants[index];
    switch (code) {
    case FC_GET_CONSTANT:
        return variant.constant;
    case FC_GET_NAME:
        return data ? WriteName(plugin, variant, static_cast<char*>(data)) : 0;
    case FC_GET_CATEGORY:
        return CopyForHost(data, variant.category, std::strlen(variant.category) + 1);
    case FC_GET_PARAM_SIZE:
        return variant.size;
    case FC_GET_PARAMS:
        return CopyForHost(data, variant.block, variant.size);
    case FC_SET_PARAMS:
        if (!data)
            return 0;
        LoadBlock(variant, data);
        return 1;
    case FC_HAS_SETUP:
        return 1;
    case FC_RUN_SETUP:
        return data ? RunSetup(plugin, variant, static_cast<TransitionFrame*>(data)) : 0;
    case FC_BEGIN_RENDER: {
        auto* frame = static_cast<TransitionFrame*>(data);
        return frame ? LpxBeginRun(variant, *frame, frame->output) : 0;
    }
    case FC_RENDER_FRAME: {
        auto* frame = static_cast<TransitionFrame*>(data);
        return frame ? LpxRenderFrame(variant, frame->a, frame->b, frame->output, frame->current, frame->total) : 0;
    }
    case FC_END_RENDER:
        LpxEndRun();
        return 1;
    default:
        return 0;
    }
}

/*
 * Prepares the filter's parameter block and lets the user edit it. A new block gets its clip path
 * from a walk through the segment tree, while an existing one is loaded; length and video standard
 * are then refreshed and the sheet is shown. The block is stored at the end whichever way the
 * sheet was closed.
 */
#include "setup.h"

#include "params.h"
#include "render.h"
#include "sheet.h"

#include <cstring>

namespace {

constexpr const char* kFilterMatchName = "fl-Tirvane Title Motion Filter";

// Walks down recursively; match is true just for the direct input of this filter. A later hit
// overwrites an earlier one.
void Visit(const HostSegmentNode* node, bool match, char (&path)[260])
{
    if (!node)
        return;
    switch (node->type) {
    case kSegmentClip:
        if (match)
            CopyTextField(path, reinterpret_cast<const HostSegmentClipNode*>(node)->path);
        break;
    case kSegmentFilter: {
        const auto* filter = reinterpret_cast<const HostSegmentFilterNode*>(node);
        const bool ours = std::strncmp(filter->name, kFilterMatchName, sizeof filter->name) == 0 &&
                          filter->disabled == 0 && (filter->flags & 1);
        // Passes on this node's own result, not match, so another filter between ours and the clip
        // prevents a hit.
        Visit(filter->input, ours, path);
        break;
    }
    case kSegmentPair: {
        const auto* pair = reinterpret_cast<const HostSegmentPairNode*>(node);
        Visit(pair->inputs[0], false, path);
        Visit(pair->inputs[1], false, path);
        break;
    }
    default: break;
    }
}

} // namespace

void FindTitleClipPath(const HostSegmentList* segments, char (&path)[260])
{
    for (const HostSegmentEntry* entry = segments ? segments->entries : nullptr; entry; entry = entry->next)
        Visit(entry->node, false, path);
}

short RunTitleSetup(TitleFilterApp& app, FilterCallRecord& record)
{
    const LONG d = record.timeBase ? record.timeBase->frameDuration : 0;
    if (d <= 0 || !record.suites->services.memory)
        return 0;
    const bool fields = record.fieldFlags & (kFilterFieldsUpper | kFilterFieldsLower);
    // The same counts as Timing uses in the renderer, so sheet and drawing agree on the length.
    const LONG length = fields ? record.duration / (2 * d) : record.duration / d;
    const LONG frame = fields ? (record.position / d) >> 1 : record.position / d;

    TitleMotionParams params;
    const bool created = record.params == nullptr;
    if (created) {
        record.params = record.suites->services.memory->allocate(kTitleParamsSize);
        if (!record.params)
            return 0;
        if (record.suites->segments) {
            FindTitleClipPath(record.suites->segments->query(frame, record.segmentKey), app.segmentPath);
            std::memcpy(params.clipPath, app.segmentPath, sizeof params.clipPath);
            // Makes RenderTitleFrame look for a background colour to remove.
            params.isPtl = std::strstr(params.clipPath, ".ptl") != nullptr;
        }
    } else {
        LoadTitleParams(static_cast<const BYTE*>(record.params), params);
    }
    params.context.titleLength = length;

    int width = 0, height = 0;
    const bool served = ProjectFrame(record, width, height);
    if (served) {
        params.pal = height == 576;
        // One second at 25 frames. Loaded blocks keep the durations the user chose.
        if (created && params.pal)
            params.context.inDuration = params.context.outDuration = 25;
    }
    short answer = 0;
    // For a project format that cannot be drawn the sheet is left out and the answer stays 0.
    if (served && !ShowTitleSheet(params, created, app))
        answer = 1;
    // Also runs after a cancel: the sheet has put the old values back by then, and a freshly
    // allocated block still needs its contents.
    StoreTitleParams(params, static_cast<BYTE*>(record.params));
    return answer;
}

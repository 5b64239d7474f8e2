// RtCutListShared: what the module's cut lists share across each other's
// lifetimes. The module makes one when it is loaded and hands it to every
// cut list it opens: the work picture pool, the count of timeline cut lists
// (the settings dialog asks), the preview window a closed cut list leaves
// for the next one to open in, and the render marks a closing timeline
// keeps for the timeline the host rebuilds.
#pragma once

#include "picturepool.h"

#include "platform/wintypes.h"

#include <utility>
#include <vector>

struct RtPreviewPlace {
    HWND window = 0;
    RECT rect{};
};

// A segment's render mark and its frames.
struct RtRenderMark {
    LONG mark, start, end;
};

class RtCutListShared {
public:
    RtPicturePool& Pictures() { return pictures_; }

    LONG TimelineCutLists() const { return timelines_; }
    void TimelineOpened() { ++timelines_; }
    void TimelineClosed() { --timelines_; }

    const RtPreviewPlace& Preview() const { return preview_; }
    void KeepPreview(const RtPreviewPlace& place) { preview_ = place; }

    void KeepMarks(std::vector<RtRenderMark> marks) { marks_ = std::move(marks); }
    // The kept marks, taken once.
    std::vector<RtRenderMark> TakeMarks() { return std::exchange(marks_, {}); }

private:
    RtPicturePool pictures_;
    LONG timelines_ = 0;
    RtPreviewPlace preview_;
    std::vector<RtRenderMark> marks_;
};

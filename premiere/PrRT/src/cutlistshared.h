// RtCutListShared: what the module's cut lists share across each other's
// lifetimes. The module makes one when it is loaded and hands it to every
// cut list it opens: the work picture pool, the count of timeline cut lists
// (the settings dialog asks), the preview window a closed cut list leaves
// for the next one to open in, the render marks a closing timeline keeps
// for the timeline the host rebuilds, whether a rebuild is pending or the
// user was told of one, the overlay quality the board was last set to, the
// range the host last asked to play, and the lock their frames are made
// under.
#pragma once

#include "picturepool.h"

#include "platform/wintypes.h"

#include <mutex>
#include <utility>
#include <vector>

struct RtPreviewPlace {
    HWND window = 0;
    RECT rect{};
};

// The range the host last asked to play, kept for a speed change.
struct RtPlayedRange {
    LONG in = 0, out = 0;
    BOOL loop = FALSE;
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

    // The setup asked for the timeline to be rebuilt: render marks are
    // saved when the timeline closes.
    BOOL RebuildPending() const { return rebuildPending_; }
    void SetRebuildPending(BOOL pending) { rebuildPending_ = pending; }
    // The board's DV format changed under a timeline: the user was told
    // once to rebuild it, until a timeline cut list goes or the setup
    // rebuilds.
    BOOL RebuildNotice() const { return rebuildNotice_; }
    void SetRebuildNotice(BOOL notice) { rebuildNotice_ = notice; }

    // The overlay quality the board was last initialised with (-1: none).
    LONG& AppliedQuality() { return appliedQuality_; }
    RtPlayedRange& Pass() { return pass_; }
    // Serialises pass restarts, stills and the frame services.
    std::recursive_mutex& FrameLock() { return frameLock_; }

private:
    RtPicturePool pictures_;
    LONG timelines_ = 0;
    RtPreviewPlace preview_;
    std::vector<RtRenderMark> marks_;
    BOOL rebuildPending_ = FALSE;
    BOOL rebuildNotice_ = FALSE;
    LONG appliedQuality_ = -1;
    RtPlayedRange pass_;
    std::recursive_mutex frameLock_;
};

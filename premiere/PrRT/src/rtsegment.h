// One segment of the realtime cut list: a stretch of the timeline whose
// picture one tree of clip objects makes, with the decode streams its DV
// clips need and its cached states.
#pragma once

#include "rtobject.h"

#include <array>

class RtFileClip;

class RtSegment {
public:
    static constexpr int kMaxStreams = 8;

    // From a host segment record; null builds an error segment.
    RtSegment(RtContext* owner, const SegmentDescriptor* record);
    // A copy of another segment for a split: the same range, copies of its
    // objects, no decode streams, its cached states.
    RtSegment(const RtSegment& from, int);
    ~RtSegment();
    RtSegment(const RtSegment&) = delete;
    RtSegment& operator=(const RtSegment&) = delete;

    // The stream index a DV clip gets: its own, a stream it follows (-1 - i),
    // or one past what the board can decode.
    LONG AddStream(RtFileClip* clip);
    LONG GetState();
    BOOL NeedsRendering();
    void ShiftSegment(LONG n);
    // The segment and its objects end at, or start at, a frame.
    void EndAt(LONG frame);
    void StartAt(LONG frame);
    LONG GetRootStatus() const;
    // What renders the segment's frames: the held object, or else the root.
    RtObject& Shown() const { return held ? *held : *root; }
    // The open end, in this segment's frames.
    LONG OpenEnd() const;

    LONG start = 0;
    LONG end = 0;
    LONG scale = 1;
    std::unique_ptr<RtObject> root;
    std::unique_ptr<RtObject> held; // the real root while a placeholder stands in
    RtContext* owner;
    LONG streamCount = 0;
    std::array<RtFileClip*, kMaxStreams> streams{};
    std::array<LONG, 3> states{-1, -1, -1};
    // Effects of the transition module that play in real time here.
    LONG transitionEffects = 0;

private:
    // The board's real-time stream count (8 until a board is bound).
    LONG BoardStreams() const;
};
